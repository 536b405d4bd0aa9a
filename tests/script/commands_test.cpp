// Script commands run by the real program against the simulated programmer:
// each case a short job with the exit status and the messages it must end
// with, and what it must (or must not) leave behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "clirun.h"

namespace cli {
namespace commands_test {

std::string AvrSettings() {
  return std::string(kQuietSettings) +
         "InterfaceType=AvrISP-API\nLPT1Device=sim\nSimChip=ATmega8\nSimChipFile=chip.txt\nPowerUpDelay=1\n"
         "SPIBusSpeed=TURBO\nSPIResetPulse=1\nSPIDelayAfterReset=1\nAVRDelayAfterReset=1\n"
         "AVRByteWriteDelay=1\nAVREraseDelay=1\nATMegaPageWriteDelay=1\n";
}

// Exit status of a failure code, as the shell sees it.
constexpr int Status(int code) { return code & 0xFF; }

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

struct Case {
  const char* name;
  std::string settings;
  std::string script;
  int status;
  std::string err;                   // all the program wrote to stderr
  std::vector<std::string> made;     // files the run leaves
  std::vector<std::string> notMade;  // files it must not leave (or must remove)
  std::string fileName;              // a file whose start is checked
  std::string fileStart;
  std::string settingsHas;           // a line the settings file holds afterwards
  std::string settingsLacks;
  std::string args = "-s job.e2s";
  std::string chipHas;               // a part of the simulated chip's file
};

class ScriptCommands : public KorvaneRun {
 protected:
  void Prepare() {
    for (const char* f : {"old", "image.bin", "old image.bin"}) Write(f, "x");
    std::filesystem::remove(File("chip.txt"));
    std::filesystem::remove(File("PWNED"));
  }
};

TEST_F(ScriptCommands, EachJobEndsWithItsStatusAndMessages) {
  ASSERT_EQ(mkfifo(File("fifo.hex").c_str(), 0600), 0);
  std::filesystem::create_directory(File("folder.hex"));
  Write("in.bin", Bytes({0xDE, 0xAD, 0xBE, 0xEF}));
  Write("toolong.e2s", "CALL echo " + std::string(70000, 'x') + "\n");

  const std::string avr = AvrSettings();
  const std::string i2c = SimSettings("24C02");
  const std::string quiet = kQuietSettings;
  const std::string mega = "SELECTDEVICE ATmega8\n";
  const std::string bad = "Script error at line ";
  const int script = Status(-50);
  const std::string longComment = "#" + std::string(510, 'x') + " CALL touch PWNED\n";

  const Case cases[] = {
      // Numbers: whole, in range, never stored when bad.
      {"calibration address past the image", avr, mega + "READ-CALIBRATION 0x7FFFFFFF\n", script,
       bad + "2: Bad argument '0x7FFFFFFF'\n", {}, {}, "", "", "", "OscCalibrationAddr"},
      {"fill end beyond 64 bits", avr, mega + "FILLBUFFER 0x5A 0 99999999999999999999\n", script,
       bad + "2: Bad argument '99999999999999999999'\n"},
      {"fill value that is a word", quiet, "FILLBUFFER abc 0 15\n", script, bad + "1: Bad argument 'abc'\n"},
      {"fill value with an exponent", quiet, "FILLBUFFER 1e3 0 15\n", script, bad + "1: Bad argument '1e3'\n"},
      {"fill value over a byte", quiet, "FILLBUFFER 0x100 0 15\n", script, bad + "1: Bad argument '0x100'\n"},
      {"fill start past the image", quiet, "FILLBUFFER 0 135168 135200\n", script,
       bad + "1: Bad argument '135168'\n"},
      {"relocation with an exponent", quiet, "LOAD-ALL in.bin 1e3\n", script, bad + "1: Bad argument '1e3'\n"},
      {"relocation that is a word", quiet, "LOAD-ALL in.bin abc\n", script, bad + "1: Bad argument 'abc'\n"},
      {"delay past 32 bits", quiet, "DELAY 4294967296\n", script, bad + "1: Bad argument '4294967296'\n"},
      {"negative delay", quiet, "DELAY -1\n", script, bad + "1: Bad argument '-1'\n"},
      {"fuse value past 32 bits, chip untouched", avr,
       mega + "READ-ALL\nSAVE-ALL read.bin bin\nWRITE-FUSE 0x100000000\n", script,
       bad + "4: Bad argument '0x100000000'\n", {}, {"read.bin", "chip.txt"}},
      {"lock value that is no number", avr, mega + "WRITE-LOCK 3x\n", script, bad + "2: Bad argument '3x'\n"},
      {"calibration byte number over 255", avr, mega + "READ-CALIBRATION 0x10 PROG 256\n", script,
       bad + "2: Bad argument '256'\n"},

      // Files that are not regular files.
      {"load of a FIFO", quiet, "LOAD-ALL fifo.hex\n", script, bad + "1: Not a regular file 'fifo.hex'\n"},
      {"load of a folder", quiet, "LOAD-DATA folder.hex\n", script, bad + "1: Not a regular file 'folder.hex'\n"},
      {"script that is a device", quiet, "", Status(-3),
       "korvane: cannot read the script file /dev/zero: not a regular file\n", {}, {}, "", "", "", "",
       "-s /dev/zero"},
      {"script that is a folder", quiet, "", Status(-3),
       "korvane: cannot read the script file folder.hex: not a regular file\n", {}, {}, "", "", "", "",
       "-s folder.hex"},
      {"script that is a FIFO", quiet, "", Status(-3),
       "korvane: cannot read the script file fifo.hex: not a regular file\n", {}, {}, "", "", "", "",
       "-s fifo.hex"},

      // A byte order mark is no part of the first command.
      {"first line after a byte order mark", quiet, "\xEF\xBB\xBF" "FILLBUFFER 0x11 0 3\nSAVE-ALL out.bin bin\n", 0, "",
       {}, {}, "out.bin", Bytes({0x11, 0x11, 0x11, 0x11, 0xFF})},

      // Long lines are one line.
      {"long comment with a command in its tail", quiet, longComment + "FILLBUFFER 0 0 15\n", 0, "", {},
       {"PWNED"}},
      {"line too long to hold", quiet, "", script, bad + "1: Line too long\n", {}, {}, "", "", "", "",
       "-s toolong.e2s"},

      // CALL: the line as written, and its exit status.
      {"call keeps quoted blanks", quiet, "CALL rm \"old image.bin\"\n", 0, "", {"old", "image.bin"},
       {"old image.bin"}},
      {"call exit status", quiet, "CALL sh -c \"exit 3\"\n", 3, "Program Failed (3)\n"},
      {"call passes every word", quiet,
       "CALL test $(echo 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 "
       "31 32 33 34 35 | wc -w) -eq 35 && touch all-words\n",
       0, "", {"all-words"}},

      // The check pass and files the script makes.
      {"load of a file an earlier call makes", quiet,
       "CALL cp in.bin gen.bin\nLOAD-ALL gen.bin\nSAVE-ALL out.bin bin\n", 0, "", {"out.bin"}},
      {"load of a file an earlier save makes", quiet,
       "FILLBUFFER 0x11 0 3\nSAVE-ALL gen.e2p\nCLEARBUFFER\nLOAD-ALL gen.e2p\nSAVE-ALL out.bin bin\n", 0, "", {},
       {}, "out.bin", Bytes({0x11, 0x11, 0x11, 0x11, 0xFF})},
      {"typo stops the job before the call", quiet, "CALL touch made.bin\nLOAD-ALL mdae.bin\n", script,
       bad + "2: File not found 'mdae.bin'\n", {}, {"made.bin"}},

      // Dialogs without a display.
      {"save as", quiet, "FILLBUFFER 0 0 15\nSAVE-ALL --\n", script,
       bad + "2: No display for the dialog of 'SAVE-ALL --'\n"},
      {"save without a name", quiet, "FILLBUFFER 0 0 15\nSAVE-ALL\n", script,
       bad + "2: No display for the dialog of 'SAVE-ALL'\n"},
      {"save to an empty name", quiet, "FILLBUFFER 0 0 15\nSAVE-ALL \"\" bin\n", script,
       bad + "2: No display for the dialog of 'SAVE-ALL'\n"},
      {"load without a file", quiet, "LOAD-ALL\n", script, bad + "1: No display for the dialog of 'LOAD-ALL'\n"},
      {"security bits dialog", avr, mega + "EDIT-SECURITY\n", script,
       bad + "2: No display for the dialog of 'EDIT-SECURITY'\n"},
      {"fill dialog", quiet, "FILLBUFFER\n", script, bad + "1: No display for the dialog of 'FILLBUFFER'\n"},

      // Every catalogue type by a name that survives in the settings.
      {"8-bit Microwire by its organisation", quiet, "SELECTDEVICE 9346x8\n", 0, "", {}, {}, "", "",
       "DeviceType=9346x8\n"},
      {"the bare name keeps meaning 16 bits", quiet, "SELECTDEVICE 9346\n", 0, "", {}, {}, "", "",
       "DeviceType=9346\n"},

      // The device commands on the simulated chips.
      {"fuse and lock written, read back", avr, mega + "WRITE-FUSE 0x1234\nREAD-FUSE\nWRITE-LOCK 0x3\nREAD-LOCK\n",
       0, "", {}, {}, "", "", "", "", "-s job.e2s", "memory fuses 3\nCBCDFF\nend\nmemory lock 1\nFC\n"},
      {"calibration byte into the image", avr,
       mega + "READ-ALL\nREAD-CALIBRATION 0x10 PROG 1\nSAVE-PROG cal.bin bin\n", 0, "", {}, {}, "cal.bin",
       std::string(16, '\xFF') + Bytes({0xA3, 0xFF}), "OscCalibrationAddr=0x10\n"},
      {"erase after a write", avr,
       mega + "FILLBUFFER 0x11 0 15\nWRITE-PROG\nERASE-ALL\nREAD-ALL\nSAVE-PROG erased.bin bin\n", 0, "", {}, {},
       "erased.bin", std::string(16, '\xFF')},
      {"verify of what was written", avr, mega + "FILLBUFFER 0x11 0 15\nWRITE-ALL\nREAD-ALL\nVERIFY-ALL\n"
       "VERIFY-PROG\nVERIFY-DATA\n", 0, ""},
      {"verify of a changed image", avr, mega + "READ-ALL\nFILLBUFFER 0x22 0 1\nVERIFY-PROG\nSAVE-ALL no.bin bin\n",
       Status(-45), "Verify Failed\nFirst difference at 0x0000: chip 0xFF, image 0x22\n2 bytes differ\nProgram Failed (-45)\n",
       {}, {"no.bin"}},
      {"data memory loaded and saved", avr, mega + "READ-ALL\nLOAD-DATA in.bin\nSAVE-DATA data.bin bin\n", 0, "",
       {}, {}, "data.bin", Bytes({0xDE, 0xAD, 0xBE, 0xEF, 0xFF})},
      {"byte swap", i2c, "SELECTDEVICE 2402\nFILLBUFFER 0x11 0 2\nBYTESWAP\nSAVE-ALL swapped.bin bin\n", 0, "", {},
       {}, "swapped.bin", Bytes({0x11, 0x11, 0xFF, 0x11, 0xFF})},
      {"byte swap of an empty image", i2c, "SELECTDEVICE 2402\nBYTESWAP\n", Status(-39),
       "Buffer empty\nProgram Failed (-39)\n"},
      {"reset", avr, mega + "RESET\n", 0, ""},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare();
    Write("korvane.ini", c.settings);
    Write("job.e2s", c.script);
    EXPECT_EQ(Korvane(c.args), c.status);
    EXPECT_EQ(err, c.err);
    for (const std::string& f : c.made) EXPECT_TRUE(Exists(f)) << f;
    for (const std::string& f : c.notMade) EXPECT_FALSE(Exists(f)) << f;
    if (!c.fileName.empty()) EXPECT_EQ(ReadFile(File(c.fileName)).substr(0, c.fileStart.size()), c.fileStart);
    if (!c.settingsHas.empty()) EXPECT_NE(Settings().find(c.settingsHas), std::string::npos) << Settings();
    if (!c.settingsLacks.empty()) EXPECT_EQ(Settings().find(c.settingsLacks), std::string::npos) << Settings();
    if (!c.chipHas.empty()) EXPECT_NE(ReadFile(File("chip.txt")).find(c.chipHas), std::string::npos);
  }
}

}  // namespace cli

}  // namespace commands_test
