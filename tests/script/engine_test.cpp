// The script engine in a headless window: tokenizer, line counting, the
// check pass, argument rules and the final notices.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/errors.h"
#include "operations/script.h"
#include "tests/operations/fixture.h"

namespace ops {
namespace engine_test {

using Strings = std::vector<std::string>;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Tokenizer, SplitsWordsAndQuotedText) {
  struct Case {
    const char* line;
    Strings tokens;
  };
  const Case cases[] = {
      {"READ-ALL\n", {"READ-ALL"}},
      {"  \tSELECTDEVICE \"24XX Auto\"\n", {"SELECTDEVICE", "24XX Auto"}},
      {"SELECTDEVICE 24XX Auto\n", {"SELECTDEVICE", "24XX", "Auto"}},
      {"PAUSE \"Line1\\nLine2\"\n", {"PAUSE", "Line1\n Line2"}},
      // Without a closing quote the token runs to the end, line feed included.
      {"PAUSE \"open end\n", {"PAUSE", "open end\n"}},
      {"A\tB  C", {"A", "B", "C"}},
      {"X \"\" Y\n", {"X", "", "Y"}},
      {"   \n", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TokenizeScriptLine(c.line), c.tokens) << c.line;

  std::string many;
  for (int i = 0; i < 40; ++i) many += "w" + std::to_string(i) + " ";
  Strings tokens = TokenizeScriptLine(many);
  ASSERT_EQ(tokens.size(), 32u);
  EXPECT_EQ(tokens.back(), "w31");
}

class Script : public WindowFixture {
 protected:
  // Runs the text as the window's script (no check pass).
  int Run(const std::string& text, bool check = false) {
    WriteText(dir.File("job.e2s"), text);
    app->SetScriptFile(dir.File("job.e2s"));
    gui.ClearTexts();
    return window->RunScript(check);
  }
};

TEST_F(Script, ErrorsNameThePhysicalLineAndLoadAndRunExecutesNothing) {
  WriteText(dir.File("bad.e2s"),
            "# production job\n"
            "\n"
            "SELECTDEVICE 2402\n"
            "FILLBUFFER 0 0 15\n"
            "FILBUFFER 0 16 31\n");
  app->SetLastScript(dir.File("earlier.e2s"));
  face->menuLabel[kMenuRunScript] = "&Run earlier";
  gui.QueueFile(dir.File("bad.e2s"));
  EXPECT_EQ(window->LoadAndRunScript(), E2ERR_SCRIPT);
  EXPECT_EQ(Notices(), Strings{"Script error at line 5: Bad command 'FILBUFFER'"});
  // The check pass stopped it: nothing selected, nothing filled, Run unchanged.
  EXPECT_NE(Doc().GetDeviceType(), 0x010001);
  EXPECT_FALSE(Doc().IsBufferValid());
  EXPECT_EQ(app->GetLastScript(), dir.File("earlier.e2s"));
  EXPECT_EQ(face->menuLabel[kMenuRunScript], "&Run earlier");
}

TEST_F(Script, LoadAndRunRemembersTheScriptAndRunsIt) {
  WriteText(dir.File("ok.e2s"), "SELECTDEVICE 2402\r\nFILLBUFFER 0 16 31\r\n");
  gui.QueueFile(dir.File("ok.e2s"));
  EXPECT_EQ(window->LoadAndRunScript(), 0);
  EXPECT_EQ(Doc().GetDeviceType(), 0x010001);
  EXPECT_EQ(Doc().GetBufPtr()[16], 0x00);
  EXPECT_EQ(app->GetLastScript(), dir.File("ok.e2s"));
  EXPECT_EQ(face->menuLabel[kMenuRunScript], "&Run " + dir.File("ok.e2s"));
  EXPECT_TRUE(face->MenuEnabled(kMenuRunScript));
  // From the menu the window is interactive again for the final notice.
  EXPECT_EQ(Notices(), Strings{"Program succesful"});
  EXPECT_EQ(window->GetMessageLevel(), kLevelInteractive);
  // A cancelled dialog is a user abort.
  EXPECT_EQ(window->LoadAndRunScript(), E2ERR_USERABORT);
}

TEST_F(Script, SelectDeviceTakesExactlyOneName) {
  struct Case {
    const char* line;
    int result;
    int32_t type;
    const char* notice;
  };
  const Case cases[] = {
      {"SELECTDEVICE \"24XX Auto\"", 0, 0x010000, nullptr},
      {"selectdevice at90s8515", 0, 0x030005, nullptr},
      {"SELECTDEVICE ATtiny28", 0, 0x030082, nullptr},
      {"SELECTDEVICE 24XX Auto", E2ERR_SCRIPT, -1, "Script error at line 1: Bad argument '24XX'"},
      {"SELECTDEVICE 24C99", E2ERR_SCRIPT, -1, "Script error at line 1: Bad argument '24C99'"},
      {"SELECTDEVICE", E2ERR_SCRIPT, -1, "Script error at line 1: Argument missing"},
  };
  for (const Case& c : cases) {
    window->SelectDeviceType(0x020080);
    EXPECT_EQ(Run(c.line), c.result) << c.line;
    if (c.type >= 0) EXPECT_EQ(Doc().GetDeviceType(), c.type) << c.line;
    if (c.notice) EXPECT_EQ(Notices(), (Strings{c.notice, "Script error"})) << c.line;
  }
}

TEST_F(Script, FillBufferArgumentRules) {
  struct Case {
    const char* line;
    int result;
    const char* notice;
  };
  const Case cases[] = {
      {"FILLBUFFER 0xFF 0 0", E2ERR_SCRIPT, "Script error at line 1: Bad argument '0'"},
      {"FILLBUFFER 0 0x20 0x10", E2ERR_SCRIPT, "Script error at line 1: Bad argument '0x20'"},
      {"FILLBUFFER 0 -1 10", E2ERR_SCRIPT, "Script error at line 1: Bad argument '-1'"},
      {"FILLBUFFER 0 16", E2ERR_SCRIPT, "Script error at line 1: Argument missing"},
      {"FILLBUFFER 0", E2ERR_SCRIPT, "Script error at line 1: Argument missing"},
  };
  window->SelectDeviceType(0x010001);
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line), c.result) << c.line;
    EXPECT_EQ(Notices(), (Strings{c.notice, "Script error"})) << c.line;
  }
  EXPECT_FALSE(Doc().IsBufferValid());

  EXPECT_EQ(Run("FILLBUFFER 0 16 31\n"), 0);
  const uint8_t* b = Doc().GetBufPtr();
  EXPECT_EQ(b[15], 0xFF);
  EXPECT_EQ(b[16], 0x00);
  EXPECT_EQ(b[31], 0x00);
  EXPECT_EQ(b[32], 0xFF);
  EXPECT_FALSE(Doc().IsModified());
  // An end past the buffer is cut at its end.
  EXPECT_EQ(Run("FILLBUFFER 0x55 135000 999999999\n"), 0);
  EXPECT_EQ(b[kImageBufferSize - 1], 0x55);
}

TEST_F(Script, SaveFormatWordIsCheckedAndLoadNeedsAnExistingFile) {
  window->SelectDeviceType(0x010001);
  EXPECT_EQ(Run("SAVE-ALL out.bin intel_hex\n"), E2ERR_SCRIPT);
  EXPECT_EQ(Notices(), (Strings{"Script error at line 1: Bad argument 'intel_hex'", "Script error"}));
  const std::string missing = dir.File("none.hex");
  EXPECT_EQ(Run("LOAD-ALL " + missing + "\n"), E2ERR_SCRIPT);
  EXPECT_EQ(Notices(), (Strings{"Script error at line 1: File not found '" + missing + "'", "Script error"}));
  // Checking selects no format: a later line's format word must not change
  // what an earlier save writes.
  const int before = Doc().GetFileFormat();
  EXPECT_EQ(Run("SAVE-PROG x.hex MOT-SREC\n", true), 0);
  EXPECT_EQ(Doc().GetFileFormat(), before);
}

TEST_F(Script, CommandsThatAskThroughADialogNeedADisplay) {
  window->SelectDeviceType(0x010001);
  struct Case {
    const char* line;
    const char* shown;  // the command as the notice names it
  };
  const Case cases[] = {
      {"SAVE-ALL --", "SAVE-ALL --"}, {"SAVE-PROG", "SAVE-PROG"}, {"LOAD-DATA", "LOAD-DATA"},
      {"EDIT-SECURITY", "EDIT-SECURITY"}, {"FILLBUFFER", "FILLBUFFER"},
  };
  for (const Case& c : cases) {
    // Refused by the check pass, before any line has run.
    EXPECT_EQ(Run(std::string("FILLBUFFER 0 0 15\n") + c.line + "\n", true), E2ERR_SCRIPT) << c.line;
    EXPECT_EQ(Notices(), (Strings{std::string("Script error at line 2: No display for the dialog of '") +
                                  c.shown + "'"}));
  }
  EXPECT_TRUE(gui.fileRequests.empty());
  // A bare save after a named one saves to that file: no dialog needed.
  const std::string out = dir.File("named.bin");
  EXPECT_EQ(Run("FILLBUFFER 0 0 15\nSAVE-ALL " + out + " bin\nFILLBUFFER 0x11 0 15\nSAVE-ALL\n", true), 0);
  EXPECT_EQ(Run("FILLBUFFER 0 0 15\nSAVE-ALL " + out + " bin\nFILLBUFFER 0x11 0 15\nSAVE-ALL\n"), 0);
  EXPECT_EQ(ReadText(out), std::string(16, '\x11') + std::string(240, '\xFF'));

  // With a display the same commands ask.
  gui.PretendDisplay(true);
  gui.QueueFile(out);
  EXPECT_EQ(Run("LOAD-ALL\n"), 0);
  ASSERT_EQ(gui.fileRequests.size(), 1u);
  EXPECT_EQ(Doc().GetBufPtr()[0], 0x11);
}

TEST_F(Script, CheckPassLetsAFileTheScriptMakesBeLoaded) {
  window->SelectDeviceType(0x010001);
  WriteText(dir.File("in.bin"), std::string(256, '\x42'));
  const std::string d = dir.path + "/";
  struct Case {
    std::string script;
    int result;
  };
  const Case cases[] = {
      {"FILLBUFFER 0 0 15\nSAVE-ALL " + d + "saved.bin bin\nLOAD-ALL " + d + "./saved.bin\n", 0},
      {"CALL cp " + d + "in.bin " + d + "copied.bin\nLOAD-ALL " + d + "copied.bin\n", 0},
      // Named by its file name only, the CALL working in the folder.
      {"CALL cd " + d + " && cp in.bin made.bin\nLOAD-ALL " + d + "made.bin\n", 0},
      // A typo still stops the job before it starts.
      {"CALL cp " + d + "in.bin " + d + "copied2.bin\nLOAD-ALL " + d + "copid2.bin\n", E2ERR_SCRIPT},
      // A load before the line that makes the file.
      {"LOAD-ALL " + d + "later.bin\nSAVE-ALL " + d + "later.bin bin\n", E2ERR_SCRIPT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.script, true), c.result) << c.script;
    if (c.result == 0) EXPECT_EQ(Run(c.script), 0) << c.script;
  }
  EXPECT_FALSE(std::filesystem::exists(d + "copied2.bin"));
  EXPECT_EQ(Doc().GetBufPtr()[0], 0x42);
  // The run itself still needs the file to be there when it is loaded.
  EXPECT_EQ(Run("CALL true " + d + "ghost.bin\nLOAD-ALL " + d + "ghost.bin\n"), E2ERR_SCRIPT);
  EXPECT_EQ(Notices(), (Strings{"Script error at line 2: File not found '" + d + "ghost.bin'", "Script error"}));
}

TEST_F(Script, PauseAnsweredNoIsAUserAbort) {
  window->SelectDeviceType(0x010001);
  gui.QueueYesNo(YesNoReply::No);
  EXPECT_EQ(Run("PAUSE \"Insert the chip\\nthen press Yes\"\nFILLBUFFER 0 0 15\n"), E2ERR_USERABORT);
  EXPECT_EQ(gui.TextsOf("yesno"), Strings{"Insert the chip\n then press Yes"});
  EXPECT_EQ(Notices(), Strings{"User abort"});
  EXPECT_FALSE(Doc().IsBufferValid());
  gui.QueueYesNo(YesNoReply::Yes);
  EXPECT_EQ(Run("PAUSE\n"), 0);
  EXPECT_EQ(gui.TextsOf("yesno"), Strings{"Do you want to continue?"});
  // An unquoted message is asked whole, not cut at its first word.
  gui.QueueYesNo(YesNoReply::Yes);
  EXPECT_EQ(Run("PAUSE Insert the next chip\n"), 0);
  EXPECT_EQ(gui.TextsOf("yesno"), Strings{"Insert the next chip"});
}

TEST_F(Script, CallResultIsTheExitCode) {
  EXPECT_EQ(Run("CALL sh -c \"exit 3\"\nCLEARBUFFER\n"), 3);
  EXPECT_EQ(Notices(), Strings{"Program Failed (3)"});
  EXPECT_FALSE(Doc().IsBufferValid());
  // The rest of the line reaches the shell as written: quotes, blanks and
  // every word past the 32nd.
  const std::string flag = dir.File("called file");
  EXPECT_EQ(Run("CALL   touch '" + flag + "'\r\n"), 0);
  EXPECT_TRUE(std::filesystem::exists(flag));
  std::string words;
  for (int i = 1; i <= 40; ++i) words += " w" + std::to_string(i);
  const std::string echoed = dir.File("words.txt");
  EXPECT_EQ(Run("CALL echo" + words + " >'" + echoed + "'\n"), 0);
  EXPECT_EQ(ReadText(echoed), words.substr(1) + "\n");
  EXPECT_EQ(Run("CALL no-such-program-korvane\n"), E2ERR_SCRIPT);
  EXPECT_EQ(Notices(),
            (Strings{"Script error at line 1: File not found 'no-such-program-korvane'", "Script error"}));
  EXPECT_EQ(Run("CALL\n"), E2ERR_SCRIPT);
}

TEST_F(Script, SerialNumberArgumentsAreStoredThenStamped) {
  window->SelectDeviceType(0x030005);  // AT90S8515, data memory from 8192
  Doc().FillBuffer(0, 0xFF, -1);
  EXPECT_EQ(Run("SERIALNUMBER 0x010203 8 3 DATA LITTLEENDIAN NO\n"), 0);
  const uint8_t* b = Doc().GetBufPtr() + 8192 + 8;
  EXPECT_EQ(b[0], 0x03);
  EXPECT_EQ(b[1], 0x02);
  EXPECT_EQ(b[2], 0x01);
  int address = 0, size = 0;
  bool data = false;
  app->GetSerialNumAddress(address, size, data);
  EXPECT_EQ(address, 8);
  EXPECT_EQ(size, 3);
  EXPECT_TRUE(data);
  EXPECT_EQ(app->GetSerialNumberFormat(), 0);
  EXPECT_FALSE(app->GetSerialNumAutoIncrement());
  EXPECT_EQ(app->GetSerialNumberVal(), 0x010203u);
  // Words other than the exact ones keep the default meaning.
  EXPECT_EQ(Run("SERIALNUMBER 7 0 1 data littleendian no\n"), 0);
  app->GetSerialNumAddress(address, size, data);
  EXPECT_TRUE(data);  // "data" keeps the stored type
  EXPECT_EQ(app->GetSerialNumberFormat(), 1);
  EXPECT_TRUE(app->GetSerialNumAutoIncrement());
  EXPECT_EQ(app->GetSerialNumberVal(), 8u);
}

TEST_F(Script, MissingScriptAndLongLines) {
  app->SetScriptFile("");
  EXPECT_EQ(window->RunScript(false), E2ERR_BADPARAM);
  app->SetScriptFile(dir.File("absent.e2s"));
  EXPECT_EQ(window->RunScript(false), E2ERR_FILENOTFOUND);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(window->GetMessageLevel(), kLevelInteractive);
  // A long line is one line: its tail is never a command of its own.
  // (An extra word, refused as such, not run as a command.)
  EXPECT_EQ(Run("CLEARBUFFER" + std::string(520, ' ') + "BOGUS\n"), E2ERR_SCRIPT);
  EXPECT_EQ(Notices(), (Strings{"Script error at line 1: Bad argument 'BOGUS'", "Script error"}));
  EXPECT_EQ(Run("CLEARBUFFER\n#" + std::string(510, 'x') + " BOGUS\n"), 0);
  // One too long to hold is refused as a whole, naming its line.
  EXPECT_EQ(Run("CLEARBUFFER\nCALL echo " + std::string(kScriptLineChars, 'x') + "\n"), E2ERR_SCRIPT);
  EXPECT_EQ(Notices(), (Strings{"Script error at line 2: Line too long", "Script error"}));
  // Binary junk is a script error, not a crash.
  EXPECT_EQ(Run(std::string("\x01\x02\xff\0zz\n", 7)), E2ERR_SCRIPT);
}

TEST_F(Script, CommandLineModeStaysQuietOnSuccess) {
  app->SetScriptMode(true);
  EXPECT_EQ(Run("CLEARBUFFER\nDELAY 1\n"), 0);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(Run("DELAY\n"), E2ERR_SCRIPT);
  EXPECT_EQ(Notices(), Strings{"Script error at line 1: Argument missing"});
  app->SetScriptMode(false);
}

// Every command refuses a word beyond its arguments, and reads every number
// by one rule: "0x" hexadecimal, a leading 0 octal, decimal otherwise.
TEST_F(Script, ExtraWordsAndNumbersFollowOneRule) {
  struct Case {
    const char* line;
    int result;
    const char* notice;  // the script error, when the line is refused
  };
  const Case cases[] = {
      {"FILLBUFFER 0 16 31 junk", E2ERR_SCRIPT, "Script error at line 1: Bad argument 'junk'"},
      {"DELAY 1 junk", E2ERR_SCRIPT, "Script error at line 1: Bad argument 'junk'"},
      {"ERASE-ALL junk", E2ERR_SCRIPT, "Script error at line 1: Bad argument 'junk'"},
      {"READ-ALL now", E2ERR_SCRIPT, "Script error at line 1: Bad argument 'now'"},
      {"WRITE-FUSE 0xE1 0xD9", E2ERR_SCRIPT, "Script error at line 1: Bad argument '0xD9'"},
      {"READ-CALIBRATION 0 DATA 1 junk", E2ERR_SCRIPT, "Script error at line 1: Bad argument 'junk'"},
      {"SERIALNUMBER 1 0 2 DATA LITTLEENDIAN NO junk", E2ERR_SCRIPT, "Script error at line 1: Bad argument 'junk'"},
      {"SAVE-ALL out.bin bin junk", E2ERR_SCRIPT, "Script error at line 1: Bad argument 'junk'"},
      // An unknown command stays an unknown command, whatever follows it.
      {"READ-EVERYTHING now", E2ERR_SCRIPT, "Script error at line 1: Bad command 'READ-EVERYTHING'"},
      // 08 is no octal number, in DELAY as in FILLBUFFER.
      {"DELAY 08", E2ERR_SCRIPT, "Script error at line 1: Bad argument '08'"},
      {"FILLBUFFER 0 08 16", E2ERR_SCRIPT, "Script error at line 1: Bad argument '08'"},
      {"DELAY 010", 0, nullptr},
      {"DELAY 0x10", 0, nullptr},
      {"FILLBUFFER 0 010 017", 0, nullptr},
  };
  window->SelectDeviceType(0x010001);
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line, true), c.result) << c.line;
    if (c.notice) EXPECT_EQ(Notices(), Strings{c.notice}) << c.line;
  }
  // 010 and 017 are octal: bytes 8 to 15.
  ASSERT_EQ(Run("FILLBUFFER 0 010 017\n"), 0);
  const uint8_t* b = Doc().GetBufPtr();
  EXPECT_EQ(b[7], 0xFF);
  EXPECT_EQ(b[8], 0x00);
  EXPECT_EQ(b[15], 0x00);
  EXPECT_EQ(b[16], 0xFF);
}

// The longest line is the same line whether it ends in LF or CR LF.
TEST_F(Script, LongestLineEndsAlikeInLfAndCrLf) {
  const std::string longest = "CLEARBUFFER" + std::string(kScriptLineChars - 11, ' ');
  for (const char* end : {"\n", "\r\n"}) {
    EXPECT_EQ(Run(longest + end), 0) << (end[0] == '\r' ? "CR LF" : "LF");
    EXPECT_EQ(Run(longest + " " + end), E2ERR_SCRIPT) << (end[0] == '\r' ? "CR LF" : "LF");
    EXPECT_EQ(Notices(), (Strings{"Script error at line 1: Line too long", "Script error"}));
  }
}

// SERIALNUMBER is checked with the rest: every argument whole, in range, and
// the number fitting the chip an earlier SELECTDEVICE picks; the check
// stores nothing.
TEST_F(Script, SerialNumberArgumentsAreCheckedBeforeTheRun) {
  struct Case {
    const char* script;
    int result;
    const char* notice;
  };
  const Case cases[] = {
      {"SERIALNUMBER 0x1000 0x10zz 4", E2ERR_SCRIPT, "Script error at line 1: Bad argument '0x10zz'"},
      {"SERIALNUMBER 0x1000 0x10 4zz", E2ERR_SCRIPT, "Script error at line 1: Bad argument '4zz'"},
      {"SERIALNUMBER 0x1000 \"\" 4", E2ERR_SCRIPT, "Script error at line 1: Bad argument '\"\"'"},
      {"SERIALNUMBER 0x1000zz", E2ERR_SCRIPT, "Script error at line 1: Bad argument '0x1000zz'"},
      {"SERIALNUMBER 0x100000000", E2ERR_SCRIPT, "Script error at line 1: Bad argument '0x100000000'"},
      {"SERIALNUMBER 1 0x10 5", E2ERR_SCRIPT, "Script error at line 1: Bad argument '5'"},
      {"SERIALNUMBER 1 0x10 0", E2ERR_SCRIPT, "Script error at line 1: Bad argument '0'"},
      {"SELECTDEVICE 24256\nSERIALNUMBER 0x1000 0x7FFE 4", E2ERR_SCRIPT,
       "Script error at line 2: Bad argument '0x7FFE'"},
      {"SELECTDEVICE 24256\nSERIALNUMBER 0x1000 0x7FFC 4", 0, nullptr},
      {"SELECTDEVICE 24512\nSERIALNUMBER 0x1000 0x7FFE 4", 0, nullptr},
  };
  app->SetSerialNumberVal(0x42);
  for (const Case& c : cases) {
    window->SelectDeviceType(0x010001);
    EXPECT_EQ(Run(c.script, true), c.result) << c.script;
    if (c.notice) EXPECT_EQ(Notices(), Strings{c.notice}) << c.script;
    EXPECT_EQ(app->GetSerialNumberVal(), 0x42u) << c.script;
    int address = -1, size = -1;
    bool data = true;
    app->GetSerialNumAddress(address, size, data);
    EXPECT_EQ(address, 0) << c.script;
  }
}

// A file made by an earlier CALL is let through the check only when the
// CALL line names it as one of its words.
TEST_F(Script, CallMakesOnlyTheFilesItNamesAsWords) {
  struct Case {
    const char* call;
    int result;
  };
  const Case cases[] = {
      {"CALL rm -f fw.hex.bak", E2ERR_SCRIPT},
      {"CALL gen old-fw.hex", E2ERR_SCRIPT},
      {"CALL objcopy -O ihex fw.elf fw.hex", 0},
      {"CALL make >fw.hex", 0},
      {"CALL gen --out=fw.hex", 0},
      {"CALL gen \"fw.hex\"", 0},
      {"CALL cp /build/fw.hex .", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(std::string(c.call) + "\nLOAD-ALL fw.hex\n", true), c.result) << c.call;
    if (c.result != 0) EXPECT_EQ(Notices(), Strings{"Script error at line 2: File not found 'fw.hex'"}) << c.call;
  }
}

// A stored value the program may not use stops every job: Script > Run
// checks the script whole first, and a window operation opens no bus.
TEST_F(Script, BadStoredSettingStopsEveryJobNamingKeyAndValue) {
  window->SelectDeviceType(0x010001);
  app->SetValue("PowerUpDelay", "2147483647");
  const std::string why = "PowerUpDelay=2147483647 is not a whole number from 1 to 60000 ms (settings file " +
                          app->GetFileName() + ")";
  WriteText(dir.File("last.e2s"), "FILLBUFFER 0 16 31\nREAD-ALL\n");
  app->SetLastScript(dir.File("last.e2s"));
  gui.ClearTexts();
  EXPECT_EQ(window->RunLastScript(), E2ERR_BADPARAM);
  EXPECT_FALSE(Doc().IsBufferValid());  // the first command never ran
  ASSERT_FALSE(Notices().empty());
  EXPECT_EQ(Notices()[0], "Bad parameters\n" + why);
  gui.ClearTexts();
  EXPECT_NE(window->Ops().DoRead(kAllMem), 0);
  EXPECT_EQ(Notices(), Strings{"Bad parameters\n" + why});
  EXPECT_TRUE(gui.TextsOf("retry").empty());  // no retry mends a setting
}

}  // namespace ops

}  // namespace engine_test
