// The memory image: a fresh document, buffer operations, checksum, hex
// lines, and the geometry a type selection gives.
#include <clocale>

#include "catalogue/catalogue.h"
#include "docfixture.h"

namespace image_test {

// Bit-by-bit CRC-16/ARC, independent of the table-driven one.
uint16_t ReferenceCrc(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

using ImageTest = DocFixture;

TEST(Crc16ArcTest, CheckValueAndChaining) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16Arc(check, sizeof check), 0xBB3D);
  EXPECT_EQ(Crc16Arc(check + 4, 5, Crc16Arc(check, 4)), 0xBB3D);
  EXPECT_EQ(Crc16Arc(check, 0), 0);
}

// Invalid until read or loaded, but what is shown is the erased image.
TEST_F(ImageTest, NewDocumentIsErasedInvalidAndShowsTheErasedImage) {
  std::vector<uint8_t> image = Image();
  EXPECT_EQ(std::count(image.begin(), image.end(), 0xFF), kImageBufferSize);
  EXPECT_FALSE(doc->IsBufferValid());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetDeviceType(), 0x10000);
  EXPECT_EQ(doc->GetImageSize(), kAutoSizeMarker);
  EXPECT_EQ(doc->GetSize(), 0);
  EXPECT_EQ(doc->GetCrc(), ReferenceCrc(image.data(), kAutoSizeMarker));
  EXPECT_EQ(doc->GetLoadType(), kAllMem);
  EXPECT_EQ(doc->GetSaveType(), kAllMem);
  EXPECT_EQ(doc->GetFileFormat(), kFileE2p);
  EXPECT_EQ(doc->GetImageFileName(), nullptr);
  EXPECT_STREQ(doc->GetDeviceName(), "24XX Auto");
  EXPECT_STREQ(doc->GetHexLine(0, 1), "  000000)");
  EXPECT_STREQ(doc->GetHexLine(0, 2), " FF FF FF FF FF FF FF FF - FF FF FF FF FF FF FF FF  ");
  EXPECT_STREQ(doc->GetHexLine(0, 3), "  ................\n");
}

struct ClearCase {
  const char* what;
  int split;  // on an AT90S2313: 2176 bytes, split 2048
  int type;
  int clearedFrom, clearedTo;  // [from, to) becomes 0xFF, the rest keeps 0x00
};

TEST_F(ImageTest, ClearBufferClearsTheMemoryOfItsType) {
  const int size = 2176;
  const ClearCase cases[] = {
      {"program memory", 2048, kProgMem, 0, 2048},
      {"data memory", 2048, kDataMem, 2048, size},
      {"everything", 2048, kAllMem, 0, kImageBufferSize},
      {"configuration only: nothing", 2048, kConfigMem, 0, 0},
      {"other type: nothing", 2048, 3, 0, 0},
      {"program, no split: whole device", 0, kProgMem, 0, size},
      {"program, split beyond buffer: whole device", kImageBufferSize + 1, kProgMem, 0, size},
      {"data, split at size: whole device", size, kDataMem, 0, size},
      {"data, split negative: whole device", -1, kDataMem, 0, size},
  };
  for (const ClearCase& c : cases) {
    doc->SetDeviceType(kFamilyAt90sxx, 0x03);
    doc->FillBuffer(0, 0x00, -1);
    doc->SetSplit(c.split);
    doc->ClearBuffer(c.type);
    std::vector<uint8_t> image = Image();
    for (int i = 0; i < kImageBufferSize; ++i) {
      uint8_t expected = (i >= c.clearedFrom && i < c.clearedTo) ? 0xFF : 0x00;
      if (image[i] != expected) {
        ADD_FAILURE() << c.what << ": byte " << i;
        break;
      }
    }
  }
}

TEST_F(ImageTest, FillBufferWholeImageMakesItValidWithoutModifying) {
  doc->GetBufPtr()[100] = 0x12;
  doc->FillBuffer(0, 0xFF, -1);
  std::vector<uint8_t> image = Image();
  EXPECT_EQ(std::count(image.begin(), image.end(), 0xFF), kImageBufferSize);
  EXPECT_TRUE(doc->IsBufferValid());
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(ImageTest, FillBufferOfAnInvalidImageClearsTheRestFirst) {
  doc->SetDeviceType(kFamilyAt90sxx, 0x03);
  doc->GetBufPtr()[0] = 0x12;  // junk of an image that holds nothing
  doc->FillBuffer(10, 0x55, 5);
  std::vector<uint8_t> image = Image();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(image[i], (i >= 10 && i < 15) ? 0x55 : 0xFF) << i;
  EXPECT_EQ(doc->GetCrc(), ReferenceCrc(image.data(), 2176));

  // A valid image keeps what lies outside the range; the length is cut at the end.
  doc->GetBufPtr()[0] = 0x12;
  doc->FillBuffer(kImageBufferSize - 2, 0x66, 100);
  EXPECT_EQ(doc->GetBufPtr()[0], 0x12);
  EXPECT_EQ(doc->GetBufPtr()[kImageBufferSize - 3], 0xFF);
  EXPECT_EQ(doc->GetBufPtr()[kImageBufferSize - 2], 0x66);
  EXPECT_EQ(doc->GetBufPtr()[kImageBufferSize - 1], 0x66);

  // A start at or beyond the end does nothing.
  doc->FillBuffer(kImageBufferSize, 0x00, 1);
  doc->FillBuffer(-1, 0x00, 1);
  EXPECT_EQ(doc->GetBufPtr()[kImageBufferSize - 1], 0x66);
  EXPECT_EQ(doc->GetBufPtr()[0], 0x12);
}

TEST_F(ImageTest, SwapBytesOnOddSizeTakesTheByteBeyond) {
  doc->SetDeviceType(kFamilyAt90sxx, 0x03);
  doc->SetBlockCount(5);
  for (int i = 0; i < 8; ++i) doc->GetBufPtr()[i] = static_cast<uint8_t>(i);
  doc->SwapBytes();
  const uint8_t expected[] = {1, 0, 3, 2, 5, 4, 6, 7};
  EXPECT_EQ(0, memcmp(doc->GetBufPtr(), expected, sizeof expected));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->GetCrc(), ReferenceCrc(doc->GetBufPtr(), 5));
}

TEST_F(ImageTest, DoubleBankRepeatsEveryBlock) {
  doc->SetDeviceType(kFamilyE24xx, 0x02);  // 2404: two blocks of 256
  memset(doc->GetBufPtr(), 'P', 256);
  memset(doc->GetBufPtr() + 256, 'Q', 256);
  doc->DoubleBank();
  const uint8_t* b = doc->GetBufPtr();
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(b[i], i < 512 ? 'P' : 'Q') << i;
  EXPECT_EQ(b[1024], 0xFF);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ImageTest, DoubleBankLeavesThePlaceholderSizeAlone) {
  doc->SetDeviceType(kFamilyE24xx, 0);
  memset(doc->GetBufPtr(), 'P', 256);
  doc->DoubleBank();
  EXPECT_EQ(doc->GetBufPtr()[256], 0xFF);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(ImageTest, HexLinePartsHaveTheirExactFormats) {
  setlocale(LC_ALL, "C");
  doc->SetDeviceType(kFamilyE24xx, 0x01);
  doc->FillBuffer(0, 0xFF, -1);
  for (int i = 0; i < 16; ++i) doc->GetBufPtr()[16 + i] = static_cast<uint8_t>('A' + i);
  doc->GetBufPtr()[16 + 3] = 0x00;
  doc->GetBufPtr()[16 + 4] = 0x7F;
  doc->GetBufPtr()[16 + 5] = ' ';

  EXPECT_STREQ(doc->GetHexLine(1, 0),
               "  000010) 41 42 43 00 7F 20 47 48 - 49 4A 4B 4C 4D 4E 4F 50    ABC.. GHIJKLMNOP\n");
  EXPECT_STREQ(doc->GetHexLine(1, 1), "  000010)");
  EXPECT_STREQ(doc->GetHexLine(1, 2), " 41 42 43 00 7F 20 47 48 - 49 4A 4B 4C 4D 4E 4F 50  ");
  EXPECT_STREQ(doc->GetHexLine(1, 3), "  ABC.. GHIJKLMNOP\n");
  EXPECT_STREQ(doc->GetHexLine(0, 3), "  ................\n");
  EXPECT_STREQ(doc->GetHexLine(0x20FF, 1), "  020FF0)");
  // A row beyond the buffer gives nothing rather than reading past it.
  EXPECT_STREQ(doc->GetHexLine(0x2100, 0), "");
}

struct GeometryCase {
  int family, subtype;
  long type;
  int blockSize, blockCount, split, size;
  const char* name;
  int driver;
  int bus;
};

TEST_F(ImageTest, SetDeviceTypeTakesGeometryDriverAndBusFromTheTables) {
  const GeometryCase cases[] = {
      {0x01, 0, 0x10000, 256, 253, 0, 0, "24XX Auto", kDrvE24xx, 0},
      {0x02, 0x80, 0x20080, 256, 128, 0, 32768, "24256", kDrvE24xx2, 0},
      {0x02, 0, 0x20010, 256, 16, 0, 4096, "2432", kDrvE24xx2, 0},
      {0x03, 0x1A, 0x3001A, 1, 8704, 8192, 8704, "ATmega8", kDrvAt90sxx, kBusAtMega},
      {0x03, 0x03, 0x30003, 1, 2176, 2048, 2176, "AT90S2313", kDrvAt90sxx, 1},
      {0x03, 0, 0x30000, 1, 64768, 1, 0, "AVR  Auto", kDrvAt90sxx, 7},
      {0x0B, 0x01, 0xB0001, 1, 2112, 2048, 2112, "PIC16F84A", kDrvPic168xx, 15},
      {0x0E, 0, 0xE0004, 1, 1024, 1024, 1024, "PIC12C508", kDrvPic125xx, 17},
      {0x10, 0, 0x100001, 1, 8, 0, 8, "S2430", kDrvX2444S2430, 19},
      {0x10, 0x02, 0x100002, 2, 16, 0, 32, "X2444", kDrvX2444, 18},
      {0x04, 0, 0x40001, 2, 16, 0, 32, "9306", kDrvAt93cxx, 9},
      {0x00, 0x01, 0x10001, 256, 1, 0, 256, "2402", kDrvE24xx, 0},
      {0x20, 0x05, 0x200005, 256, 0, 0, 0, "", kDrvE24xx, 0},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    doc->SetDeviceType(c.family, c.subtype);
    EXPECT_EQ(doc->GetDeviceType(), c.type);
    EXPECT_EQ(doc->GetBlockSize(), c.blockSize);
    EXPECT_EQ(doc->GetBlockCount(), c.blockCount);
    EXPECT_EQ(doc->GetSplit(), c.split);
    EXPECT_EQ(doc->GetSize(), c.size);
    EXPECT_EQ(doc->GetCurrentDevice()->GetSize(), c.size);
    EXPECT_STREQ(doc->GetDeviceName(), c.name);
    EXPECT_EQ(doc->GetCurrentDevice(), doc->GetDriver(c.driver));
    EXPECT_EQ(BusIndexOf(doc->GetCurrentDevice()->GetBus()), c.bus);
  }
}

TEST_F(ImageTest, TypeChangeKeepsTheImageAndRestoresTheRunTimeBlockSize) {
  doc->SetDeviceType(kFamilyE24xx2, 0x80);
  doc->GetBufPtr()[5] = 0x42;
  // A probe made the whole chip one block.
  doc->GetCurrentDevice()->SetBlockSize(32768);
  doc->SetDeviceType(kFamilyE24xx2, 0x80);
  EXPECT_EQ(doc->GetCurrentDevice()->GetBlockSize(), 256);
  EXPECT_EQ(doc->GetBlockSize(), 256);
  doc->SetDeviceType(kFamilyAt90sxx, 0x1A);
  EXPECT_EQ(doc->GetBufPtr()[5], 0x42);
}

TEST_F(ImageTest, AutoSubtypeIsNamedFromTheProbedBlockCount) {
  doc->SetDeviceType(kFamilyE24xx, 0);
  EXPECT_EQ(doc->GetDeviceSubtype(), 0);  // 253 banks match no chip
  doc->SetBlockCount(2);
  EXPECT_EQ(doc->GetDeviceSubtype(), 0x02);
  doc->SetBlockCount(3);
  EXPECT_EQ(doc->GetDeviceSubtype(), 0);
  doc->SetDeviceType(kFamilyE24xx, 0x08);
  EXPECT_EQ(doc->GetDeviceSubtype(), 0x08);
}

}  // namespace image_test
