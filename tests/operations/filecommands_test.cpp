// File commands: the save dialog's extension rules, reload of an image
// assembled from two files, and what failures leave behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "base/errors.h"
#include "fixture.h"

namespace ops {
namespace filecommands_test {

using Strings = std::vector<std::string>;
constexpr int32_t kAt90s8515 = 0x030005;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FileCommands : public WindowFixture {};

TEST_F(FileCommands, SaveDialogAppendsTheFilterExtensionAndPicksTheFormat) {
  struct Case {
    const char* typed;
    int filter;
    const char* written;
    bool native;
  };
  const Case cases[] = {
      {"x", 0, "x.e2p", true},          // no extension: the filter's
      {"other.hex", 3, "other.hex", false},  // a known extension keeps its name and format
      {"s.srec", 0, "s.srec", false},
      {"n.v2.dat", 1, "n.v2.dat.hex", false},  // an unknown one is no format
      {"y", 6, "y.eep", true},          // *.eep writes the native format
      {"z.HEX", 1, "z.HEX", false},     // extension already there, any case
      {"w.dat", 7, "w.dat", true},      // "*" appends nothing
  };
  window->SelectDeviceType(0x010001);
  for (const Case& c : cases) {
    Doc().FillBuffer(0, 0x5A, 256);
    Doc().SetModified(true);
    gui.QueueFile(dir.File(c.typed), c.filter);
    EXPECT_EQ(window->Ops().DoSaveAs(kAllMem), 0) << c.typed;
    std::string content = ReadAll(dir.File(c.written));
    ASSERT_FALSE(content.empty()) << c.written;
    EXPECT_EQ(content.rfind("E2P!Ruxo", 0) == 0, c.native) << c.written;
    if (!c.native) EXPECT_EQ(content[0], c.written[0] == 's' ? 'S' : ':') << c.written;
    EXPECT_STREQ(Doc().GetImageFileName(), dir.File(c.written).c_str());
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_EQ(face->status[kStatusSize].back(), ' ');
  }
  EXPECT_EQ(gui.TextsOf("file").size(), std::size(cases));
  EXPECT_EQ(gui.Texts()[0].title, "Save Device Content File As");
}

// Under "All files" and "All supported files" the typed extension names the
// format; a name without one gets the current format's extension only under
// "All supported files".
TEST_F(FileCommands, SaveUnderAllFilesUsesTheFormatItsExtensionNames) {
  struct Case {
    const char* typed;
    int filter;
    const char* written;
    const char* starts;  // how the written file begins
  };
  const Case cases[] = {
      {"t2.hex", kFilterAllFiles, "t2.hex", ":"},
      {"t3.bin", kFilterAllFiles, "t3.bin", "\x5A"},
      {"t4.S19", kFilterAllFiles, "t4.S19", "S"},
      {"t5.e2p", kFilterAllSupported, "t5.e2p", "E2P!Ruxo"},
      {"t6.mot", kFilterAllSupported, "t6.mot", "S"},
      {"t7", kFilterAllSupported, "t7.hex", ":"},  // the current format, Intel HEX
      {"t8.txt", kFilterAllFiles, "t8.txt", "E2P!Ruxo"},  // a name of no format: native
  };
  window->SelectDeviceType(0x010001);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Doc().FillBuffer(0, 0x5A, 256);
    Doc().SelectFileFormat(kFileIntel);
    gui.QueueFile(dir.File(c.typed), c.filter);
    EXPECT_EQ(window->Ops().DoSaveAs(kAllMem), 0);
    EXPECT_EQ(ReadAll(dir.File(c.written)).rfind(c.starts, 0), 0u) << ReadAll(dir.File(c.written)).substr(0, 8);
  }
}

// Before any read or load, Save As saves the erased image the view shows and
// the status bar counts; the chip is still not written from it.
TEST_F(FileCommands, SaveAsBeforeAnyReadSavesTheErasedImage) {
  window->SelectDeviceType(0x020080);  // 24256: 32768 bytes
  ASSERT_FALSE(Doc().IsBufferValid());
  gui.QueueFile(dir.File("erased.bin"), kFilterAllFiles);
  EXPECT_EQ(window->Ops().DoSaveAs(kAllMem), 0);
  EXPECT_EQ(ReadAll(dir.File("erased.bin")), std::string(32768, '\xFF'));
  EXPECT_TRUE(Notices().empty()) << Notices().front();
  EXPECT_EQ(window->Ops().DoWrite(kAllMem, false), E2ERR_NOTHINGTOWRITE);
}

// The question is asked about the final name: "keep" typed under *.hex is keep.hex.
TEST_F(FileCommands, SaveAsAsksBeforeReplacingTheFinalName) {
  window->SelectDeviceType(0x010001);
  WriteText(dir.File("keep.hex"), "precious");
  Doc().FillBuffer(0, 0x5A, 256);
  for (YesNoReply answer : {YesNoReply::No, YesNoReply::Yes}) {
    gui.ClearTexts();
    gui.QueueFile(dir.File("keep"), kFileIntel);
    gui.QueueYesNo(answer);
    EXPECT_EQ(window->Ops().DoSaveAs(kAllMem), 0);
    EXPECT_EQ(gui.TextsOf("yesno"),
              Strings{"The file \"" + dir.File("keep.hex") + "\" already exists.\nDo you want to replace it?"});
    EXPECT_EQ(ReadAll(dir.File("keep.hex")) == "precious", answer == YesNoReply::No);
  }
  // A new name asks nothing.
  gui.ClearTexts();
  gui.QueueFile(dir.File("fresh"), kFileIntel);
  EXPECT_EQ(window->Ops().DoSaveAs(kAllMem), 0);
  EXPECT_TRUE(gui.TextsOf("yesno").empty());
}

// Closing a changed window: Save, Discard or Cancel; a Save As that is
// cancelled keeps the window open.
TEST_F(FileCommands, ClosingWithChangesOffersSaveDiscardAndCancel) {
  app->OpenWindow("");  // not the last window: no exit question
  struct Case {
    YesNoReply answer;
    const char* saveAs;  // the Save As dialog's answer, "" cancels
    bool closed;
  };
  const Case cases[] = {
      {YesNoReply::Cancel, "", false},
      {YesNoReply::Yes, "", false},  // Save As cancelled: nothing saved, nothing lost
      {YesNoReply::No, "", true},
  };
  for (const Case& c : cases) {
    Doc().FillBuffer(0, 0x5A, 256);
    Doc().SetModified(true);
    gui.QueueYesNo(c.answer);
    gui.QueueFile(c.saveAs);
    EXPECT_EQ(app->CloseWindow(window), c.closed) << static_cast<int>(c.answer);
    if (c.closed) break;
  }
}

TEST_F(FileCommands, ReloadRestoresAnImageMadeOfAProgramAndADataFile) {
  window->SelectDeviceType(kAt90s8515);
  WriteText(dir.File("p.hex"), ":0400000001020304F2\n:00000001FF\n");
  WriteText(dir.File("d.hex"), ":02000000AABB99\n:00000001FF\n");
  ASSERT_EQ(window->Ops().DoOpen(kProgMem, dir.File("p.hex").c_str()), 0);
  ASSERT_EQ(window->Ops().DoOpen(kDataMem, dir.File("d.hex").c_str()), 0);
  EXPECT_EQ(face->menuLabel[kMenuLastFile], "d.hex DATA");
  EXPECT_EQ(face->menuLabel[kMenuPreviousFile], "p.hex PROG");

  Doc().FillBuffer(0, 0x00, -1);
  EXPECT_EQ(window->Ops().DoReload(), 0);
  const uint8_t* b = Doc().GetBufPtr();
  EXPECT_EQ(b[0], 0x01);
  EXPECT_EQ(b[3], 0x04);
  EXPECT_EQ(b[8192], 0xAA);
  EXPECT_EQ(b[8193], 0xBB);
  int type = 0;
  EXPECT_EQ(app->GetLastFile(type), dir.File("d.hex"));
  EXPECT_EQ(type, kDataMem);
  EXPECT_EQ(app->GetPreviousFile(type), dir.File("p.hex"));
  EXPECT_EQ(type, kProgMem);
}

TEST_F(FileCommands, FailuresKeepTheFileNameAndReturnCodes) {
  window->SelectDeviceType(0x010001);
  EXPECT_EQ(window->Ops().DoOpen(kAllMem, dir.File("missing.hex").c_str()), E2ERR_FILENOTFOUND);

  Doc().FillBuffer(0, 0x22, 256);
  ASSERT_EQ(window->Ops().DoSave(kAllMem, dir.File("good.e2p").c_str()), 0);
  WriteText(dir.File("empty.hex"), "");
  int result = window->Ops().DoOpen(kAllMem, dir.File("empty.hex").c_str());
  EXPECT_LT(result, 0);
  EXPECT_STREQ(Doc().GetImageFileName(), dir.File("good.e2p").c_str());
  // Saving into a folder that does not exist.
  result = window->Ops().DoSave(kAllMem, dir.File("no/such/dir.e2p").c_str());
  EXPECT_LT(result, 0);
  // The system's reason follows the message.
  EXPECT_EQ(Notices(), (Strings{"File not found",
                                "Unable to load the file\n" + dir.File("empty.hex") + ": the file is empty",
                                "File save failed (" + std::to_string(result) + ")\n" + dir.File("no/such") +
                                    ": No such file or directory"}));
  // A folder that is there but takes no files is not "No such file or directory".
  gui.ClearTexts();
  EXPECT_LT(window->Ops().DoSave(kAllMem, "/proc/korvane-test.e2p"), 0);
  EXPECT_EQ(Notices(), Strings{"File save failed (-4)\n/proc: this folder takes no new files"});
  EXPECT_TRUE(gui.Texts().back().error);
}

TEST_F(FileCommands, BrokenTextFileNoticeNamesTheLineAndKeepsTheImage) {
  struct Case {
    const char* text;
    int code;
    const char* notice;
  };
  const Case cases[] = {
      {":0100000042BD\n:0100000042BD\n:0100010043BD\n", E2ERR_FILECHECKSUM, ", line 3: bad record or checksum (-6)"},
      {":0100000042BD\n:01000\n", E2ERR_FILECHECKSUM, ", line 2: bad record or checksum (-6)"},
      {"S104000042B9\n\nS104000042B9\nS20503000042B5\n", E2ERR_FILERANGE,
       ", line 4: data beyond the end of the buffer (-30)"},
      // A native file has no lines to name.
      {"E2P!Ruxo", E2ERR_FILECHECKSUM, ": the file is damaged or cut short (-6)"},
      {"junk\n:0100000042BD\n", E2ERR_BADFILEFORMAT, ", line 1: not a valid record (-5)"},
  };
  window->SelectDeviceType(0x010001);  // 2402: 256 bytes, a 132 KiB buffer
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Doc().FillBuffer(0, 0x22, 256);
    ASSERT_EQ(window->Ops().DoSave(kAllMem, dir.File("good.e2p").c_str()), 0);
    gui.ClearTexts();
    WriteText(dir.File("broken.hex"), c.text);
    EXPECT_EQ(window->Ops().DoOpen(kAllMem, dir.File("broken.hex").c_str()), c.code);
    // The notice names the file and why, with the error icon.
    EXPECT_EQ(Notices(), Strings{"Unable to load the file\n" + dir.File("broken.hex") + c.notice});
    EXPECT_TRUE(gui.Texts().back().error);
    EXPECT_EQ(Doc().GetBufPtr()[0], 0x22);
    EXPECT_STREQ(Doc().GetImageFileName(), dir.File("good.e2p").c_str());
  }
}

TEST_F(FileCommands, CancelledSaveAsBeforeOpeningStillOpens) {
  window->SelectDeviceType(0x010001);
  WriteText(dir.File("p.hex"), ":0400000001020304F2\n:00000001FF\n");
  Doc().FillBuffer(0, 0x22, 256);
  Doc().SetModified(true);
  gui.QueueYesNo(YesNoReply::Yes);  // "Buffer changed. Save it before opening?"
  gui.QueueFile("");                // the Save As dialog is cancelled
  EXPECT_EQ(window->Ops().DoOpen(kAllMem, dir.File("p.hex").c_str()), 0);
  EXPECT_EQ(gui.TextsOf("yesno"), Strings{"Buffer changed. Save it before opening?"});
  EXPECT_EQ(Doc().GetBufPtr()[0], 0x01);
  EXPECT_EQ(face->title, dir.File("p.hex"));
}

TEST_F(FileCommands, OpenDialogTitlesStartOnAllSupportedFilesAndTheFilterForcesNoFormat) {
  const Strings filters = {"*.e2p", "*.hex", "*.mot", "*.bin", "*.csm", "*.rom", "*.eep", "*",
                           "*.e2p *.hex *.ihx *.mot *.s19 *.s28 *.s37 *.srec *.bin *.csm *.rom *.eep"};
  struct Case {
    int type;
    const char* title;
    int filter;       // chosen in the dialog
    int defaultType;  // DefaultFileType afterwards
  };
  const Case cases[] = {
      {kAllMem, "Open device content file", 3, kFileBin},  // *.bin, yet the file loads as HEX
      {kProgMem, "Open program (FLASH) content file", 6, kFileBin},  // *.eep is not stored
      {kDataMem, "Open data (EEPROM) content file", 2, kFileMotorola},
  };
  window->SelectDeviceType(kAt90s8515);
  WriteText(dir.File("p.hex"), ":0400000001020304F2\n:00000001FF\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Doc().SelectFileFormat(kFileCsm);
    gui.fileRequests.clear();
    gui.QueueFile(dir.File("p.hex"), c.filter);
    EXPECT_EQ(window->Ops().DoOpen(c.type), 0);
    ASSERT_EQ(gui.fileRequests.size(), 1u);
    EXPECT_EQ(gui.fileRequests[0].title, c.title);
    EXPECT_FALSE(gui.fileRequests[0].save);
    EXPECT_EQ(gui.fileRequests[0].filters, filters);
    // Each filter is shown with its format's name and every extension it is known by.
    ASSERT_EQ(gui.fileRequests[0].filterLabels.size(), filters.size());
    EXPECT_EQ(gui.fileRequests[0].filterLabels[1], "Intel HEX (*.hex *.ihx)");
    EXPECT_EQ(gui.fileRequests[0].filterLabels[2], "Motorola S-record (*.mot *.s19 *.s28 *.s37 *.srec)");
    EXPECT_EQ(gui.fileRequests[0].filterLabels[8], "All supported files (" + filters[8] + ")");
    EXPECT_EQ(gui.fileRequests[0].filterIndex, kFilterAllSupported);
    EXPECT_EQ(Doc().GetFileFormat(), kFileIntel);
    EXPECT_EQ(app->GetDefaultFileType(), c.defaultType);
  }
  EXPECT_EQ(Doc().GetBufPtr()[8192], 0x01);  // the last one went to data memory

  // A cancelled dialog changes nothing and says nothing.
  Doc().FillBuffer(0, 0x33, 16);
  gui.QueueFile("");
  EXPECT_EQ(window->Ops().DoOpen(kAllMem), 0);
  EXPECT_EQ(Doc().GetBufPtr()[0], 0x33);
  EXPECT_STREQ(Doc().GetImageFileName(), dir.File("p.hex").c_str());
  EXPECT_TRUE(Notices().empty());
}

TEST_F(FileCommands, SaveAsDialogTitlesNamesAndFailures) {
  struct Case {
    int type;
    const char* title;
  };
  const Case cases[] = {
      {kAllMem, "Save Device Content File As"},
      {kProgMem, "Save Program (FLASH) Content File As"},
      {kDataMem, "Save Data (EEPROM) Content File As"},
  };
  window->SelectDeviceType(kAt90s8515);
  Doc().FillBuffer(0, 0x44, -1);
  ASSERT_EQ(window->Ops().DoSave(kAllMem, dir.File("first.mot").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Doc().SelectFileFormat(kFileMotorola);
    gui.fileRequests.clear();
    gui.QueueFile("");  // cancelled
    EXPECT_EQ(window->Ops().DoSaveAs(c.type), 0);
    ASSERT_EQ(gui.fileRequests.size(), 1u);
    EXPECT_EQ(gui.fileRequests[0].title, c.title);
    EXPECT_TRUE(gui.fileRequests[0].save);
    EXPECT_EQ(gui.fileRequests[0].fileName, dir.File("first.mot"));
    EXPECT_EQ(gui.fileRequests[0].filterIndex, kFileMotorola);
  }
  EXPECT_TRUE(Notices().empty());

  // The chosen filter becomes DefaultFileType; *.rom and *.eep leave it.
  gui.QueueFile(dir.File("two"), 4);
  EXPECT_EQ(window->Ops().DoSaveAs(kAllMem), 0);
  EXPECT_EQ(app->GetDefaultFileType(), kFileCsm);
  gui.QueueFile(dir.File("three"), 5);
  EXPECT_EQ(window->Ops().DoSaveAs(kAllMem), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("three.rom")));
  EXPECT_EQ(app->GetDefaultFileType(), kFileCsm);

  // A save that fails names the file and keeps the old name.
  std::string bad = dir.File("no/such/dir.hex");
  gui.QueueFile(bad, 1);
  int result = window->Ops().DoSaveAs(kAllMem);
  EXPECT_LT(result, 0);
  EXPECT_EQ(Notices(), Strings{"File save failed " + bad + " (" + std::to_string(result) + ")\n" +
                               dir.File("no/such") + ": No such file or directory"});
  EXPECT_STREQ(Doc().GetImageFileName(), dir.File("three.rom").c_str());
  // Too long for the message: the text alone.
  gui.ClearTexts();
  std::string longName = dir.File("no/" + std::string(240, 'x') + ".hex");
  gui.QueueFile(longName, 1);
  EXPECT_LT(window->Ops().DoSaveAs(kAllMem), 0);
  EXPECT_EQ(Notices(), Strings{"File save failed\n" + dir.File("no") + ": No such file or directory"});
}

TEST_F(FileCommands, ReloadAfterOneNativeFileReloadsJustThatFile) {
  window->SelectDeviceType(kAt90s8515);
  WriteText(dir.File("p.hex"), ":0400000001020304F2\n:00000001FF\n");
  ASSERT_EQ(window->Ops().DoOpen(kProgMem, dir.File("p.hex").c_str()), 0);
  Doc().FillBuffer(0, 0x55, -1);
  ASSERT_EQ(window->Ops().DoSave(kAllMem, dir.File("a.e2p").c_str()), 0);
  ASSERT_EQ(window->Ops().DoOpen(kAllMem, dir.File("a.e2p").c_str()), 0);
  EXPECT_EQ(face->menuLabel[kMenuLastFile], "a.e2p");
  EXPECT_EQ(face->menuLabel[kMenuPreviousFile], "p.hex PROG");

  Doc().FillBuffer(0, 0x00, -1);
  EXPECT_EQ(window->Ops().DoReload(), 0);
  EXPECT_EQ(Doc().GetBufPtr()[0], 0x55);  // p.hex was not loaded over it
  int type = 0;
  EXPECT_EQ(app->GetLastFile(type), dir.File("a.e2p"));
  EXPECT_EQ(type, kAllMem);
  EXPECT_EQ(app->GetPreviousFile(type), dir.File("p.hex"));
}

// The File menu keeps the eight files used last, newest first; one taken
// from the list comes to its top, and the ninth oldest goes.
TEST_F(FileCommands, FileMenuKeepsTheEightLastFiles) {
  window->SelectDeviceType(0x010001);
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "f" + std::to_string(i) + ".hex";
    char record[32];
    std::snprintf(record, sizeof record, ":01000000%02X%02X\n", i, 0xFF - i);  // byte i at 0
    WriteText(dir.File(name), std::string(record) + ":00000001FF\n");
    ASSERT_EQ(window->Ops().DoOpen(kAllMem, dir.File(name).c_str()), 0) << name;
  }
  auto labels = [&] {
    Strings out;
    for (int i = 0; i < 8; ++i) {
      const int id = RecentFileMenuId(i);
      if (face->menuVisible.at(id)) out.push_back(face->menuLabel[id]);
    }
    return out;
  };
  EXPECT_EQ(labels(), (Strings{"f9.hex", "f8.hex", "f7.hex", "f6.hex", "f5.hex", "f4.hex", "f3.hex", "f2.hex"}));
  window->WindowCommand(RecentFileMenuId(5), 0);  // f4.hex
  EXPECT_EQ(Doc().GetBufPtr()[0], 0x04);
  EXPECT_EQ(labels(), (Strings{"f4.hex", "f9.hex", "f8.hex", "f7.hex", "f6.hex", "f5.hex", "f3.hex", "f2.hex"}));
  // LastFile and PreviousFile name the two newest, as they always did.
  int type = 0;
  EXPECT_EQ(app->GetLastFile(type), dir.File("f4.hex"));
  EXPECT_EQ(app->GetPreviousFile(type), dir.File("f9.hex"));
  EXPECT_TRUE(Notices().empty());
}

TEST_F(FileCommands, ReloadWithoutALastFileIsNothingToLoad) {
  EXPECT_EQ(window->Ops().DoReload(), E2ERR_NOTHINGTOLOAD);
  EXPECT_EQ(Notices(), Strings{"Nothing to load"});
  EXPECT_FALSE(face->MenuEnabled(kMenuLastFile));
  // Without recent files the menu shows no empty rows for them.
  EXPECT_FALSE(face->menuVisible.at(kMenuLastFile));
  EXPECT_FALSE(face->menuVisible.at(kMenuPreviousFile));
}

// The dialogs' texts are made from the format records; they read as they always did.
TEST(FileDialogFilters, EveryLabelNamesItsFormatAndExtensions) {
  const Strings labels = {"Korvane image (*.e2p)",
                          "Intel HEX (*.hex *.ihx)",
                          "Motorola S-record (*.mot *.s19 *.s28 *.s37 *.srec)",
                          "Binary (*.bin)",
                          "CSM (*.csm)",
                          "Korvane image (*.rom)",
                          "Korvane image (*.eep)",
                          "All files (*)",
                          "All supported files (*.e2p *.hex *.ihx *.mot *.s19 *.s28 *.s37 *.srec *.bin *.csm *.rom *.eep)"};
  EXPECT_EQ(Strings(kImageFilterLabels.begin(), kImageFilterLabels.end()), labels);
  const std::vector<int> formats = {kFileE2p, kFileIntel, kFileMotorola, kFileBin, kFileCsm, kFileE2p, kFileE2p, -1, -1};
  EXPECT_EQ(std::vector<int>(kImageFilterFormats.begin(), kImageFilterFormats.end()), formats);
}

TEST_F(FileCommands, ReloadOfAFifoInTheLastFilesPlaceDoesNotWaitOnIt) {
  WriteText(dir.File("a.hex"), ":0400000001020304F2\n:00000001FF\n");
  ASSERT_EQ(window->Ops().DoOpen(kAllMem, dir.File("a.hex").c_str()), 0);
  std::filesystem::remove(dir.File("a.hex"));
  ASSERT_EQ(mkfifo(dir.File("a.hex").c_str(), 0600), 0);
  EXPECT_EQ(window->Ops().DoReload(), E2ERR_NOTHINGTOLOAD);
  EXPECT_EQ(Notices(), Strings{"Nothing to load"});
}

TEST_F(FileCommands, DataBeyondTheMemoryIsANoticeInTheWindowAndAnErrorUnattended) {
  window->SelectDeviceType(0x03001A);  // ATmega8: 8 KiB flash
  // 0x1FFF: 42; 0x2000-0x2001: AA BB, past the flash.
  WriteText(dir.File("p.hex"), ":011FFF00429F\n:02200000AABB79\n:00000001FF\n");
  Doc().FillBuffer(0, 0x11, -1);
  ASSERT_EQ(window->Ops().DoOpen(kAllMem, dir.File("before.hex").c_str()), E2ERR_FILENOTFOUND);
  gui.ClearTexts();

  window->SetMessageLevel(kLevelErrorsOnly);
  EXPECT_EQ(window->Ops().DoOpen(kProgMem, dir.File("p.hex").c_str()), E2ERR_FILERANGE);
  EXPECT_EQ(Notices(), Strings{"Unable to load the file\n" + dir.File("p.hex") +
                               ": 2 bytes beyond the program memory, from address 0x2000"});
  EXPECT_EQ(Doc().GetBufPtr()[0x1FFF], 0x11);
  EXPECT_EQ(Doc().GetImageFileName(), nullptr);

  gui.ClearTexts();
  window->SetMessageLevel(kLevelInteractive);
  EXPECT_EQ(window->Ops().DoOpen(kProgMem, dir.File("p.hex").c_str()), 0);
  EXPECT_EQ(Notices(), Strings{"2 bytes beyond the program memory, from address 0x2000, were not loaded"});
  EXPECT_EQ(Doc().GetBufPtr()[0x1FFF], 0x42);
  EXPECT_EQ(Doc().GetBufPtr()[0x2000], 0x11) << "the data memory is not touched";
}

TEST_F(FileCommands, FileWithoutItsEndRecordIsANoticeInTheWindowAndAnErrorUnattended) {
  window->SelectDeviceType(0x010001);
  WriteText(dir.File("cut.hex"), ":0100000042BD\n");
  WriteText(dir.File("cut.s19"), "S104000042B9\n");
  for (const char* name : {"cut.hex", "cut.s19"}) {
    SCOPED_TRACE(name);
    Doc().FillBuffer(0, 0x11, -1);
    gui.ClearTexts();
    window->SetMessageLevel(kLevelErrorsOnly);
    EXPECT_EQ(window->Ops().DoOpen(kAllMem, dir.File(name).c_str()), E2ERR_FILECHECKSUM);
    EXPECT_EQ(Notices(), Strings{"Unable to load the file\n" + dir.File(name) +
                                 ": the file has no end record: it may have been cut short (-6)"});
    EXPECT_TRUE(gui.Texts().back().error);
    EXPECT_EQ(Doc().GetBufPtr()[0], 0x11);

    gui.ClearTexts();
    window->SetMessageLevel(kLevelInteractive);
    EXPECT_EQ(window->Ops().DoOpen(kAllMem, dir.File(name).c_str()), 0);
    EXPECT_EQ(Notices(), Strings{dir.File(name) +
                                 ": the file has no end record: it may have been cut short; check that the whole "
                                 "file was loaded"});
    EXPECT_FALSE(gui.Texts().back().error);
    EXPECT_EQ(Doc().GetBufPtr()[0], 0x42);
  }
}

TEST_F(FileCommands, SRecordMovedBelowTheImageEndIsANoticeInTheWindowAndAWarningUnattended) {
  window->SelectDeviceType(0x020010);  // 2432
  // 0x128000..0x128FFF: far past the image buffer.
  WriteText(dir.File("high.s28"), "S206128000A1A224\nS206128FFEB1B2F7\nS804000000FB\n");
  const std::string moved = "S-record data at 0x128000\u20130x128FFF was loaded at 0x0000 (moved down by 0x128000)";
  EXPECT_EQ(window->Ops().DoOpen(kAllMem, dir.File("high.s28").c_str()), 0);
  EXPECT_EQ(Notices(), Strings{moved});
  EXPECT_EQ(Doc().GetBufPtr()[0], 0xA1);
  EXPECT_EQ(Doc().GetBufPtr()[0xFFF], 0xB2);

  gui.ClearTexts();
  Doc().FillBuffer(0, 0x11, -1);
  window->SetMessageLevel(kLevelErrorsOnly);
  testing::internal::CaptureStderr();
  EXPECT_EQ(window->Ops().DoOpen(kAllMem, dir.File("high.s28").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "korvane: warning: " + dir.File("high.s28") + ": " + moved + "\n");
  EXPECT_EQ(Notices(), Strings{}) << "nothing waits for an answer";
  EXPECT_EQ(Doc().GetBufPtr()[0], 0xA1);
}

TEST_F(FileCommands, RecentFilesRecordWhatLoadedOrSavedWithItsTag) {
  window->SelectDeviceType(kAt90s8515);
  WriteText(dir.File("p.hex"), ":0400000001020304F2\n:00000001FF\n");
  WriteText(dir.File("d.hex"), ":02000000AABB99\n:00000001FF\n");
  WriteText(dir.File("broken.hex"), "<html>\n");
  ASSERT_EQ(window->Ops().DoOpen(kProgMem, dir.File("p.hex").c_str()), 0);
  ASSERT_EQ(window->Ops().DoOpen(kDataMem, dir.File("d.hex").c_str()), 0);

  // A file that failed to load is not recorded.
  EXPECT_EQ(window->Ops().DoOpen(kAllMem, dir.File("broken.hex").c_str()), E2ERR_BADFILEFORMAT);
  EXPECT_EQ(window->Ops().DoOpen(kAllMem, dir.File("missing.hex").c_str()), E2ERR_FILENOTFOUND);
  int type = 0;
  EXPECT_EQ(app->GetLastFile(type), dir.File("d.hex"));
  EXPECT_EQ(app->GetPreviousFile(type), dir.File("p.hex"));

  // Save Device File records the whole image, and Reload then brings both memories back.
  ASSERT_EQ(window->Ops().DoSave(kAllMem, dir.File("x.e2p").c_str()), 0);
  EXPECT_EQ(app->GetLastFile(type), dir.File("x.e2p"));
  EXPECT_EQ(type, kAllMem);
  EXPECT_EQ(face->menuLabel[kMenuLastFile], "x.e2p");
  Doc().FillBuffer(0, 0x00, -1);
  EXPECT_EQ(window->Ops().DoReload(), 0);
  EXPECT_EQ(Doc().GetBufPtr()[0], 0x01);
  EXPECT_EQ(Doc().GetBufPtr()[8192], 0xAA);

  // A data memory save is tagged as such; a failed one records nothing.
  ASSERT_EQ(window->Ops().DoSave(kDataMem, dir.File("e.hex").c_str()), 0);
  EXPECT_EQ(face->menuLabel[kMenuLastFile], "e.hex DATA");
  EXPECT_LT(window->Ops().DoSave(kAllMem, dir.File("no/such.hex").c_str()), 0);
  EXPECT_EQ(app->GetLastFile(type), dir.File("e.hex"));
  EXPECT_STREQ(Doc().GetImageFileName(), dir.File("e.hex").c_str());
}

TEST_F(FileCommands, ReadOnlyFilesAreReplacedOnlyWhenTheUserSaysSo) {
  window->SelectDeviceType(0x010001);
  Doc().FillBuffer(0, 0x5A, 256);
  const std::string path = dir.File("locked.e2p");
  WriteText(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::string question = path + " is read-only.\nReplace it?";

  gui.QueueYesNo(YesNoReply::No);
  EXPECT_EQ(window->Ops().DoSave(kAllMem, path.c_str()), E2ERR_USERABORT);
  EXPECT_EQ(gui.TextsOf("yesno"), Strings{question});
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_EQ(Doc().GetImageFileName(), nullptr);

  window->SetMessageLevel(kLevelErrorsOnly);
  gui.ClearTexts();
  EXPECT_EQ(window->Ops().DoSave(kAllMem, path.c_str()), E2ERR_CREATEFILE);
  EXPECT_TRUE(gui.TextsOf("yesno").empty());
  EXPECT_EQ(Notices(), Strings{"File save failed (-4)\n" + path + ": Permission denied"});
  EXPECT_EQ(ReadAll(path), "old");

  window->SetMessageLevel(kLevelInteractive);
  gui.ClearTexts();
  gui.QueueYesNo(YesNoReply::Yes);
  EXPECT_EQ(window->Ops().DoSave(kAllMem, path.c_str()), 0);
  EXPECT_EQ(ReadAll(path).rfind("E2P!Ruxo", 0), 0u);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(FileCommands, FilesThatAreNoFilesSayWhatTheyAre) {
  window->SelectDeviceType(0x010001);
  Doc().FillBuffer(0, 0x5A, 256);
  std::filesystem::create_directory(dir.File("folder.hex"));
  EXPECT_EQ(window->Ops().DoOpen(kAllMem, dir.File("folder.hex").c_str()), E2ERR_FILENOTFOUND);
  EXPECT_EQ(window->Ops().DoSave(kAllMem, "/dev/null"), E2ERR_CREATEFILE);
  EXPECT_EQ(Notices(), (Strings{"Unable to open the file\n" + dir.File("folder.hex") + ": a folder, not a file",
                                "File save failed (-4)\n/dev/null: not a regular file"}));
}

}  // namespace ops

}  // namespace filecommands_test
