// One job from the command line, run as the real program against the
// simulated programmer: exact output, exit status and what reached the chip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "sim/simchipfile.h"
#include "tests/harness/simrun.h"

namespace jobline {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// 16 bytes at 0x0000 and 8 at 0x0100, none of them 0xFF.
constexpr const char* kFirmware =
    ":10000000000102030405060708090A0B0C0D0E0F78\n"
    ":08010000112233445566778893\n"
    ":00000001FF\n";

// What a 24C02 holds: the first 16 bytes only.
constexpr const char* kSmall =
    ":10000000000102030405060708090A0B0C0D0E0F78\n"
    ":00000001FF\n";

class JobLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    // Calibrated, the chip's file in the folder, sessions that need not wait for a supply.
    harness::WriteText(File("korvane.ini"),
                       "BogoMipsX1000=400000\nSimChipFile=chip.txt\nPowerUpDelay=1\nI2CBusSpeed=TURBO\n");
    harness::WriteText(File("fw.hex"), kFirmware);
    harness::WriteText(File("small.hex"), kSmall);
  }
  std::string File(const std::string& name) const { return dir.File(name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

  // The exit status as a shell sees it; stdout in out, stderr in err.
  int Korvane(const std::string& args, const std::string& input = "/dev/null") {
    const std::string command = "cd '" + dir.path + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" +
                                " KORVANE_SETTINGS='" + File("korvane.ini") + "' '" KORVANE_BINARY "' " + args +
                                " <'" + input + "' >'" + File("stdout.txt") + "' 2>'" + File("stderr.txt") + "'";
    const int r = std::system(command.c_str());
    out = ReadFile(File("stdout.txt"));
    err = ReadFile(File("stderr.txt"));
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
  }
  int Sim(const std::string& chip, const std::string& args) {
    return Korvane("-c sim -x SimChip=" + chip + " " + args);
  }

  harness::TempDir dir{"jobline"};
  std::string out, err;
};

TEST_F(JobLine, HexFileGoesToA24C256AndComesBackAsTheSameSRecord) {
  EXPECT_EQ(Sim("24C256", "-p AT24C256 -U all:w:fw.hex:i"), 0) << err;
  EXPECT_EQ(err,
            "Kept the 24256's old contents in fw.hex.bak\n"
            "Wrote fw.hex to the 24256 and verified it; 24 of 32768 bytes changed\n");
  EXPECT_EQ(out, "");
  // The old contents of a fresh chip: nothing but 0xFF, as Intel HEX.
  EXPECT_EQ(ReadFile(File("fw.hex.bak")), ":00000001FF\n");

  EXPECT_EQ(Sim("24C256", "-p 24C256 -U all:r:back.srec:s"), 0) << err;
  EXPECT_EQ(err, "Read 32768 bytes of the 24256 into back.srec (Motorola S-record)\n");
  const std::string compare = "srec_cmp '" + File("back.srec") + "' -motorola '" + File("fw.hex") + "' -intel";
  EXPECT_EQ(std::system(compare.c_str()), 0) << compare;

  // A second write changes nothing and keeps the first backup.
  EXPECT_EQ(Sim("24C256", "-p 24C256 -U all:w:fw.hex"), 0) << err;
  EXPECT_EQ(Lines(err).front(), "Kept the 24256's old contents in fw.hex.bak.1");
  EXPECT_EQ(Lines(err).back(), "Wrote fw.hex to the 24256 and verified it; 0 of 32768 bytes changed");
  EXPECT_EQ(ReadFile(File("fw.hex.bak")), ":00000001FF\n");
}

// A production loop that writes the same file many times never writes
// over an older chip's backup.
TEST_F(JobLine, AWriteWithEveryBackupNameTakenIsRefused) {
  harness::WriteText(File("small.hex.bak"), "first\n");
  for (int n = 1; n <= 999; ++n) harness::WriteText(File("small.hex.bak." + std::to_string(n)), "older chip\n");
  EXPECT_EQ(Sim("24C02", "-p 24C02 -U all:w:small.hex"), 256 + E2ERR_CREATEFILE);
  EXPECT_EQ(err, "korvane: small.hex.bak to small.hex.bak.999 are all taken: move them away or give --no-backup; "
                 "nothing was written\n");
  EXPECT_EQ(ReadFile(File("small.hex.bak.999")), "older chip\n");
  EXPECT_FALSE(Exists("chip.txt")) << "the chip was touched";
}

// An S-record linked far above the chip is moved down, with a warning, and
// the job goes on as a script does.
TEST_F(JobLine, SRecordMovedDownIsAWarningAndTheWriteGoesOn) {
  harness::WriteText(File("high.s28"), "S206128000A1A224\nS206128FFEB1B2F7\nS804000000FB\n");
  EXPECT_EQ(Sim("24C32", "-p 2432 -U all:w:high.s28"), 0) << err;
  EXPECT_EQ(Lines(err), (std::vector<std::string>{
                            "Kept the 2432's old contents in high.s28.bak",
                            "korvane: warning: high.s28: S-record data at 0x128000\u20130x128FFF was loaded at 0x0000 "
                            "(moved down by 0x128000)",
                            "Wrote high.s28 to the 2432 and verified it; 4 of 4096 bytes changed"}));
}

TEST_F(JobLine, IdentifyPrintsWhatTheChipAnswers) {
  struct Case {
    const char* chip;
    const char* found;
  } cases[] = {
      {"ATmega8", "Signature 0x1E 0x93 0x07: ATmega8\n"},
      {"PIC16F877A", "Device id 0x0E20: PIC16F877A\n"},
      {"W25Q32", "JEDEC id 0xEF4016: W25Q32\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    EXPECT_EQ(Sim(c.chip, std::string("-p ") + c.chip + " -D"), 0) << err;
    EXPECT_EQ(err, c.found);
  }
}

TEST_F(JobLine, IdentifyDescribesAFlashTheCatalogueDoesNotKnowFromItsSfdp) {
  EXPECT_EQ(Sim("XT25F32B", "-p W25Q32 -D"), 256 + E2ERR_BADDEVICE);
  EXPECT_EQ(err,
            "JEDEC id 0x0B4016: no catalogued SPI flash; its SFDP tables give 4096 KiB, erases of 4, 32, 64 KiB, "
            "256-byte pages and 3 address bytes\n"
            "korvane: The chip is no catalogued SPI flash, not the W25Q32 of -p\n");
}

TEST_F(JobLine, AutoTakesTheFlashItsJedecIdOrItsSfdpTablesDescribe) {
  struct Case {
    const char* chip;
    int status;
    const char* err;
  } cases[] = {
      {"W25Q32", 0, "-p auto: took the W25Q32 (JEDEC id EF4016)\n"},
      {"XT25F32B", 0,
       "-p auto: took JEDEC id 0B4016, which the catalogue does not know, as its SFDP tables give 4096 KiB, erases of "
       "4, 32, 64 KiB, 256-byte pages and 3 address bytes\n"},
      {"24C256", 256 + E2ERR_DEVICEMISSING, "korvane: No SPI flash answers the JEDEC id command (it reads FFFFFF)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    EXPECT_EQ(Sim(c.chip, "-p AUTO -D"), c.status) << err;
    EXPECT_EQ(err, c.err);
  }
}

TEST_F(JobLine, IdentifyFindsA24xxSizeByAddressWrapAndNeverOnABlankChip) {
  EXPECT_EQ(Sim("24C32", "-p 24C32 -D"), 231);
  EXPECT_EQ(err,
            "korvane: -D: every byte reads 0xFF; a chip that holds one value everywhere wraps unseen, so "
            "reading alone cannot tell its size\n");
  // Asked as another part of the family: the banks that answer, or the wrap
  // of the largest part's addresses, give the chip away.
  struct Case {
    const char* chip;
    const char* askedAs;
    const char* found;
  } cases[] = {
      {"24C32", "24C512", "Size 4096 bytes: 2432, found by reading only\n"},
      {"24C04", "24C16", "Size 512 bytes: 2404, found by reading only\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    std::filesystem::remove(File("chip.txt"));
    ASSERT_EQ(Sim(c.chip, std::string("--no-backup -p ") + c.chip + " -U all:w:small.hex"), 0) << err;
    const std::string chipBefore = ReadFile(File("chip.txt"));
    EXPECT_EQ(Sim(c.chip, std::string("-p ") + c.askedAs + " -D"), 0) << err;
    EXPECT_EQ(err, c.found);
    EXPECT_EQ(ReadFile(File("chip.txt")), chipBefore);
  }
}

// Fuse and lock values are the chip's own bytes, as its datasheet prints them.
TEST_F(JobLine, FuseWriteWithAnImmediateValueIsVerifiedAndReadsBack) {
  EXPECT_EQ(Sim("ATmega8", "-p ATmega8 -U fuse:r:- -U lock:r:-"), 0) << err;
  EXPECT_EQ(out, "0xD9E1\n0xFF\n");  // a fresh ATmega8: high D9, low E1, lock FF
  EXPECT_EQ(Sim("ATmega8", "-p ATmega8 -U fuse:w:0xD9E4:m"), 0) << err;
  EXPECT_EQ(err, "Wrote and verified the fuse bits: 0xD9E4\n");
  EXPECT_EQ(Sim("ATmega8", "-p ATmega8 -U fuse:r:- -U fuse:v:0xD9E4:m"), 0) << err;
  EXPECT_EQ(out, "0xD9E4\n");
  EXPECT_EQ(err, "Read the fuse bits: 0xD9E4\nVerified the fuse bits: 0xD9E4\n");
  EXPECT_EQ(Sim("ATmega8", "-p ATmega8 -U fuse:v:0xD9E1:m"), 211);
  EXPECT_EQ(err, "korvane: The fuse bits read 0xD9E4, not 0xD9E1\n");
  // A value wider than the part's bytes is refused before the chip is touched.
  EXPECT_EQ(Sim("ATmega8", "-p ATmega8 -U prog:r:flash.hex -U fuse:w:0x1D9E4:m"), 254);
  EXPECT_EQ(err, "korvane: -U fuse:w:0x1D9E4:m: 0x1D9E4 has more bits than the fuse bytes of the ATmega8 (0xFFFF is "
                 "all unprogrammed)\n");
  EXPECT_FALSE(Exists("flash.hex"));
  // A PIC16F84A's configuration bits are its lock; it has no fuse bytes.
  EXPECT_EQ(Sim("PIC16F84A", "-p PIC16F84A -U lock:r:- -U fuse:r:-"), 254);
  EXPECT_EQ(err, "korvane: -U fuse:r:-: the PIC16F84A has no fuse bits\n");
}

// An SPI flash's status registers hold a set bit as 1: a fresh chip reads
// 0x0000, and BP2..BP0 is 0x001C, as the datasheet prints them.
TEST_F(JobLine, FlashStatusRegistersAreTheirOwnBits) {
  EXPECT_EQ(Sim("W25Q32", "-p W25Q32 -U lock:r:-"), 0) << err;
  EXPECT_EQ(out, "0x0000\n");
  EXPECT_EQ(Sim("W25Q32", "-p W25Q32 -U lock:w:0x001C:m"), 0) << err;
  EXPECT_EQ(err, "Wrote and verified the lock bits: 0x001C\n");
  // Status register 1, then 2: BP2..BP0 set, nothing else.
  EXPECT_NE(ReadFile(File("chip.txt")).find("memory status 2\n1C00\n"), std::string::npos) << ReadFile(File("chip.txt"));
  EXPECT_EQ(Sim("W25Q32", "-p W25Q32 -U lock:r:- -U lock:v:0x001C:m"), 0) << err;
  EXPECT_EQ(out, "0x001C\n");
  // They now cover the whole chip: an erase is refused, naming them.
  const std::string chip = ReadFile(File("chip.txt"));
  EXPECT_EQ(Sim("W25Q32", "-p W25Q32 -e"), 256 + E2ERR_PROBEFAILED);
  EXPECT_EQ(err, "korvane: Unable to probe, bad device or device locked (-25)\n"
                 "  The chip's block protection (BP2 BP1 BP0) covers 0x000000-0x3FFFFF: clear it with Write Lock Bits "
                 "first\n");
  EXPECT_EQ(ReadFile(File("chip.txt")), chip);
}

TEST_F(JobLine, AWrongPartIsRefusedBeforeAnythingIsWritten) {
  EXPECT_EQ(Sim("ATmega8", "-p ATmega16 -e -U all:w:fw.hex"), 233);
  EXPECT_EQ(err,
            "korvane: The chip's signature 0x1E 0x93 0x07 is an ATmega8, not the ATmega16 of -p; nothing was "
            "written\n");
  EXPECT_FALSE(Exists("fw.hex.bak"));
  // The chip is still blank: its program memory reads 0xFF throughout.
  EXPECT_EQ(Sim("ATmega8", "-p ATmega8 -U prog:r:flash.hex"), 0) << err;
  EXPECT_EQ(ReadFile(File("flash.hex")), ":00000001FF\n");

  // A native file names its part; another part's is not taken for -p's.
  ASSERT_EQ(Sim("24C02", "-x SimChipFile=c02.txt --no-backup -p 24C02 -U all:w:small.hex -U all:r:c02.e2p"), 0) << err;
  std::filesystem::remove(File("chip.txt"));
  struct Case { const char* part; const char* name; } cases[] = {{"ATmega8", "ATmega8"}, {"24C256", "24256"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(Sim(c.part, std::string("-p ") + c.part + " -U all:w:c02.e2p"), 254);
    EXPECT_EQ(err, std::string("korvane: c02.e2p holds an image of the 2402, not of the ") + c.name + " of -p\n");
    EXPECT_FALSE(Exists("chip.txt")) << "the chip was touched";
    EXPECT_FALSE(Exists("c02.e2p.bak"));
  }
  EXPECT_EQ(Sim("24C02", "-x SimChipFile=c02.txt -p 24C02 -U all:v:c02.e2p"), 0) << err;
}

TEST_F(JobLine, EveryArgumentIsCheckedBeforeTheChipIsTouched) {
  mkfifo(File("pipe.hex").c_str(), 0600);
  harness::WriteText(File("cut.hex"), ":10000000000102030405060708090A0B0C0D0E0F78\n");
  harness::WriteText(File("badsum.hex"), ":10000000000102030405060708090A0B0C0D0E0F78\n:0400100001020304E0\n:00000001FF\n");
  harness::WriteText(File("empty.bin"), "");
  struct Case {
    const char* args;
    int status;
    const char* err;
  } cases[] = {
      {"-p 24C02 -U all:r:a.hex -U all:w:missing.hex", 253, "korvane: missing.hex: No such file or directory\n"},
      {"-p 24C02 -U all:w:pipe.hex", 253, "korvane: pipe.hex: not a regular file\n"},
      {"-p 24C02 -U all:x:fw.hex", 254,
       "korvane: -U all:x:fw.hex: unknown operation \"x\" (r, w, v)\n  korvane --help lists the options\n"},
      {"-p 24C02 -U flash:r:a.hex", 254,
       "korvane: -U flash:r:a.hex: unknown memory \"flash\" (all, prog, data, fuse, lock, calibration)\n"
       "  korvane --help lists the options\n"},
      {"-p 24C02 -U all:r:a.out", 254,
       "korvane: -U all:r:a.out: the name a.out tells no format; add :i, :s, :r, :e or :c\n"},
      {"-p 24C02 -U all:w:cut.hex", 250,
       "korvane: cut.hex: cannot be loaded: it has no end record and may have been cut short (-6)\n"},
      {"-p 24C02 -U all:w:small.hex:s", 251, "korvane: small.hex reads as Intel HEX, not Motorola S-record\n"},
      {"-p 24C02 -U all:w:badsum.hex", 250,
       "korvane: badsum.hex: cannot be loaded, line 2: bad record or checksum (-6)\n"},
      {"-p 24C02 -U all:w:empty.bin", 251, "korvane: empty.bin: cannot be loaded: the file holds no data\n"},
      {"-p 24C02 -U all:w:fw.hex", 226,
       "korvane: fw.hex: cannot be loaded: 8 bytes lie beyond the memory, from address 0x100\n"},
      {"-p ATmega8 -U fuse:w:0x1FFFFFFFF:m", 254,
       "korvane: -U fuse:w:0x1FFFFFFFF:m: \"0x1FFFFFFFF\" is not a number from 0 to 0xFFFFFFFF\n"
       "  korvane --help lists the options\n"},
      {"-p 24C02 --read-repeat 0 -U all:r:a.hex", 254,
       "korvane: --read-repeat 0: give a whole number from 1 to 100\n  korvane --help lists the options\n"},
      {"-p 24C02 -x SerialNumberVal=5 -U all:w:small.hex", 254,
       "korvane: -x SerialNumberVal: the serial number is reserved in the settings file, not set for one run\n"},
      {"-p 24C -U all:r:a.hex", 254,
       "korvane: no catalogued chip is named or marked \"24C\"; korvane --list-parts lists them\n"},
      {"-n -p 24C02 -x I2CBusSpeed=WARP -U all:r:a.hex", 254,
       "korvane: Bad parameters\n  I2CBusSpeed=WARP is not a bus speed (VERYSLOW, SLOW, NORMAL, FAST or TURBO) (set for "
       "this run, not in the settings file)\n"},
      {"-p 24C02 -U prog:w:small.hex", 254,
       "korvane: -U prog:w:small.hex: the 2402 has no program memory of its own; give all\n"},
      {"-p 24C02 -U calibration:r:a.hex", 254, "korvane: -U calibration:r:a.hex: the 2402 has no calibration byte\n"},
      {"-p 24C02", 254, "korvane: nothing to do: give -U, -e or -D\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string args = std::string(c.args).rfind("-c ", 0) == 0 ? c.args : std::string("-c sim ") + c.args;
    EXPECT_EQ(Korvane("-x SimChip=24C02 " + args), c.status);
    EXPECT_EQ(err, c.err);
    EXPECT_FALSE(Exists("chip.txt")) << "the chip was touched";
    EXPECT_FALSE(Exists("a.hex"));
  }
}

TEST_F(JobLine, WhatTheChipAnswersIsTheExitStatusAndItsMessage) {
  struct Case {
    const char* chip;
    const char* args;
    int status;
    const char* err;
  } cases[] = {
      {"", "-p 24C02 -U all:r:a.hex", 243, "korvane: Missing device (-13)\n"},
      {"24C02", "-p 24C02 -U all:v:small.hex", 211,
       "korvane: Verify Failed\n  First difference at 0x0000: chip 0xFF, image 0x00\n  16 bytes differ\n"},
      // The driver's words on what answered instead.
      {"W25Q128", "-p W25Q32 -U all:r:a.hex", 233,
       "korvane: Bad device, select the correct type (-23)\n"
       "  The chip answers JEDEC id EF4018, that of the W25Q128, not EF4016 of the W25Q32\n"},
      {"", "-p W25Q32 -U all:r:a.hex", 243,
       "korvane: Missing device (-13)\n  No SPI flash answers the JEDEC id command (it reads FFFFFF)\n"},
      {"", "-p W25Q32 -D", 243, "korvane: No SPI flash answers the JEDEC id command (it reads FFFFFF)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::filesystem::remove(File("chip.txt"));
    EXPECT_EQ(Korvane(std::string("-c sim -x SimChip=") + c.chip + " " + c.args), c.status);
    EXPECT_EQ(err, c.err);
    EXPECT_FALSE(Exists("a.hex"));
  }
}

// The USB and kernel-device programmers take -P as their own device setting.
TEST_F(JobLine, EveryProgrammerOfTheBuildRunsAJob) {
  struct Case {
    const char* args;
    const char* err;
  } cases[] = {
      {"-c ch341a -P sim -x SimChip=24C02 -p 24C02", "Read 256 bytes of the 2402 into a.hex (Intel HEX)\n"},
      {"-c ch341a-93xx -P sim -x SimChip=93C46 -p 93C46", "Read 128 bytes of the 9346 into a.hex (Intel HEX)\n"},
      {"-c i2c-dev -P sim -x SimChip=24C02 -p 24C02", "Read 256 bytes of the 2402 into a.hex (Intel HEX)\n"},
      {"-c spidev -P sim -x SimChip=25010 -p 25010", "Read 128 bytes of the 25010 into a.hex (Intel HEX)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::filesystem::remove(File("a.hex"));
    EXPECT_EQ(Korvane(std::string(c.args) + " -U all:r:a.hex"), 0) << err;
    EXPECT_EQ(err, c.err);
    EXPECT_TRUE(Exists("a.hex"));
  }
  EXPECT_EQ(Korvane("-c ch341a -P usb1 -x SimChip=24C02 -p 24C02 -U all:r:a.hex"), 240);
  EXPECT_EQ(err, "korvane: Communication port not available (-16)\n"
                 "  CH341Device=usb1: empty for the first CH341A, or <bus>:<device> as lsusb shows\n");
  ASSERT_EQ(Korvane("--list-programmers"), 0);
  EXPECT_EQ(out.find("not in this build"), std::string::npos) << out;
}

TEST_F(JobLine, VersionNamesTheBackendsOfThisBuild) {
  ASSERT_EQ(Korvane("--version"), 0);
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 2u) << out;
  EXPECT_EQ(lines[0], "korvane " KORVANE_VERSION);
  EXPECT_EQ(lines[1].rfind("port backends: termios ppdev ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(" libftdi gpio-cdev libusb i2c-dev spidev sim"), std::string::npos) << lines[1];
  EXPECT_EQ(err, "");
}

TEST_F(JobLine, DryRunSaysWhatItWouldDoAndTouchesNothing) {
  const std::string settings = ReadFile(File("korvane.ini"));
  EXPECT_EQ(Sim("24C02", "-p 24C02 -n -e -U all:w:small.hex -U all:r:copy.bin:r"), 0) << err;
  EXPECT_EQ(err, "-n: the job checks out; it would erase the 2402, then -U all:w:small.hex, -U all:r:copy.bin:r\n");
  EXPECT_FALSE(Exists("chip.txt"));
  EXPECT_FALSE(Exists("small.hex.bak"));
  EXPECT_FALSE(Exists("copy.bin"));
  EXPECT_EQ(ReadFile(File("korvane.ini")), settings);
}

TEST_F(JobLine, JsonLinesAreObjectsWithProgressAndTheResult) {
  const std::regex progress(R"x(\{"type":"progress","operation":"Reading","percent":(\d+)\})x");
  const std::regex result(R"x(\{"type":"result","code":(-?\d+),"text":"([^"]*)"\})x");
  ASSERT_EQ(Sim("24C02", "--json -p 24C02 -U all:r:copy.hex"), 0) << err;
  EXPECT_EQ(err, "");
  const std::vector<std::string> lines = Lines(out);
  ASSERT_GE(lines.size(), 3u);
  int last = -1;
  std::smatch m;
  for (const std::string& line : lines) {
    if (!std::regex_match(line, m, progress)) continue;
    EXPECT_GE(std::stoi(m[1]), last) << line;
    last = std::stoi(m[1]);
  }
  EXPECT_EQ(last, 100);
  EXPECT_EQ(lines[lines.size() - 2],
            R"x({"type":"step","text":"Read 256 bytes of the 2402 into copy.hex (Intel HEX)"})x");
  ASSERT_TRUE(std::regex_match(lines.back(), m, result)) << lines.back();
  EXPECT_EQ(m[1], "0");
  EXPECT_EQ(m[2], "done");

  // A failure's line carries its code and text.
  EXPECT_EQ(Sim("ATmega8", "--json -p ATmega16 -U all:w:fw.hex"), 233);
  const std::string failure = Lines(out).back();
  ASSERT_TRUE(std::regex_match(failure, m, result)) << out;
  EXPECT_EQ(m[1], "-23");
  EXPECT_EQ(m[2], "Bad device, select the correct type (-23)");
}

// On a terminal stderr carries a progress bar; every other test's exact
// stderr shows there is none when it is not one.
TEST_F(JobLine, ATerminalSeesAProgressBarWithRateAndTimeLeft) {
  if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
  const std::string job = std::string("'" KORVANE_BINARY "' -c sim -x SimChip=24C02 -p 24C02 -U all:r:copy.hex");
  const std::string command = "cd '" + dir.path + "' && KORVANE_SETTINGS='" + File("korvane.ini") +
                              "' script -qec \"" + job + "\" /dev/null >'" + File("tty.txt") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string shown = ReadFile(File("tty.txt"));
  EXPECT_TRUE(std::regex_search(shown, std::regex(R"x(\rReading \[#{30}\] 100%  [0-9.]+ KiB/s  [0-9]+ s left)x")))
      << shown;
  EXPECT_NE(shown.find("Read 256 bytes of the 2402 into copy.hex (Intel HEX)"), std::string::npos) << shown;
}

TEST_F(JobLine, SettingsOfTheRunStayOutOfTheSettingsFile) {
  ASSERT_EQ(Sim("24C02", "-x I2CBusSpeed=FAST -p 24C02 --read-repeat 3 -U all:r:-:i"), 0) << err;
  EXPECT_EQ(err, "Read 256 bytes of the 2402, the same 3 times, into stdout (Intel HEX)\n");
  EXPECT_EQ(out, ":00000001FF\n");
  const std::string settings = ReadFile(File("korvane.ini"));
  EXPECT_EQ(settings.find("SimChip="), std::string::npos) << settings;
  EXPECT_NE(settings.find("I2CBusSpeed=TURBO"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("InterfaceType=SerixAPI"), std::string::npos) << settings;

  // stdin in, then a verify against the same image from its file.
  EXPECT_EQ(Korvane("-c sim -x SimChip=24C02 --no-backup -p 24C02 -U all:w:-:i -U all:v:small.hex", File("small.hex")), 0)
      << err;
  EXPECT_EQ(err, "Wrote stdin to the 2402 and verified it\nVerified the 2402 against small.hex\n");
}

TEST_F(JobLine, SerialNumbersAreReservedInTheSettingsFileOneARun) {
  harness::WriteText(File("korvane.ini"),
                     ReadFile(File("korvane.ini")) +
                         "SerialNumberVal=0x1234\nSerialNumberAddr=0x20\nSerialNumberSize=2\nSerialNumberFormat=BIGENDIAN\n");
  for (const char* stamped : {"0x1234", "0x1235"}) {
    SCOPED_TRACE(stamped);
    ASSERT_EQ(Sim("24C02", "--serial --no-backup -p 24C02 -U all:w:small.hex"), 0) << err;
    EXPECT_EQ(Lines(err).front(), std::string("Stamped serial number ") + stamped + " at 0x0020");
    ASSERT_EQ(Sim("24C02", "-p 24C02 -U all:r:-:r"), 0) << err;
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(static_cast<uint8_t>(out[0x20]) << 8 | static_cast<uint8_t>(out[0x21]), std::stoi(stamped, nullptr, 16));
  }
  EXPECT_NE(ReadFile(File("korvane.ini")).find("SerialNumberVal=0x1236"), std::string::npos);
  // Without a write there is no image to stamp.
  EXPECT_EQ(Sim("24C02", "--serial -p 24C02 -U all:r:a.hex"), 254);

  // A number that does not fit the part is found by the check, -n too,
  // before the chip is read for its backup.
  std::string settings = ReadFile(File("korvane.ini"));
  settings.replace(settings.find("SerialNumberAddr=0x20"), 21, "SerialNumberAddr=0xFF");
  harness::WriteText(File("korvane.ini"), settings);
  const std::string chip = ReadFile(File("chip.txt"));
  for (const char* dryRun : {"-n ", ""}) {
    SCOPED_TRACE(dryRun);
    EXPECT_EQ(Sim("24C02", std::string(dryRun) + "--serial -p 24C02 -U all:w:small.hex"), 254);
    EXPECT_EQ(err, "korvane: Serial number not stamped: SerialNumberAddr=0xFF with 2 bytes does not fit the "
                   "256-byte image\n");
    EXPECT_FALSE(Exists("small.hex.bak"));
  }
  EXPECT_EQ(ReadFile(File("chip.txt")), chip);
}

// --flash-contents says what the chip holds: a write then reads nothing of
// the chip but the sectors it writes; a file that cannot be the chip's
// image is refused before anything is touched.
TEST_F(JobLine, FlashContentsSpareTheWriteItsReadAndAreCheckedFirst) {
  const size_t size = 4 << 20;
  const std::vector<uint8_t> chip = harness::RandomBytes(size, 21);
  {
    SimChipFile file(File("chip.txt"));
    file.Put("W25Q32", "data", chip);
    ASSERT_EQ(file.Save(), 0);
  }
  std::vector<uint8_t> image = chip;
  image[3 * 4096 + 1] ^= 0xFF;
  image[1000 * 4096 + 2] ^= 0x01;
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(File(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  };
  write("image.bin", image);
  write("ref.bin", chip);
  write("short.bin", std::vector<uint8_t>(size - 1, 0xFF));
  std::filesystem::create_directory(File("folder"));

  const struct {
    const char* args;
    int status;
    const char* err;
  } refused[] = {
      {"-p W25Q32 --flash-contents short.bin -U all:w:image.bin:r", 256 + E2ERR_BADFILEFORMAT,
       "korvane: --flash-contents short.bin: holds 4194303 bytes; the chip's image is 4194304 bytes (a raw file of "
       "the whole chip)\n"},
      // The size of an Auto part is known once the chip answered.
      {"-p auto --flash-contents short.bin -U all:w:image.bin:r", 256 + E2ERR_BADFILEFORMAT,
       "-p auto: took the W25Q32 (JEDEC id EF4016)\n"
       "korvane: --flash-contents short.bin: holds 4194303 bytes; the chip's image is 4194304 bytes (a raw file of "
       "the whole chip)\n"},
      {"-p W25Q32 --flash-contents folder -U all:w:image.bin:r", 256 + E2ERR_FILENOTFOUND,
       "korvane: --flash-contents folder: not a regular file\n"},
      {"-p 24C256 --flash-contents ref.bin -U all:w:fw.hex", 256 + E2ERR_BADPARAM,
       "korvane: --flash-contents ref.bin: the 24256 is no SPI flash\n"},
      {"-p W25Q32 --flash-contents ref.bin -U all:r:back.bin", 256 + E2ERR_BADPARAM,
       "korvane: --flash-contents ref.bin: it tells a write what the chip holds; give -U all:w:FILE\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Sim("W25Q32", c.args), c.status);
    EXPECT_EQ(err, c.err);
  }
  EXPECT_FALSE(Exists("image.bin.bak"));

  EXPECT_EQ(Sim("W25Q32", "-p W25Q32 --flash-contents ref.bin -V -U all:w:image.bin:r"), 0) << err;
  EXPECT_EQ(err,
            "Wrote image.bin to the W25Q32; wrote 2 of 1024 sectors; the others were taken to hold what ref.bin "
            "holds\n");
  EXPECT_FALSE(Exists("image.bin.bak")) << "no read for a backup";
  SimChipFile file(File("chip.txt"));
  ASSERT_EQ(file.Load(), 0);
  std::vector<uint8_t> back;
  file.Get("W25Q32", "data", back);
  EXPECT_EQ(back, image);
}

}  // namespace jobline
