// The PIC engines' own contract on the simulated JDM board: speed words,
// blank words, erase, the blank-skipping program-only writes of PicBusNew,
// configuration memory, the board's data line sense and command delay, and
// the PIC12 programming algorithm (calibration word, pulses, blank check).
#include <chrono>
#include <cstring>

#include "base/errors.h"
#include "tests/harness/pulledboard.h"
#include "tests/pic/picfixture.h"

namespace engine_test {

using PicEngine = PicFolder;

std::vector<uint8_t> Words(std::initializer_list<int> words, size_t total, int fill) {
  std::vector<uint8_t> v;
  for (int w : words) v.insert(v.end(), {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)});
  while (v.size() < total) v.insert(v.end(), {static_cast<uint8_t>(fill & 0xFF), static_cast<uint8_t>(fill >> 8)});
  return v;
}

TEST_F(PicEngine, SpeedWordGivesTheBitDelayAtEveryReset) {
  SimSetup setup;
  SimRun run(folder, setup);
  const int pic16[] = {150, 20, 6, 2, 1};   // VERYSLOW .. TURBO
  const int pic12[] = {100, 20, 8, 3, 1};
  for (int speed = 0; speed < 5; ++speed) {
    run.app->SetPICBusSpeed(speed);
    run.app->ReadBusSettings();   // a new bus session
    run.Pic()->ResetBus();
    run.PicNew()->ResetBus();
    run.Pic12()->ResetBus();
    EXPECT_EQ(run.Pic()->GetBitDelay(), pic16[speed]) << speed;
    EXPECT_EQ(run.PicNew()->GetBitDelay(), pic16[speed]) << speed;
    EXPECT_EQ(run.Pic12()->GetBitDelay(), pic12[speed]) << speed;
  }
}

TEST_F(PicEngine, CompareBlocksMasksProgramWords) {
  SimSetup setup;
  SimRun run(folder, setup);
  const uint8_t blank[] = {0xFF, 0xFF, 0x00, 0x00};
  const uint8_t ones14[] = {0xFF, 0x3F, 0x00, 0xC0};   // 0x3FFF, and bits above 14 only
  const uint8_t ones12[] = {0xFF, 0x0F, 0x00, 0xF0};
  const uint8_t other[] = {0xFE, 0x3F, 0x00, 0x00};
  PicBus* pic = run.Pic();
  Pic12Bus* pic12 = run.Pic12();
  EXPECT_EQ(pic->CompareBlocks(blank, ones14, 4, 0), 0);
  EXPECT_EQ(pic->CompareBlocks(blank, other, 4, 0), 1);
  EXPECT_EQ(pic->CompareBlocks(blank, ones14, 4, 1), 1) << "bytewise compares every bit";
  EXPECT_EQ(pic->CompareBlocks(blank, ones14, 3, 0), E2ERR_BADPARAM);
  EXPECT_EQ(pic->CompareBlocks(nullptr, ones14, 4, 0), E2ERR_BADPARAM);
  EXPECT_EQ(pic12->CompareBlocks(blank, ones12, 4, 0), 0);
  EXPECT_EQ(pic12->CompareBlocks(blank, ones14, 4, 0), 0);
  EXPECT_EQ(pic12->CompareBlocks(blank, other, 4, 0), 1);
  EXPECT_EQ(pic12->CompareBlocks(blank, ones12, 3, 0), E2ERR_BADPARAM);
  EXPECT_EQ(pic->ReadConfigBlock(nullptr), E2ERR_BADPARAM);
  EXPECT_EQ(pic->WriteConfigBlock(nullptr), E2ERR_BADPARAM);
  EXPECT_EQ(pic->ReadBlock(0, nullptr, 2), E2ERR_BADPARAM);
}

TEST_F(PicEngine, AllOnesWordsReadAsFFBytes) {
  // 0x3FFF with the two unused bits clear, as the chip holds it.
  PutChipMemory("PIC16F84A", "program", Words({0x3FFF, 0x1234, 0x3FFF}, 2048, 0x3FFF));
  SimSetup setup;
  setup.part = "PIC16F84A";
  SimRun run(folder, setup);
  PicBus* bus = run.PicNew();
  ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
  uint8_t buf[6];
  EXPECT_EQ(bus->ReadBlock(0, buf, 6), 6);
  const uint8_t expected[] = {0xFF, 0xFF, 0x34, 0x12, 0xFF, 0xFF};
  EXPECT_EQ(memcmp(buf, expected, 6), 0);
  run.app->CloseBusSession();
}

TEST_F(PicEngine, EraseChipTakesWhatItIsAskedFor) {
  struct Case {
    int what;
    bool protect;       // configuration word with code protection before the erase
    bool programBlank, dataBlank, configBlank;
  };
  const Case cases[] = {
      {1, false, true, false, false},
      {2, false, false, true, false},
      {3, false, true, true, false},
      {7, true, true, true, true},     // the disable sequence clears protection and everything
      {3, true, false, false, false},  // protected memory refuses the bulk erases
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "what " << c.what << (c.protect ? " protected" : ""));
    const std::vector<uint8_t> prog = RandomWords(1024, 0x0FFF, 3);
    const std::vector<uint8_t> data = RandomBytes(64, 4);
    const std::vector<uint8_t> config = Words({0x0101, 0x0202, 0x0303, 0x0404, 0x3FFF, 0x3FFF, 0x3FFF,
                                               c.protect ? 0x000D : 0x3FFD}, 16, 0);
    PutChipMemory("PIC16F84", "program", prog);
    PutChipMemory("PIC16F84", "data", data);
    PutChipMemory("PIC16F84", "config", config);
    {
      SimSetup setup;
      setup.part = "PIC16F84";
      SimRun run(folder, setup);
      ASSERT_EQ(run.app->OpenBusSession(run.Pic()).Value(), 0);
      EXPECT_EQ(run.Pic()->EraseChip(c.what), 0);
      run.app->CloseBusSession();
    }
    EXPECT_EQ(ChipMemory("PIC16F84", "program") == std::vector<uint8_t>(2048, 0xFF), c.programBlank);
    EXPECT_EQ(ChipMemory("PIC16F84", "program") == prog, !c.programBlank);
    EXPECT_EQ(ChipMemory("PIC16F84", "data") == std::vector<uint8_t>(64, 0xFF), c.dataBlank);
    EXPECT_EQ(ChipMemory("PIC16F84", "data") == data, !c.dataBlank);
    EXPECT_EQ(ChipMemory("PIC16F84", "config") == config, !c.configBlank);
  }
}

// The PIC16F87xA Chip Erase, sent by hand: from program memory it clears a
// protected chip but its ID locations; after Load Configuration those too.
TEST_F(PicEngine, ChipEraseOfThePic16F87xAWorksFromAnyAddress) {
  for (bool fromConfig : {false, true}) {
    SCOPED_TRACE(fromConfig ? "after Load Configuration" : "at address 0");
    const std::vector<uint8_t> config = Words({0x0101, 0x0202, 0x0303, 0x0404, 0x3FFF, 0x3FFF, 0x0E24, 0x1F32}, 16, 0);
    PutChipMemory("PIC16F877A", "program", RandomWords(8192, 0x3FFF, 5));
    PutChipMemory("PIC16F877A", "data", RandomBytes(256, 6));
    PutChipMemory("PIC16F877A", "config", config);
    {
      SimSetup setup;
      setup.part = "PIC16F877A";
      SimRun run(folder, setup);
      PicBus* bus = run.PicNew();
      ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
      if (fromConfig) {
        bus->SendCommand(PicBus::kLoadConfiguration);
        bus->SendProgramWord(0x3FFF);
      }
      bus->SendCommand(PicBus::kChipErase);
      bus->ResetBus();   // longer than the erase
      run.app->CloseBusSession();
    }
    EXPECT_EQ(ChipMemory("PIC16F877A", "program"), std::vector<uint8_t>(16384, 0xFF));
    EXPECT_EQ(ChipMemory("PIC16F877A", "data"), std::vector<uint8_t>(256, 0xFF));
    const std::vector<uint8_t> after = ChipMemory("PIC16F877A", "config");
    EXPECT_EQ(WordAt(after, 7) & 0x3FFF, 0x3FFF) << "the configuration word";
    EXPECT_EQ(WordAt(after, 0) & 0x3FFF, fromConfig ? 0x3FFF : 0x0101) << "the first ID location";
  }
}

TEST_F(PicEngine, NewEngineSkipsBlankUnitsAndProgramsWithoutErase) {
  // Not erased first: PicBusNew's program-only cycle can only clear bits,
  // and blank units are not touched at all; PicBus erases and programs each one.
  const std::vector<uint8_t> before = Words({0x3F0F, 0x2AAA, 0x1555}, 2048, 0x0000);
  const std::vector<uint8_t> image = Words({0x3FF0, 0xFFFF, 0x3FFF}, 6, 0);
  for (bool newEngine : {true, false}) {
    SCOPED_TRACE(newEngine ? "PicBusNew" : "PicBus");
    PutChipMemory("PIC16F84A", "program", before);
    PutChipMemory("PIC16F84A", "data", std::vector<uint8_t>(64, 0x5A));
    {
      SimSetup setup;
      setup.part = "PIC16F84A";
      SimRun run(folder, setup);
      PicBus* bus = newEngine ? run.PicNew() : run.Pic();
      ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
      EXPECT_EQ(bus->WriteBlock(0, image.data(), 6), 6);
      bus->ResetBus();
      const uint8_t bytes[2] = {0xFF, 0x0F};
      EXPECT_EQ(bus->WriteBlock(1, bytes, 2), 2);
      run.app->CloseBusSession();
    }
    const std::vector<uint8_t> prog = ChipMemory("PIC16F84A", "program");
    const std::vector<uint8_t> data = ChipMemory("PIC16F84A", "data");
    if (newEngine) {
      EXPECT_EQ(WordAt(prog, 0) & 0x3FFF, 0x3F00);
      EXPECT_EQ(WordAt(prog, 1) & 0x3FFF, 0x2AAA);
      EXPECT_EQ(WordAt(prog, 2) & 0x3FFF, 0x1555);
      EXPECT_EQ(data[0], 0x5A);
      EXPECT_EQ(data[1], 0x0A);
    } else {
      EXPECT_EQ(WordAt(prog, 0) & 0x3FFF, 0x3FF0);
      EXPECT_EQ(WordAt(prog, 1) & 0x3FFF, 0x3FFF);
      EXPECT_EQ(WordAt(prog, 2) & 0x3FFF, 0x3FFF);
      EXPECT_EQ(data[0], 0xFF);
      EXPECT_EQ(data[1], 0x0F);
    }
  }
}

TEST_F(PicEngine, ConfigurationBlockReadAndWrite) {
  SimSetup setup;
  setup.part = "PIC16F628";
  SimRun run(folder, setup);
  PicBus* bus = run.PicNew();
  ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
  const uint16_t words[8] = {0x0001, 0x0002, 0xFFFF, 0x0004, 0xFFFF, 0xFFFF, 0xFFFF, 0x3F10};
  EXPECT_EQ(bus->WriteConfigBlock(words), 0);
  uint8_t raw[16];
  EXPECT_EQ(bus->ReadConfigBlock(raw), 0);
  const std::vector<uint8_t> got(raw, raw + 16);
  // Untouched locations read blank (FF FF); the device id has its revision bits.
  EXPECT_EQ(got, Words({0x0001, 0x0002, 0xFFFF, 0x0004, 0xFFFF, 0xFFFF, 0x07C3, 0x3F10}, 16, 0));
  // Protection bits once programmed do not come back without the chip erase.
  const uint16_t unprotect[8] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x3FFF};
  EXPECT_EQ(bus->WriteConfigBlock(unprotect), E2ERR_WRITEERROR);
  run.app->CloseBusSession();
}

TEST_F(PicEngine, DataLineSenseFollowsTheBoard) {
  // Both engines complement their data on every board but the JDM, and the
  // Serix board's PIC adapter inverts it back: neither board needs a
  // polarity setting, and an inverted data out loses the chip on both, for
  // PIC16 and PIC12 alike.
  struct Case {
    int interfaceType;
    int polarity;
    bool found;
  };
  const Case cases[] = {
      {kJdmApi, 0, true},
      {kSerixApi, 0, true},
      {kSerixApi, kDataOutInverted, false},
      {kJdmApi, kDataOutInverted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "interface " << c.interfaceType << " polarity " << c.polarity);
    SimSetup setup;
    setup.part = "PIC16F84A";
    setup.interfaceType = c.interfaceType;
    setup.polarity = c.polarity;
    {
      SimRun run(folder, setup);
      ASSERT_EQ(run.app->OpenBusSession(run.PicNew()).Value(), 0);
      uint8_t raw[16];
      ASSERT_EQ(run.PicNew()->ReadConfigBlock(raw), 0);
      EXPECT_EQ((raw[12] | (raw[13] << 8)) == 0x0563, c.found);
      run.app->CloseBusSession();
    }
    setup.part = "PIC12C508";
    SimRun run(folder, setup);
    ASSERT_EQ(run.app->OpenBusSession(run.Pic12()).Value(), 0);
    run.Pic12()->IncrementAddress(512);   // past the configuration word to the calibration
    uint8_t raw[2];
    ASSERT_EQ(run.Pic12()->ReadBlock(0, raw, 2), 2);
    EXPECT_EQ((raw[0] | (raw[1] << 8)) == 0x0C70, c.found);
    run.app->CloseBusSession();
  }
}

TEST_F(PicEngine, JdmFramesWaitTheCommandDelay) {
  using Clock = std::chrono::steady_clock;
  auto readConfig = [&](int jdmDelay, int interfaceType) {
    SimSetup setup;
    setup.part = "PIC16F84A";
    setup.jdmDelayUs = jdmDelay;
    setup.interfaceType = interfaceType;
    SimRun run(folder, setup);
    EXPECT_EQ(run.app->GetCurrentInterface()->GetCommandDelay(),
              interfaceType == kJdmApi ? (jdmDelay < 0 ? 4000 : jdmDelay) : 0);
    EXPECT_EQ(run.app->OpenBusSession(run.PicNew()).Value(), 0);
    uint8_t raw[16];
    const auto start = Clock::now();
    EXPECT_EQ(run.PicNew()->ReadConfigBlock(raw), 0);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    EXPECT_EQ(raw[12] | (raw[13] << 8), 0x0563);
    run.app->CloseBusSession();
    return us;
  };
  // Load Configuration with its word, then eight reads with their word and
  // an increment: 26 frames.
  EXPECT_GE(readConfig(-1, kJdmApi), 26 * 4000) << "the default JDM-CmdToCmdDelay";
  EXPECT_GE(readConfig(1500, kJdmApi), 26 * 1500);
  EXPECT_LT(readConfig(-1, kSerixApi), 26 * 1500) << "no command delay off the JDM";
}

// ---------------------------------------------------------------------------
// PIC12.

class Pic12Engine : public PicFolder {
 protected:
  // Writes the program words from word 0 in one run; the engine's result.
  int WriteWords(const std::vector<uint8_t>& image) {
    SimSetup setup;
    setup.part = "PIC12C508";
    SimRun run(folder, setup);
    Pic12Bus* bus = run.Pic12();
    EXPECT_EQ(run.app->OpenBusSession(bus).Value(), 0);
    bus->IncrementAddress(1);
    const int r = bus->WriteBlock(0, image.data(), static_cast<int>(image.size()));
    programmedAddress = run.app->GetProgrammedAddress();
    run.app->CloseBusSession();
    return r;
  }
  int programmedAddress = 0;
};

TEST_F(Pic12Engine, CalibrationWordIsKeptOrProgrammedOnlyWithAMovlw) {
  struct Case {
    bool blankLast;   // the last word erased instead of the factory value
    int imageLast;
    int expected;
  };
  const Case cases[] = {
      {false, 0x0FFF, 0x0C70}, {false, 0x0C12, 0x0C70}, {false, 0x0A5A, 0x0C70},
      {true, 0x0C12, 0x0C12},  {true, 0x0A5A, 0x0FFF},  {true, 0x0FFF, 0x0FFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.imageLast << (c.blankLast ? " blank" : " calibrated"));
    std::filesystem::remove(folder + "/chips.txt");
    if (c.blankLast) PutChipMemory("PIC12C508", "program", std::vector<uint8_t>(1024, 0xFF));
    std::vector<uint8_t> image = Words({0x0123}, 1024, 0x0FFF);
    image[1022] = static_cast<uint8_t>(c.imageLast & 0xFF);
    image[1023] = static_cast<uint8_t>(c.imageLast >> 8);
    EXPECT_EQ(WriteWords(image), 1024);
    const std::vector<uint8_t> chip = ChipMemory("PIC12C508", "program");
    ASSERT_EQ(chip.size(), 1024u);
    EXPECT_EQ(WordAt(chip, 0) & 0x0FFF, 0x0123);
    EXPECT_EQ(WordAt(chip, 511) & 0x0FFF, c.expected);
  }
}

TEST_F(Pic12Engine, WordThatTakesThreePulsesGetsThirtyThreeMore) {
  SetPic12PulsesNeeded(3);
  EXPECT_EQ(WriteWords(Words({0x0FFF, 0x0ABC}, 8, 0xFFFF)), 8);
  const auto& pulses = Pic12PulseCounts();
  EXPECT_EQ(pulses.count(0), 0u) << "a blank word gets no pulse";
  ASSERT_EQ(pulses.count(1), 1u);
  EXPECT_EQ(pulses.at(1), 3 + 33);
  EXPECT_EQ(programmedAddress, 2) << "the byte address of the last word programmed";
  EXPECT_EQ(WordAt(ChipMemory("PIC12C508", "program"), 1) & 0x0FFF, 0x0ABC);
}

TEST_F(Pic12Engine, WordThatNeverVerifiesFailsAfterEightPulses) {
  SetPic12PulsesNeeded(9);
  EXPECT_EQ(WriteWords(Words({0x0555, 0x0AAA}, 4, 0)), E2ERR_WRITEERROR);
  EXPECT_EQ(Pic12PulseCounts().at(0), 8);
  EXPECT_EQ(Pic12PulseCounts().count(1), 0u) << "the write stops at the failing word";
}

TEST_F(Pic12Engine, LocationThatIsNotBlankStopsTheWrite) {
  PutChipMemory("PIC12C508", "program", Words({0x0FFF, 0x0800}, 1024, 0x0FFF));
  EXPECT_EQ(WriteWords(Words({0x0111, 0x0800, 0x0333}, 6, 0)), E2ERR_BLANKCHECK);
  const std::vector<uint8_t> chip = ChipMemory("PIC12C508", "program");
  EXPECT_EQ(WordAt(chip, 0) & 0x0FFF, 0x0111);
  EXPECT_EQ(WordAt(chip, 2) & 0x0FFF, 0x0FFF) << "nothing after the failing word";
}

// A data line that cannot be read is the board's error: never a 0 bit in a
// word read, and never a verify that merely mismatches.
TEST(PicLostBoard, ReadsAndVerifiesGiveTheBoardsError) {
  uint8_t buffer[64] = {};
  // Words that read back as written while the board is there (all ones),
  // so only the board's going can stop the writes.
  const uint16_t config[8] = {0x3FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x3FFF, 0x3FFF, 0x3FFF};
  const uint8_t program[4] = {0x23, 0x01, 0x23, 0x01};
  for (int reads : {0, 7, 40}) {
    SCOPED_TRACE(reads);
    PulledBoard board;
    PicBus pic;
    pic.SetInterface(&board);
    for (int memory : {0, 1}) {
      board.reads = reads;
      EXPECT_EQ(pic.ReadBlock(memory, buffer, sizeof buffer), E2ERR_BOARDNOTFOUND) << memory;
    }
    board.reads = reads;
    EXPECT_EQ(pic.ReadConfigBlock(buffer), E2ERR_BOARDNOTFOUND);
    board.reads = reads;
    EXPECT_EQ(pic.WriteConfigBlock(config), E2ERR_BOARDNOTFOUND);
    Pic12Bus pic12;
    pic12.SetInterface(&board);
    board.reads = reads;
    EXPECT_EQ(pic12.ReadBlock(0, buffer, sizeof buffer), E2ERR_BOARDNOTFOUND);
    board.reads = reads;
    EXPECT_EQ(pic12.ReadConfigWord(buffer), reads > 16 ? 0 : E2ERR_BOARDNOTFOUND);
    board.reads = reads;
    EXPECT_EQ(pic12.WriteBlock(0, program, sizeof program), E2ERR_BOARDNOTFOUND);
  }
}

}  // namespace engine_test
