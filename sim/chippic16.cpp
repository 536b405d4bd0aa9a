// The flash PIC16 parts (PIC16C84/F84 class, PIC16F84A, PIC16F62x, PIC16F87x):
// program memory of 14-bit words, data EEPROM, configuration memory
// 0x2000-0x2007 with the device id at 0x2006 and the configuration word at
// 0x2007. The data EEPROM address is the low bits of the shared address
// counter. Code protection makes protected memory read as 0 and refuse
// writes; its bits can be cleared only by the code protection disable
// sequence, which erases the whole chip. The PIC16F87xA instead write
// program memory a row of eight latches at a time in a cycle the programmer
// times (Begin Programming Only ... End Programming), time their bulk erases
// themselves, and clear code protection only by Chip Erase.
#include <array>
#include <memory>
#include <strings.h>

#include "sim/chippic.h"
#include "sim/chippicfacts.h"
#include "sim/simchipregistry.h"

namespace {

// clang-format off
constexpr Pic16Facts kPic16Chips[] = {
    //         part          words  data  id      prog-only cp      cpd     e/p µs  p µs  erase µs row tDIS
    // Their programming specifications allow an erase/program cycle of up to 20 ms.
    Pic16Facts{"PIC16C84",    1024,   64,    -1, false,    0x0010, 0x0010, 20000,     0, 10000,  0,   0},
    Pic16Facts{"PIC16F84",    1024,   64,    -1, false,    0x3FF0, 0x3FF0, 20000,     0, 10000,  0,   0},
    Pic16Facts{"PIC16F83",     512,   64,    -1, false,    0x3FF0, 0x3FF0, 20000,     0, 10000,  0,   0},
    Pic16Facts{"PIC16F84A",   1024,   64, 0x0563, true,    0x3FF0, 0x3FF0,  8000,  8000,  8000,  0,   0},
    Pic16Facts{"PIC16F627",   1024,  128, 0x07A2, true,    0x3C30, 0x0100,  8000,  8000,  8000,  0,   0},
    Pic16Facts{"PIC16F628",   2048,  128, 0x07C3, true,    0x3C30, 0x0100,  8000,  8000,  8000,  0,   0},
    Pic16Facts{"PIC16F876",   8192,  256, 0x09E6, true,    0x3030, 0x0100,  8000,  8000,  8000,  0,   0},
    Pic16Facts{"PIC16F877",   8192,  256, 0x09A6, true,    0x3030, 0x0100,  8000,  8000,  8000,  0,   0},
    // Eight write latches; the program-only cycle is timed by the programmer.
    Pic16Facts{"PIC16F873A",  4096,  128, 0x0E43, true,    0x2000, 0x0100,  8000,  1000,  8000,  8, 100},
    Pic16Facts{"PIC16F874A",  4096,  128, 0x0E62, true,    0x2000, 0x0100,  8000,  1000,  8000,  8, 100},
    Pic16Facts{"PIC16F876A",  8192,  256, 0x0E07, true,    0x2000, 0x0100,  8000,  1000,  8000,  8, 100},
    Pic16Facts{"PIC16F877A",  8192,  256, 0x0E24, true,    0x2000, 0x0100,  8000,  1000,  8000,  8, 100},
};
// clang-format on

constexpr int kWordMask = 0x3FFF;
constexpr int kConfigBase = 0x2000;
constexpr int kDeviceIdAddress = 0x2006;
constexpr int kConfigWordAddress = 0x2007;

enum Command {
  kLoadConfiguration = 0x00, kCp1 = 0x01, kLoadProgram = 0x02, kLoadData = 0x03, kReadProgram = 0x04,
  kReadData = 0x05, kIncrement = 0x06, kCp7 = 0x07, kBeginEraseProgram = 0x08, kBulkEraseProgram = 0x09,
  kBulkEraseData = 0x0B, kEndProgramming = 0x17, kBeginProgramOnly = 0x18, kChipErase = 0x1F,
};

class Pic16Chip : public PicSerialChip {
 public:
  Pic16Chip(const SimChipContext& c, const Pic16Facts& f)
      : PicSerialChip(c),
        facts(f),
        program(AddMemory("program", 2 * static_cast<size_t>(f.programWords))),
        data(AddMemory("data", static_cast<size_t>(f.dataBytes))),
        config(AddMemory("config", 16)) {}

 protected:
  void EnterProgramMode(SimTime) override {
    pc = 0;
    pending = Pending::kNone;
    cpSequence = 0;
    external = false;
    rowLatch.fill(kWordMask);
    busy.Stop();
  }

  Frame OnCommand(int command, SimTime now) override {
    // A command sent during a programming or erase cycle is lost.
    if (busy.Busy(now)) return Frame::kNone;
    const int previous = lastCommand;
    lastCommand = command;
    if (Rows()) {
      // Only End Programming may follow Begin Programming Only; anything else
      // leaves the cells unprogrammed.
      const bool running = external;
      external = false;
      if (command == kEndProgramming) {
        if (running && now - externalStart >= PicChipTimeUs(facts.programOnlyUs) * 1000) Program(false);
        if (running) busy.Start(now, PicChipTimeUs(facts.dischargeUs));
        return Frame::kNone;
      }
      switch (command) {
        case kBeginProgramOnly:
          external = true;
          externalStart = now;
          return Frame::kNone;
        case kBeginEraseProgram:
          busy.Start(now, PicChipTimeUs(facts.eraseProgramUs));
          Program(true);
          return Frame::kNone;
        case kBulkEraseProgram:
          if (!ProgramProtected()) program.Fill(0xFF);
          busy.Start(now, PicChipTimeUs(facts.bulkEraseUs));
          return Frame::kNone;
        case kBulkEraseData:
          if (!DataProtected()) data.Fill(0xFF);
          busy.Start(now, PicChipTimeUs(facts.bulkEraseUs));
          return Frame::kNone;
        case kChipErase:
          // From any address, whatever the protection: program memory, data
          // EEPROM and the configuration word; the ID locations too only
          // after Load Configuration.
          if (pc >= kConfigBase) {
            EraseAll();
          } else {
            program.Fill(0xFF);
            data.Fill(0xFF);
            config.Write(14, 0xFF);
            config.Write(15, 0xFF);
          }
          busy.Start(now, PicChipTimeUs(facts.bulkEraseUs));
          return Frame::kNone;
        case kCp1:
        case kCp7:
          return Frame::kNone;   // no code protection disable sequence
        default:
          break;
      }
    }
    switch (command) {
      case kLoadConfiguration:
        pc = kConfigBase;
        target = Target::kProgram;
        return Frame::kIn;
      case kLoadProgram:
        target = Target::kProgram;
        return Frame::kIn;
      case kLoadData:
        target = Target::kData;
        return Frame::kIn;
      case kReadProgram:
      case kReadData:
        return Frame::kOut;
      case kIncrement:
        pc = pc < kConfigBase ? (pc + 1) % kConfigBase : kConfigBase + ((pc + 1 - kConfigBase) & 0x1FFF);
        pending = Pending::kNone;
        return Frame::kNone;
      case kCp1:
        cpSequence = 1;
        return Frame::kNone;
      case kCp7:
        cpSequence = previous == kCp1 && cpSequence == 1 ? 2 : 0;
        return Frame::kNone;
      case kBulkEraseProgram:
        pending = Pending::kEraseProgram;
        return Frame::kNone;
      case kBulkEraseData:
        pending = Pending::kEraseData;
        return Frame::kNone;
      case kBeginEraseProgram:
        BeginCycle(true, now);
        return Frame::kNone;
      case kBeginProgramOnly:
        if (facts.programOnly) BeginCycle(false, now);
        return Frame::kNone;
      default:
        return Frame::kNone;
    }
  }

  void OnDataFrame(int frame, SimTime) override {
    if (target == Target::kData) {
      dataLatch = (frame >> 1) & 0xFF;
    } else {
      latch = (frame >> 1) & kWordMask;
      if (Rows() && pc < kConfigBase) rowLatch[static_cast<size_t>(pc % facts.rowWords)] = latch;
    }
  }

  int NextReadWord(SimTime) override {
    if (lastCommand == kReadData) return DataProtected() ? 0 : data.Read(DataAddress());
    if (pc >= kConfigBase) return ConfigAt(pc);
    if (ProgramProtected()) return 0;
    return Word(pc % facts.programWords);
  }

 private:
  enum class Target : uint8_t { kProgram, kData };
  enum class Pending : uint8_t { kNone, kEraseProgram, kEraseData };

  bool Rows() const { return facts.rowWords > 0; }

  // Latched-row parts: the cycle ends. Program memory takes the row the
  // address is in from the latches (erased first when erase is set), which
  // then go back to blank; data and configuration take the one loaded unit.
  void Program(bool erase) {
    if (ProgramDataOrConfig(erase)) return;
    if (!ProgramProtected()) {
      const int row = (pc % facts.programWords) / facts.rowWords * facts.rowWords;
      for (int i = 0; i < facts.rowWords; ++i)
        SetWord(program, row + i, erase ? rowLatch[static_cast<size_t>(i)] : (Word(row + i) & rowLatch[static_cast<size_t>(i)]));
    }
    rowLatch.fill(kWordMask);
  }

  // A cycle on the data byte or a configuration word from the one loaded
  // unit (erased first when erase is set); false when it is program memory.
  bool ProgramDataOrConfig(bool erase) {
    if (target == Target::kData) {
      if (DataProtected()) return true;
      const int a = DataAddress();
      data.Write(static_cast<size_t>(a), static_cast<uint8_t>(erase ? dataLatch : (data.Read(a) & dataLatch)));
      return true;
    }
    if (pc < kConfigBase) return false;
    const int i = pc - kConfigBase;
    if (i >= 4 && pc != kConfigWordAddress) return true;
    int w = erase ? latch : (ConfigAt(pc) & latch);
    // Protection bits go only from 1 to 0 here.
    if (pc == kConfigWordAddress) w &= ConfigAt(pc) | ~facts.cpMask;
    SetWord(config, i, w & kWordMask);
    return true;
  }

  int Word(int index) const {
    return (program.Read(2 * index) | (program.Read(2 * index + 1) << 8)) & kWordMask;
  }
  void SetWord(SimMemory& m, int index, int w) {
    m.Write(2 * index, static_cast<uint8_t>(w & 0xFF));
    m.Write(2 * index + 1, static_cast<uint8_t>((w >> 8) & 0xFF));
  }
  int ConfigWordValue() const { return (config.Read(14) | (config.Read(15) << 8)) & kWordMask; }
  bool ProgramProtected() const { return (ConfigWordValue() & facts.cpMask) != facts.cpMask; }
  bool DataProtected() const { return (ConfigWordValue() & facts.cpdMask) != facts.cpdMask; }
  int DataAddress() const { return pc % facts.dataBytes; }

  int ConfigAt(int address) const {
    const int i = address - kConfigBase;
    if (address == kDeviceIdAddress) return facts.deviceId < 0 ? kWordMask : facts.deviceId;
    if (i < 4 || address == kConfigWordAddress)
      return (config.Read(2 * i) | (config.Read(2 * i + 1) << 8)) & kWordMask;
    return kWordMask;   // reserved locations
  }

  void EraseAll() {
    program.Fill(0xFF);
    data.Fill(0xFF);
    config.Fill(0xFF);
  }

  void BeginCycle(bool erase, SimTime now) {
    const int64_t us = erase ? facts.eraseProgramUs : facts.programOnlyUs;
    if (cpSequence == 2) {
      // The code protection disable sequence at 0x2007 clears the whole chip.
      if (pc == kConfigWordAddress) EraseAll();
      cpSequence = 0;
      busy.Start(now, PicChipTimeUs(facts.bulkEraseUs));
      return;
    }
    cpSequence = 0;
    if (pending == Pending::kEraseProgram) {
      pending = Pending::kNone;
      if (!ProgramProtected()) {
        program.Fill(0xFF);
        if (pc >= kConfigBase)
          for (int i = 0; i < 8; ++i) config.Write(static_cast<size_t>(i), 0xFF);   // ID locations
      }
      busy.Start(now, PicChipTimeUs(facts.bulkEraseUs));
      return;
    }
    if (pending == Pending::kEraseData) {
      pending = Pending::kNone;
      if (!DataProtected()) data.Fill(0xFF);
      busy.Start(now, PicChipTimeUs(facts.bulkEraseUs));
      return;
    }
    busy.Start(now, PicChipTimeUs(us));
    if (ProgramDataOrConfig(erase)) return;
    if (ProgramProtected()) return;
    const int index = pc % facts.programWords;
    // Program-only cycles can only clear bits: the word must have been erased.
    SetWord(program, index, erase ? latch : (Word(index) & latch));
  }

  const Pic16Facts& facts;
  SimMemory& program;
  SimMemory& data;
  SimMemory& config;   // 0x2000-0x2007, two bytes each
  SimBusyTimer busy;
  int pc = 0;
  int latch = kWordMask;
  int dataLatch = 0xFF;
  int lastCommand = -1;
  int cpSequence = 0;
  bool external = false;     // an externally timed cycle is running
  SimTime externalStart = 0;
  std::array<int, 8> rowLatch{};
  Target target = Target::kProgram;
  Pending pending = Pending::kNone;
};

}  // namespace

void RegisterPic12Chips(SimChipRegistry& registry);

std::span<const Pic16Facts> Pic16ChipTable() { return kPic16Chips; }

void RegisterPicChips(SimChipRegistry& registry) {
  for (const Pic16Facts& f : kPic16Chips) {
    const Pic16Facts* facts = &f;
    registry.Add(f.part, [facts](const SimChipContext& c) { return std::make_unique<Pic16Chip>(c, *facts); });
  }
  RegisterPic12Chips(registry);
}
