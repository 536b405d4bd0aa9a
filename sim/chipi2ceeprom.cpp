#include <memory>

#include "sim/chipi2c.h"
#include "sim/simchipregistry.h"

namespace {

uint8_t Reversed(uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (v & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
  return r;
}

// Write-protect register of the block-lock parts.
constexpr uint8_t kWprWel = 0x02;   // write enable latch (volatile)
constexpr uint8_t kWprRwel = 0x04;  // register write enable latch (volatile)
constexpr uint8_t kWprNonvolatile = 0x98;  // WPEN, BP1, BP0
constexpr uint8_t kWprWpen = 0x80;

// Config parts: the array is 16 blocks; settings kept in the "config" memory.
constexpr int kConfigBlocks = 16;
constexpr int kConfigSecurityStart = 0;
constexpr int kConfigSecurityCount = 1;
constexpr int kConfigHighEndurance = 2;
// A fresh chip: nothing secured, the high-endurance block is the top block.
constexpr int kConfigFactory[3] = {0, 0, kConfigBlocks - 1};

}  // namespace

I2CEepromChip::I2CEepromChip(const SimChipContext& context, const I2CChipFacts& chipFacts,
                             const I2CChipStrapping& strap)
    : I2CSlaveChip(context),
      facts(chipFacts),
      strapping(strap),
      array(AddMemory("data", static_cast<size_t>(chipFacts.sizeBytes))) {
  if (facts.kind == I2CChipKind::kBlockLock) wpr = &AddMemory("wpr", 1);
  if (facts.kind == I2CChipKind::kConfigRegister) config = &AddMemory("config", 3);
  page.assign(static_cast<size_t>(facts.pageBytes), -1);
}

void I2CEepromChip::PowerUp(SimTime now) {
  I2CSlaveChip::PowerUp(now);
  mode = Mode::kIdle;
  pointer = 0;
  writeEnable = false;
  registerWriteEnable = false;
  pendingWpr = -1;
  pendingConfigIndex = pendingConfigIndex2 = -1;
  pageLoaded = false;
  writeCycle.Stop();
}

void I2CEepromChip::PowerDown(SimTime) {
  writeEnable = false;
  registerWriteEnable = false;
}

// ---------------------------------------------------------------------------
// Addressing.

bool I2CEepromChip::AddressMatches(uint8_t byte) const {
  if ((byte & facts.fixedBits) != (kI2CDeviceCode & facts.fixedBits)) return false;
  // The 24xx pins A2-A0 sit in bits 3-1; select pins of parts without a
  // fixed code sit right above their bank bits.
  const int shift = facts.fixedBits ? 1 : __builtin_ctz(facts.pinBits | 0x100);
  return (byte & facts.pinBits) == ((strapping.pins << shift) & facts.pinBits);
}

int I2CEepromChip::BankOf(uint8_t byte) const { return (byte & facts.bankBits) >> 1; }

bool I2CEepromChip::OnAddressByte(uint8_t byte, SimTime now) {
  // Busy with a write cycle: the chip does not take part in the bus at all.
  if (writeCycle.Busy(now)) return false;
  const bool read = byte & 1;
  if (facts.kind == I2CChipKind::kNoDeviceAddress) {
    pointer = (byte >> 1) & (facts.sizeBytes - 1);
    if (read) {
      mode = Mode::kRead;
      SendAfterAck();
    } else {
      mode = Mode::kData;
      pageBase = pointer & ~(facts.pageBytes - 1);
      page.assign(page.size(), -1);
      pageLoaded = false;
    }
    return true;
  }
  if (!AddressMatches(byte)) return false;
  bank = BankOf(byte);
  if (read) {
    // Current address read: the counter goes on from where it stands.
    mode = Mode::kRead;
    SendAfterAck();
    return true;
  }
  mode = Mode::kWordAddress;
  wordBytesLeft = facts.addressBytes;
  wordAddress = 0;
  return true;
}

void I2CEepromChip::WordAddressComplete() {
  if (facts.kind == I2CChipKind::kConfigRegister && (wordAddress & 0x8000)) {
    configByte1 = (wordAddress >> 8) & 0xFF;
    mode = Mode::kConfigCommand;
    return;
  }
  int address = facts.addressBytes == 1 ? (bank << 8) | wordAddress : wordAddress;
  address &= facts.sizeBytes - 1;
  pointer = address;
  if (facts.kind == I2CChipKind::kBlockLock && address == facts.sizeBytes - 1) {
    mode = Mode::kRegister;
    return;
  }
  mode = Mode::kData;
  pageBase = address & ~(facts.pageBytes - 1);
  page.assign(page.size(), -1);
  pageLoaded = false;
}

// ---------------------------------------------------------------------------
// Writing.

bool I2CEepromChip::Writable(int address) const {
  if (strapping.writeProtect) return false;
  if (facts.kind == I2CChipKind::kBlockLock) {
    if (!writeEnable) return false;
    static constexpr int kQuarters[4] = {0, 1, 2, 4};
    const int quarters = kQuarters[(ProtectBits() >> 3) & 3];
    return address < facts.sizeBytes - facts.sizeBytes / 4 * quarters;
  }
  if (facts.kind == I2CChipKind::kConfigRegister) {
    const int block = address / (facts.sizeBytes / kConfigBlocks);
    const int start = ConfigValue(kConfigSecurityStart);
    const int count = ConfigValue(kConfigSecurityCount);
    return block < start || block >= start + count;
  }
  return true;
}

int I2CEepromChip::NextInPage(int address) const {
  return pageBase + (address - pageBase + 1) % facts.pageBytes;
}

bool I2CEepromChip::OnWriteByte(uint8_t byte, SimTime) {
  switch (mode) {
    case Mode::kWordAddress:
      wordAddress = (wordAddress << 8) | byte;
      if (--wordBytesLeft == 0) WordAddressComplete();
      return true;
    case Mode::kData:
      if (!Writable(pointer)) {
        mode = Mode::kRefuse;
        return false;
      }
      page[static_cast<size_t>(pointer - pageBase)] =
          facts.kind == I2CChipKind::kLsbFirstData ? Reversed(byte) : byte;
      pageLoaded = true;
      pointer = NextInPage(pointer);
      return true;
    case Mode::kRegister:
      if ((ProtectBits() & kWprWpen) && strapping.writeProtect) {
        mode = Mode::kRefuse;
        return false;
      }
      WriteProtectRegister(byte);
      mode = Mode::kRefuse;
      return true;
    case Mode::kConfigCommand:
      ConfigCommand(byte);
      if (mode == Mode::kConfigCommand && configReply.empty()) mode = Mode::kRefuse;
      return true;
    default:
      return false;
  }
}

void I2CEepromChip::StartWriteCycle(SimTime now) { writeCycle.Start(now, I2CWriteCycleUs(facts)); }

void I2CEepromChip::OnStart(SimTime) {
  // Only a STOP starts the write: a new START drops what was loaded.
  pageLoaded = false;
  pendingWpr = -1;
  pendingConfigIndex = pendingConfigIndex2 = -1;
  configReply.clear();
  mode = Mode::kIdle;
}

void I2CEepromChip::OnStop(SimTime now) {
  bool cycle = false;
  if (pageLoaded) {
    for (size_t i = 0; i < page.size(); ++i)
      if (page[i] >= 0) array.Write(static_cast<size_t>(pageBase) + i, static_cast<uint8_t>(page[i]));
    pageLoaded = false;
    cycle = true;
  }
  if (pendingWpr >= 0) {
    wpr->Write(0, static_cast<uint8_t>(pendingWpr));
    pendingWpr = -1;
    registerWriteEnable = false;
    cycle = true;
  }
  if (pendingConfigIndex >= 0) {
    config->Write(static_cast<size_t>(pendingConfigIndex), static_cast<uint8_t>(pendingConfigValue));
    if (pendingConfigIndex2 >= 0)
      config->Write(static_cast<size_t>(pendingConfigIndex2), static_cast<uint8_t>(pendingConfigValue2));
    pendingConfigIndex = pendingConfigIndex2 = -1;
    cycle = true;
  }
  if (cycle) StartWriteCycle(now);
  configReply.clear();
  mode = Mode::kIdle;
}

// ---------------------------------------------------------------------------
// Reading.

int I2CEepromChip::NextForRead(int address) const {
  if (facts.counterWrapsInBank) return (address & ~0xFF) | ((address + 1) & 0xFF);
  return (address + 1) & (facts.sizeBytes - 1);  // rolls over at the end of the array
}

uint8_t I2CEepromChip::NextReadByte(SimTime) {
  if (mode == Mode::kConfigCommand) {
    return configReplyAt < configReply.size() ? configReply[configReplyAt++] : 0xFF;
  }
  const uint8_t value = array.Read(static_cast<size_t>(pointer));
  pointer = NextForRead(pointer);
  return facts.kind == I2CChipKind::kLsbFirstData ? Reversed(value) : value;
}

void I2CEepromChip::OnMasterAck(bool ack, SimTime) {
  if (!ack) mode = Mode::kIdle;
}

// ---------------------------------------------------------------------------
// Block-lock register: WEL is set by writing 02h, RWEL by 06h while WEL is
// set; with RWEL set, a write of the block-protect bits (WEL set, RWEL
// clear) is a nonvolatile write that starts at the STOP.

uint8_t I2CEepromChip::ProtectBits() const {
  const uint8_t v = wpr->Read(0);
  return v == 0xFF ? 0 : v;  // a fresh chip leaves the factory unprotected
}

void I2CEepromChip::WriteProtectRegister(uint8_t value) {
  const uint8_t latches = value & (kWprWel | kWprRwel);
  if (registerWriteEnable && latches == kWprWel) {
    pendingWpr = value & kWprNonvolatile;
  } else if (latches == (kWprWel | kWprRwel)) {
    if (writeEnable) registerWriteEnable = true;
  } else if (latches == kWprWel) {
    writeEnable = true;
    registerWriteEnable = false;
  } else if (latches == 0) {
    writeEnable = false;
    registerWriteEnable = false;
  }
}

// ---------------------------------------------------------------------------
// Config parts: word address bytes 1xxx xxxx, any, then a command byte:
// bit 7 security (1) or high endurance (0), bit 6 read (1) or write (0).
// Writes take the start block or high-endurance block from bits 4-1 of the
// first address byte and the number of secured blocks from the command's
// low nibble. Reads answer at once, one byte per setting in the low nibble.

int I2CEepromChip::ConfigValue(int index) const {
  const uint8_t v = config->Read(static_cast<size_t>(index));
  return v > 0x0F ? kConfigFactory[index] : v;
}

void I2CEepromChip::ConfigCommand(uint8_t command) {
  const bool security = command & 0x80;
  const bool read = command & 0x40;
  configReply.clear();
  configReplyAt = 0;
  if (read) {
    if (security) {
      configReply = {static_cast<uint8_t>(0xF0 | ConfigValue(kConfigSecurityStart)),
                     static_cast<uint8_t>(0xF0 | ConfigValue(kConfigSecurityCount))};
    } else {
      configReply = {static_cast<uint8_t>(0xF0 | ConfigValue(kConfigHighEndurance))};
    }
    SendAfterAck();
    return;
  }
  const int block = (configByte1 >> 1) & 0x0F;
  if (security) {
    pendingConfigIndex = kConfigSecurityStart;
    pendingConfigValue = block;
    pendingConfigIndex2 = kConfigSecurityCount;
    pendingConfigValue2 = command & 0x0F;
  } else {
    pendingConfigIndex = kConfigHighEndurance;
    pendingConfigValue = block;
    pendingConfigIndex2 = -1;
  }
}

void RegisterI2CChips(SimChipRegistry& registry) {
  for (const I2CChipFacts& f : I2CChipTable()) {
    const I2CChipFacts* facts = &f;
    registry.Add(f.part, [facts](const SimChipContext& c) {
      auto chip = std::make_unique<I2CEepromChip>(c, *facts);
      chip->SetOutputsSteady(false);   // SDA moves only on the bus's own edges; SCL is never held
      return chip;
    });
  }
}
