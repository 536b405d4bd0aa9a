// Scripts run by the real program on the headless backend: exit status,
// files written, the simulated chip, and the settings carried across runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "clirun.h"
#include "sim/simchipfile.h"

namespace cli {
namespace cli_test {

class Scripts : public KorvaneRun {};

TEST_F(Scripts, ExampleProgramsTheChipStampsTheSerialAndSavesTheReadBack) {
  const std::string examples = std::string(KORVANE_SOURCE_DIR) + "/examples/";
  for (const char* f : {"production.e2s", "firmware.hex"})
    std::filesystem::copy_file(examples + f, File(f));
  std::filesystem::copy_file(examples + "sim-24c256.ini", File("korvane.ini"));

  ASSERT_EQ(Korvane("-s production.e2s"), 0) << err;
  EXPECT_EQ(err, "");  // a successful run is silent

  SimChipFile chip(File("chip.txt"));
  ASSERT_EQ(chip.Load(), 0);
  std::vector<uint8_t> memory;
  ASSERT_TRUE(chip.Get("24C256", "data", memory));
  ASSERT_EQ(memory.size(), 32768u);
  // examples/firmware.hex: a text line, the printable characters, a pattern.
  const std::string head = "Korvane example image for a 24C256\r\n";
  std::vector<uint8_t> firmware(head.begin(), head.end());
  for (int c = 0x20; c < 0x7F; ++c) firmware.push_back(static_cast<uint8_t>(c));
  for (int i = 0; firmware.size() < 256; ++i) firmware.push_back(static_cast<uint8_t>(i * 37 + 11));
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), memory.begin()));
  EXPECT_TRUE(std::all_of(memory.begin() + 256, memory.begin() + 0x7FFC, [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 0x7FFC, memory.end()), (std::vector<uint8_t>{0x00, 0x00, 0x10, 0x00}));

  const std::string saved = ReadFile(File("readback.e2p"));
  EXPECT_EQ(saved.rfind("E2P!Ruxo", 0), 0u);
  EXPECT_NE(saved.find(head), std::string::npos);
  EXPECT_NE(Settings().find("SerialNumberVal=0x1001"), std::string::npos);
}

// Started from another folder, the job still finds firmware.hex beside
// itself and leaves its read-back there.
TEST_F(Scripts, ExampleRunsFromAnotherFolder) {
  const std::string examples = std::string(KORVANE_SOURCE_DIR) + "/examples/";
  std::filesystem::create_directories(File("jobs"));
  for (const char* f : {"production.e2s", "firmware.hex"})
    std::filesystem::copy_file(examples + f, File(std::string("jobs/") + f));
  std::filesystem::copy_file(examples + "sim-24c256.ini", File("korvane.ini"));

  ASSERT_EQ(Korvane("-s jobs/production.e2s"), 0) << err;
  EXPECT_EQ(ReadFile(File("jobs/readback.e2p")).rfind("E2P!Ruxo", 0), 0u);
  EXPECT_FALSE(Exists("readback.e2p"));
}

// Production scripts load S-records linked far above the chip: the move is
// a warning, and the job goes on.
TEST_F(Scripts, SRecordMovedDownIsAWarningAndTheJobGoesOn) {
  Write("korvane.ini", kQuietSettings);
  Write("high.s28", "S206128000A1A224\nS206128FFEB1B2F7\nS804000000FB\n");
  EXPECT_EQ(Script("SELECTDEVICE 2432\nLOAD-ALL high.s28\nSAVE-ALL out.bin bin\n"), 0) << err;
  EXPECT_EQ(err, "korvane: warning: " + File("high.s28") +
                     ": S-record data at 0x128000\u20130x128FFF was loaded at 0x0000 (moved down by 0x128000)\n");
  const std::string out = ReadFile(File("out.bin"));
  ASSERT_EQ(out.size(), 4096u);
  EXPECT_EQ(out.substr(0, 2), "\xA1\xA2");
  EXPECT_EQ(out.substr(0xFFE), "\xB1\xB2");
}

TEST_F(Scripts, FailingCommandStopsTheScriptAndIsTheExitStatus) {
  Write("korvane.ini", SimSettings(""));  // an empty socket
  int status = Script(
      "SELECTDEVICE 2402\n"
      "FILLBUFFER 0x11 0 255\n"
      "SAVE-ALL before.bin bin\n"
      "READ-ALL\n"
      "SAVE-ALL after.bin bin\n");
  // The 2402 that is not there is missing, for a read as for a write.
  EXPECT_EQ(status, 256 - 13);
  EXPECT_EQ(err, "Missing device (-13)\nProgram Failed (-13)\n");
  EXPECT_TRUE(Exists("before.bin"));
  EXPECT_FALSE(Exists("after.bin"));
}

TEST_F(Scripts, MissingDeviceOffersRetryAndTheTerminalAnswerIsAbort) {
  Write("korvane.ini", SimSettings(""));
  EXPECT_EQ(Script("SELECTDEVICE 24256\nREAD-ALL\nSAVE-ALL after.bin bin\n"), 256 - 13);
  EXPECT_EQ(err, "Missing device (-13)\nProgram Failed (-13)\n");
  EXPECT_FALSE(Exists("after.bin"));
}

TEST_F(Scripts, PortThatCannotBeOpenedNamesTheDeviceAndTheSystemsReason) {
  Write("korvane.ini", std::string(kQuietSettings) +
                           "InterfaceType=SerixAPI\nCOM1Device=/dev/ttyKorvaneMissing\nPowerUpDelay=1\n");
  EXPECT_EQ(Script("SELECTDEVICE 2402\nREAD-ALL\nSAVE-ALL after.bin bin\n"), 256 - 16);
  EXPECT_EQ(err,
            "Communication port not available (-16)\n"
            "/dev/ttyKorvaneMissing: No such file or directory\n"
            "Program Failed (-16)\n");
  EXPECT_FALSE(Exists("after.bin"));
}

TEST_F(Scripts, PauseAnsweredNoIsAUserAbort) {
  Write("korvane.ini", kQuietSettings);
  EXPECT_EQ(Script("FILLBUFFER 0 0 15\nPAUSE \"Put the next chip in\\nthen answer Yes\"\nSAVE-ALL after.bin bin\n"),
            256 - 26);
  // A user abort has no final notice of its own.
  EXPECT_EQ(err, "Put the next chip in\n then answer Yes\n");
  EXPECT_FALSE(Exists("after.bin"));
}

TEST_F(Scripts, SelectDeviceWithAndWithoutQuotes) {
  Write("korvane.ini", kQuietSettings);
  EXPECT_EQ(Script("SELECTDEVICE \"24XX Auto\"\n"), 0) << err;
  EXPECT_NE(Settings().find("DeviceType=24XX Auto"), std::string::npos);
  EXPECT_EQ(Script("SELECTDEVICE AT90S8515\nSELECTDEVICE 24XX Auto\n"), 256 - 50);
  EXPECT_EQ(err, "Script error at line 2: Bad argument '24XX'\n");
  // The check pass stopped the script before its first line ran.
  EXPECT_NE(Settings().find("DeviceType=24XX Auto"), std::string::npos);
}

TEST_F(Scripts, AddressesReachAsFarAsTheChipsImage) {
  Write("korvane.ini", kQuietSettings);
  // A small chip's buffer ends at 0x21000; the check pass knows the chip.
  EXPECT_EQ(Script("SELECTDEVICE 2402\nFILLBUFFER 0 0x30000 0x30010\n"), 256 - 50);
  EXPECT_EQ(err, "Script error at line 2: Bad argument '0x30000'\n");
  EXPECT_EQ(Script("SELECTDEVICE W25Q32\nFILLBUFFER 0x5A 0x3FFF00 0x3FFFFF\nSAVE-ALL flash.hex intel-hex\n"), 0) << err;
  const std::string hex = ReadFile(File("flash.hex"));
  EXPECT_NE(hex.find(":02000004003FBB"), std::string::npos);
  EXPECT_NE(hex.find(":10FF00005A5A5A5A"), std::string::npos);
}

TEST_F(Scripts, FillBufferAndSerialNumberRulesWithNumbersAdvancingAcrossRuns) {
  Write("korvane.ini", kQuietSettings);
  EXPECT_EQ(Script("SELECTDEVICE 2402\nFILLBUFFER 0xFF 0 0\nSAVE-ALL a.bin bin\n"), 256 - 50);
  EXPECT_EQ(err, "Script error at line 2: Bad argument '0'\n");
  EXPECT_FALSE(Exists("a.bin"));

  ASSERT_EQ(Script("SELECTDEVICE 2402\nFILLBUFFER 0 16 31\nSERIALNUMBER 0x1234 0x40 2 PROG BIGENDIAN YES\n"
                   "SAVE-ALL a.bin bin\n"),
            0)
      << err;
  const std::string again = "SELECTDEVICE 2402\nFILLBUFFER 0 16 31\nSERIALNUMBER\nSAVE-ALL ";
  ASSERT_EQ(Script(again + "b.bin bin\n"), 0) << err;
  ASSERT_EQ(Script(again + "c.bin bin\n"), 0) << err;
  struct Image { const char* file; uint8_t hi, lo; };
  for (const Image& im : {Image{"a.bin", 0x12, 0x34}, Image{"b.bin", 0x12, 0x35}, Image{"c.bin", 0x12, 0x36}}) {
    const std::string bytes = ReadFile(File(im.file));
    ASSERT_EQ(bytes.size(), 256u) << im.file;
    EXPECT_EQ(static_cast<uint8_t>(bytes[15]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[16]), 0x00);
    EXPECT_EQ(static_cast<uint8_t>(bytes[31]), 0x00);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0x40]), im.hi) << im.file;
    EXPECT_EQ(static_cast<uint8_t>(bytes[0x41]), im.lo) << im.file;
  }
  EXPECT_NE(Settings().find("SerialNumberVal=0x1237"), std::string::npos);
}

TEST_F(Scripts, CallOfAProgramThatExitsThree) {
  Write("korvane.ini", kQuietSettings);
  Write("fail3.sh", "echo called >called.txt\nexit 3\n");
  EXPECT_EQ(Script("CALL sh fail3.sh\nFILLBUFFER 0 0 15\nSAVE-ALL after.bin bin\n"), 3);
  EXPECT_EQ(err, "Program Failed (3)\n");
  EXPECT_TRUE(Exists("called.txt"));
  EXPECT_FALSE(Exists("after.bin"));
}

TEST_F(Scripts, SyntaxErrorOnLineFiveRunsNothing) {
  Write("korvane.ini", kQuietSettings);
  EXPECT_EQ(Script("# a job with a typo\n"
                   "\n"
                   "FILLBUFFER 0 0 15\n"
                   "SAVE-ALL first.bin bin\n"
                   "WRTE-ALL\n"
                   "SAVE-ALL second.bin bin\n"),
            256 - 50);
  EXPECT_EQ(err, "Script error at line 5: Bad command 'WRTE-ALL'\n");
  EXPECT_FALSE(Exists("first.bin"));
}

}  // namespace cli

}  // namespace cli_test
