// Every I2C entry of the catalogue against its chip model on the simulated
// Serix board: write a random image, verify it, and read it back in a second
// run of the program (a fresh application and document over the same chip
// file). The chip file itself must hold the image, byte for byte, so a
// driver and a model that agree on a wrong mapping cannot pass.
#include <ostream>
#include <cstring>

#include "tests/i2c/i2cfixture.h"

namespace roundtrip_test {

struct Entry {
  int32_t type;
  const char* part;
};

const Entry kEntries[] = {
    {0x010001, "24C02"},     {0x010002, "24C04"},     {0x010004, "24C08"},     {0x010008, "24C16"},
    {0x110001, "24C01"},     {0x110001, "24C01-ANY"}, {0x130001, "24C01-B"},   {0x080010, "24C325"},
    {0x080020, "24C645"},    {0x020008, "24E16"},     {0x020010, "24C32"},     {0x020020, "24C64"},
    {0x020020, "24C65"},     {0x020040, "24C128"},    {0x020080, "24C256"},    {0x020100, "24C512"},
    {0x120002, "AT17LV65"},  {0x120003, "AT17LV128"}, {0x120004, "AT17LV256"}, {0x120005, "AT17LV512"},
    {0x120006, "AT17LV010"},
    // "24XX Auto": the write finds the size first.
    {0x010000, "24C02"},     {0x010000, "24C04"},     {0x010000, "24C08"},     {0x010000, "24C16"},
};

bool IsAuto(int32_t type) { return GetFamily(type) == kFamilyE24xx && GetSubtype(type) == 0; }

void PrintTo(const Entry& e, std::ostream* os) { *os << e.part; }

class RoundTrip : public SimFolder, public ::testing::WithParamInterface<Entry> {};

TEST_P(RoundTrip, WriteVerifyAndReadBackInASecondRun) {
  const Entry& e = GetParam();
  const I2CChipFacts* facts = FindI2CChip(e.part);
  ASSERT_NE(facts, nullptr);
  SimSetup setup;
  setup.part = e.part;
  std::vector<uint8_t> image;
  {
    SimRun run(folder, setup);
    run.Select(e.type);
    const int size = run.doc->GetSize();
    ASSERT_EQ(size, IsAuto(e.type) ? 0 : facts->sizeBytes) << GetTypeNameById(e.type);
    image = RandomBytes(static_cast<size_t>(facts->sizeBytes), static_cast<unsigned>(e.type));
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_GT(run.doc->WriteDevice(kAllMem).count, 0);
    EXPECT_EQ(run.doc->GetSize(), facts->sizeBytes);
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK);
  }
  EXPECT_EQ(ChipMemory(e.part), image) << "the chip does not hold the image";
  {
    SimRun second(folder, setup);
    second.Select(e.type);
    second.doc->ClearBuffer(kAllMem);
    ASSERT_GT(second.doc->ReadDevice(kAllMem).count, 0);
    EXPECT_EQ(second.doc->GetSize(), facts->sizeBytes);
    EXPECT_EQ(memcmp(second.Image(), image.data(), image.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, RoundTrip, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                           std::string name = std::string(IsAuto(info.param.type) ? "Auto_" : "") + info.param.part;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace roundtrip_test
