// File side of the document: format detection, what a failed load leaves,
// the PIC layout conversions around Save and Load, the recent-file record,
// notes and construction.
#include <fstream>

#include "tests/harness/answer.h"
#include "catalogue/catalogue.h"
#include "docfixture.h"
#include "base/errors.h"

namespace files_test {

using FilesTest = DocFixture;

struct DetectionCase {
  const char* what;
  std::array<int, kFormatCount> results;  // by file type id
  std::vector<std::string> calls;
  int result;
  int selected;  // format selected afterwards (3 was selected before)
};

TEST_F(FilesTest, DetectionTriesFormatsInOrderAndStopsAtAFinalAnswer) {
  const DetectionCase cases[] = {
      {"native file", {1, -5, -5, -5, -5}, {"load0"}, 1, kFileE2p},
      {"hex after two refusals", {-5, 1, -5, -5, -5}, {"load0", "load2", "load1"}, 1, kFileIntel},
      {"s-record", {-5, -5, 4, -5, -5}, {"load0", "load2"}, 4, kFileMotorola},
      {"nothing found falls through to raw", {0, 0, 0, 2, 0}, {"load0", "load2", "load1", "load4", "load3"}, 2,
       kFileBin},
      {"a real error is final", {-5, -5, -30, -5, 1}, {"load0", "load2"}, -30, kFileBin},
      {"missing file", {-3, 1, 1, 1, 1}, {"load0"}, -3, kFileBin},
      {"no format fits", {-5, -5, -5, -5, -5}, {"load0", "load2", "load1", "load4", "load3"}, -5, kFileBin},
  };
  std::array<FakeFormat*, kFormatCount> formats = InstallFormats();
  for (const DetectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (int f = 0; f < kFormatCount; ++f) formats[f]->loadResult = c.results[f];
    doc->SelectFileFormat(kFileBin);
    log.Clear();
    EXPECT_EQ(Answer(doc->LoadFile()), c.result);
    EXPECT_EQ(log.calls, c.calls);
    EXPECT_EQ(doc->GetFileFormat(), c.selected);
  }
}

TEST_F(FilesTest, FailedLoadLeavesTheImageAsItWas) {
  std::array<FakeFormat*, kFormatCount> formats = InstallFormats();
  app->SetClearBufferBeforeLoad(true);
  doc->SetDeviceType(kFamilyAt90sxx, 0x03);
  doc->FillBuffer(0, 0x3C, -1);
  doc->SetLockBits(0x0F);
  doc->SetNote("keep me");
  doc->SetModified(true);
  const std::vector<uint8_t> before = Image();
  const uint16_t crc = doc->GetCrc();

  for (int f = 0; f < kFormatCount; ++f) {
    formats[f]->scribble = true;
    formats[f]->loadResult = E2ERR_BADFILEFORMAT;
  }
  formats[kFileCsm]->loadResult = E2ERR_FILERANGE;
  EXPECT_EQ(doc->LoadFile().result.Code(), E2ERR_FILERANGE);
  EXPECT_EQ(log.Find("load3"), -1);

  EXPECT_TRUE(Image() == before);
  EXPECT_EQ(doc->GetCrc(), crc);
  EXPECT_EQ(doc->GetLockBits(), 0x0Fu);
  EXPECT_EQ(doc->GetBlockCount(), 2176);
  EXPECT_EQ(doc->GetSplit(), 2048);
  EXPECT_STREQ(doc->GetNote(), "keep me");
  EXPECT_TRUE(doc->IsModified());

  // The same for a single format.
  doc->SelectFileFormat(kFileIntel);
  EXPECT_EQ(doc->LoadFileCurrentFormat().result.Code(), E2ERR_BADFILEFORMAT);
  EXPECT_TRUE(Image() == before);
}

TEST_F(FilesTest, SuccessfulLoadMakesTheImageValidAndUnchanged) {
  std::array<FakeFormat*, kFormatCount> formats = InstallFormats();
  app->SetClearBufferBeforeLoad(true);
  doc->SetDeviceType(kFamilyAt90sxx, 0x03);
  doc->SetModified(true);
  doc->SetLoadType(kDataMem);
  doc->FillBuffer(0, 0x3C, -1);
  doc->SelectFileFormat(kFileBin);
  formats[kFileBin]->loadResult = 1;
  EXPECT_EQ(doc->LoadFileCurrentFormat().count, 1);
  EXPECT_TRUE(doc->IsBufferValid());
  EXPECT_FALSE(doc->IsModified());
  // Clearing before the load touched only the memory being loaded.
  EXPECT_EQ(doc->GetBufPtr()[0], 0x3C);
  EXPECT_EQ(doc->GetBufPtr()[2048], 0xFF);
}

// A PIC16F84A image: 2048 program bytes, 64 data bytes.
class PicLayoutTest : public DocFixture {
 protected:
  void FillPic16(uint32_t lock) {
    doc->SetDeviceType(kFamilyPic168xx, 0x01);
    doc->FillBuffer(0, 0xFF, -1);
    uint8_t* b = doc->GetBufPtr();
    for (int i = 0; i < 2048; ++i) b[i] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < 64; ++i) b[2048 + i] = static_cast<uint8_t>(0x80 | i);
    memset(b + 2112, 0x00, 32);  // no chip content: saving turns it to 0xFF
    doc->SetLockBits(lock);
    doc->SetModified(true);
  }
};

TEST_F(PicLayoutTest, Pic16SaveWritesTheFileLayoutAndKeepsTheImage) {
  std::array<FakeFormat*, kFormatCount> formats = InstallFormats();
  FillPic16(0x0010);
  const std::vector<uint8_t> image = Image();
  doc->SelectFileFormat(kFileIntel);
  EXPECT_EQ(doc->SaveFile().count, 1);
  EXPECT_FALSE(doc->IsModified());

  const std::vector<uint8_t>& f = formats[kFileIntel]->saved;
  ASSERT_EQ(f.size(), static_cast<size_t>(kImageBufferSize));
  std::vector<uint8_t> expected(kImageBufferSize, 0xFF);
  memcpy(expected.data(), image.data(), 2048);
  // Code protect programmed: every code-protect bit of the word programmed.
  expected[0x400E] = 0x0F;
  expected[0x400F] = 0x00;
  for (int i = 0; i < 64; ++i) {
    expected[0x4200 + 2 * i] = image[2048 + i];
    expected[0x4201 + 2 * i] = 0x00;
  }
  EXPECT_TRUE(f == expected);

  // The image is back, and holds nothing beyond the device.
  EXPECT_EQ(0, memcmp(doc->GetBufPtr(), image.data(), 2112));
  for (int i = 2112; i < kImageBufferSize; ++i) ASSERT_EQ(doc->GetBufPtr()[i], 0xFF) << i;
}

TEST_F(PicLayoutTest, Pic16FileLoadsBackIntoTheImageLayout) {
  std::array<FakeFormat*, kFormatCount> formats = InstallFormats();
  FillPic16(0x0010);
  const std::vector<uint8_t> image = Image();
  doc->SelectFileFormat(kFileMotorola);
  ASSERT_EQ(doc->SaveFile().count, 1);

  doc->FillBuffer(0, 0x00, -1);
  doc->SetLockBits(0);
  formats[kFileE2p]->loadResult = E2ERR_BADFILEFORMAT;
  formats[kFileMotorola]->loadResult = 1;
  formats[kFileMotorola]->inject = formats[kFileMotorola]->saved;
  ASSERT_EQ(doc->LoadFile().count, 1);

  EXPECT_EQ(0, memcmp(doc->GetBufPtr(), image.data(), 2112));
  // The configuration area follows the device: ID words blank, then the word.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(doc->GetBufPtr()[2112 + i], 0xFF) << i;
  EXPECT_EQ(doc->GetBufPtr()[2112 + 14], 0x0F);
  EXPECT_EQ(doc->GetBufPtr()[2112 + 15], 0x00);
  EXPECT_EQ(doc->GetLockBits(), 0x3FF0u);
  EXPECT_EQ(doc->GetCrc(), Crc16Arc(doc->GetBufPtr(), 2112));
}

struct ConfigWordCase {
  int family, subtype;
  uint32_t lock;
  uint16_t word;
};

TEST_F(PicLayoutTest, ConfigurationWordFromTheLockBits) {
  const ConfigWordCase cases[] = {
      {kFamilyPic168xx, 0x01, 0x0010, 0x000F},  // one CP bit stands for all
      {kFamilyPic168xx, 0x01, 0x0009, 0x3FF6},  // CP clear: only the low bits count
      {kFamilyPic16xx, 0x01, 0x0010, 0x000F},
      {kFamilyPic16xx, 0x02, 0x2010, 0x000F},
      {kFamilyPic168xx, 0x21, 0x0010, 0x3FEF},  // PIC16F628 keeps its bits
  };
  std::array<FakeFormat*, kFormatCount> formats = InstallFormats();
  for (const ConfigWordCase& c : cases) {
    SCOPED_TRACE(c.subtype);
    doc->SetDeviceType(c.family, c.subtype);
    doc->SetLockBits(c.lock);
    doc->SelectFileFormat(kFileIntel);
    ASSERT_EQ(doc->SaveFile().count, 1);
    const std::vector<uint8_t>& f = formats[kFileIntel]->saved;
    EXPECT_EQ(f[0x400E] | (f[0x400F] << 8), c.word);
  }
}

TEST_F(PicLayoutTest, Pic12RoundTrip) {
  std::array<FakeFormat*, kFormatCount> formats = InstallFormats();
  doc->SetDeviceType(kFamilyPic125xx, 0x04);  // PIC12C508: 1024 program bytes
  doc->FillBuffer(0, 0xFF, -1);
  for (int i = 0; i < 1024; ++i) doc->GetBufPtr()[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> image = Image();
  doc->SetLockBits(0x0FF0);
  doc->SelectFileFormat(kFileIntel);
  ASSERT_EQ(doc->SaveFile().count, 1);

  std::vector<uint8_t> expected(kImageBufferSize, 0xFF);
  memcpy(expected.data(), image.data(), 1024);
  expected[0x1FFE] = 0x0F;
  expected[0x1FFF] = 0x00;
  EXPECT_TRUE(formats[kFileIntel]->saved == expected);

  doc->SetLockBits(0);
  formats[kFileE2p]->loadResult = E2ERR_BADFILEFORMAT;
  formats[kFileMotorola]->loadResult = E2ERR_BADFILEFORMAT;
  formats[kFileIntel]->inject = expected;
  ASSERT_EQ(doc->LoadFile().count, 1);
  EXPECT_EQ(0, memcmp(doc->GetBufPtr(), image.data(), 1024));
  EXPECT_EQ(doc->GetBufPtr()[1024 + 14], 0x0F);
  EXPECT_EQ(doc->GetBufPtr()[1024 + 15], 0x00);
  EXPECT_EQ(doc->GetLockBits(), 0x0FF0u);
}

TEST_F(PicLayoutTest, OnlyWholeImagesInTextFormatsAreConverted) {
  std::array<FakeFormat*, kFormatCount> formats = InstallFormats();
  struct Case {
    int format, saveType;
  } cases[] = {{kFileE2p, kAllMem}, {kFileBin, kAllMem}, {kFileIntel, kProgMem}, {kFileMotorola, kDataMem}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    FillPic16(0x0010);
    const std::vector<uint8_t> image = Image();
    doc->SelectFileFormat(c.format);
    doc->SetSaveType(c.saveType);
    ASSERT_EQ(doc->SaveFile().count, 1);
    EXPECT_TRUE(formats[c.format]->saved == image);
    EXPECT_EQ(doc->GetBufPtr()[2112], 0xFF);
  }

  // A native file is taken as it is.
  FillPic16(0x0010);
  std::vector<uint8_t> file = Image();
  memset(file.data() + 0x4200, 0x77, 128);
  formats[kFileE2p]->inject = file;
  ASSERT_EQ(doc->LoadFile().count, 1);
  EXPECT_EQ(doc->GetBufPtr()[2048], 0x80);
  EXPECT_EQ(doc->GetLockBits(), 0x0010u);
}

TEST_F(FilesTest, FailedSaveKeepsTheModifiedMark) {
  std::array<FakeFormat*, kFormatCount> formats = InstallFormats();
  doc->SetModified(true);
  formats[kFileE2p]->saveResult = E2ERR_CREATEFILE;
  EXPECT_EQ(doc->SaveFile().result.Code(), E2ERR_CREATEFILE);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(FilesTest, FileNameIsRecordedAsTheLastFile) {
  doc->SetImageFileName("/data/a.hex");
  int type = 0;
  EXPECT_EQ(app->GetLastFile(type), "/data/a.hex");
  EXPECT_EQ(type, kAllMem);

  ASSERT_EQ(doc->SetLoadType(kDataMem), 0);
  doc->SetImageFileName("/data/b.bin");
  EXPECT_STREQ(doc->GetImageFileName(), "/data/b.bin");
  EXPECT_EQ(app->GetLastFile(type), "/data/b.bin");
  EXPECT_EQ(type, kDataMem);
  EXPECT_EQ(app->GetPreviousFile(type), "/data/a.hex");
  EXPECT_EQ(type, kAllMem);

  doc->SetImageFileName(nullptr);
  EXPECT_EQ(doc->GetImageFileName(), nullptr);
  EXPECT_EQ(app->GetLastFile(type), "/data/b.bin");
}

TEST_F(FilesTest, LoadAndSaveSettingsRefuseBadValues) {
  EXPECT_EQ(doc->SetLoadType(3), E2ERR_BADPARAM);
  EXPECT_EQ(doc->SetSaveType(0), E2ERR_BADPARAM);
  EXPECT_EQ(doc->SetLoadType(kConfigMem), 0);
  EXPECT_EQ(doc->GetLoadType(), kConfigMem);
  EXPECT_EQ(doc->GetSaveType(), kAllMem);
  EXPECT_EQ(doc->SetLoadRelocation(kImageBufferSize), E2ERR_BADPARAM);
  EXPECT_EQ(doc->SetSaveRelocation(-1), E2ERR_BADPARAM);
  EXPECT_EQ(doc->SetLoadRelocation(kImageBufferSize - 1), 0);
  EXPECT_EQ(doc->GetLoadRelocation(), kImageBufferSize - 1);
  EXPECT_EQ(doc->GetSaveRelocation(), 0);
  doc->SelectFileFormat(7);
  EXPECT_EQ(doc->GetFileFormat(), kFileE2p);
  EXPECT_EQ(doc->GetFormat(7), nullptr);
}

TEST_F(FilesTest, StartingSettingsChooseTypeAndFormat) {
  struct Case {
    const char* text;
    long type;
    int format;
  } cases[] = {
      {"DefaultFileType=intel-hex\nDeviceType=ATmega8\n", 0x3001A, kFileIntel},
      {"DefaultFileType=CSM\n", 0x10000, kFileCsm},
      {"DefaultFileType=xyz\nDeviceType=no such chip\n", 0x10000, kFileE2p},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string file = dir + "/start" + std::to_string(n++) + ".ini";
    std::ofstream(file) << c.text;
    app->SetFileName(file);
    e2AppWinInfo fresh(nullptr, services.get());
    EXPECT_EQ(fresh.GetDeviceType(), c.type);
    EXPECT_EQ(fresh.GetFileFormat(), c.format);
  }
}

TEST_F(FilesTest, NotesAreCutToTheirLimits) {
  const std::string longText(200, 'x');
  doc->SetDeviceName(longText.c_str());
  doc->SetNote(longText.c_str());
  EXPECT_EQ(strlen(doc->GetDeviceName()), static_cast<size_t>(kDeviceNameLength));
  EXPECT_EQ(strlen(doc->GetNote()), static_cast<size_t>(kNoteLength));

  doc->SetNote("short");
  doc->SetNote(nullptr);
  char buf[kNoteLength + 1];
  memset(buf, '#', sizeof buf);
  EXPECT_EQ(doc->GetNote(buf), buf);
  EXPECT_STREQ(buf, "short");
}

TEST_F(FilesTest, AStartFileThatFailsToLoadLeavesNoName) {
  e2AppWinInfo later("/data/missing.hex", services.get());
  EXPECT_EQ(later.GetImageFileName(), nullptr);
  EXPECT_FALSE(later.IsBufferValid());
}

}  // namespace files_test
