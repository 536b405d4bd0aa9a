// The catalogue against the simulator's chip models: the models are written
// from the datasheets on their own, so a part both know must agree on what
// the engines are told (identity, sizes, flash page).
#include <gtest/gtest.h>

#include <string>

#include "catalogue/catalogue.h"
#include "sim/chipavr.h"
#include "sim/chippicfacts.h"

namespace modelfacts_test {

// The catalogue entry of a model's part in one family, null when none.
const DeviceEntry* EntryNamed(int family, const std::string& part)
{
    const int32_t type = GetTypeFromName(part.c_str());
    return type >= 0 && GetFamily(type) == family ? FindDeviceEntry(type) : nullptr;
}

TEST(CatalogueAgainstModels, AvrIdentitySizesAndPages)
{
    int shared = 0;
    for (const AvrChipFacts& f : AvrChipTable()) {
        const DeviceEntry* e = EntryNamed(kFamilyAt90sxx, f.part);
        if (e == nullptr)
            continue;   // test-only variants of a part
        SCOPED_TRACE(f.part);
        ++shared;
        const int signature = (f.signature1 << 8) | f.signature2;
        EXPECT_TRUE(e->chipId == signature || e->chipIdOld == signature) << std::hex << signature;
        EXPECT_EQ(GetTypeFromChipId(kFamilyAt90sxx, signature), e->type);
        EXPECT_EQ(e->progSize, f.flashBytes);
        EXPECT_EQ(e->blocks - e->progSize, f.eepromBytes);
        if (f.kind == AvrChipKind::kMega) {
            EXPECT_EQ(e->avrEngine, AvrEngine::kAtMega);
            EXPECT_EQ(e->pageBytes, f.pageBytes);
        } else {
            EXPECT_NE(e->avrEngine, AvrEngine::kAtMega);
        }
    }
    EXPECT_GT(shared, 0);
}

TEST(CatalogueAgainstModels, Pic16DeviceIdsAndSizes)
{
    int shared = 0;
    for (const Pic16Facts& f : Pic16ChipTable()) {
        const int32_t type = GetTypeFromName(f.part);
        if (type < 0)
            continue;
        const DeviceEntry* e = FindDeviceEntry(type);
        SCOPED_TRACE(f.part);
        ++shared;
        EXPECT_EQ(e->progSize, 2 * f.programWords);
        EXPECT_EQ(e->blocks - e->progSize, f.dataBytes);
        if (f.deviceId >= 0) {
            EXPECT_EQ(e->chipId, f.deviceId & 0x3FE0);
            EXPECT_EQ(GetTypeFromChipId(GetFamily(type), f.deviceId & 0x3FE0), type);
        } else {
            EXPECT_EQ(e->chipId, -1);
        }
    }
    EXPECT_GT(shared, 0);
}

TEST(CatalogueChipIds, UnknownOrMalformedAnswersNameNoType)
{
    EXPECT_EQ(GetTypeFromChipId(kFamilyAt90sxx, 0x9307), 0x03001A);
    EXPECT_EQ(GetTypeFromChipId(kFamilyAt90sxx, 0x0601), 0x030008) << "an early ATmega603";
    EXPECT_EQ(GetTypeFromChipId(kFamilyAt90sxx, 0x0560), -1) << "a PIC's id in the AVR family";
    EXPECT_EQ(GetTypeFromChipId(kFamilyPic168xx, 0x0560), 0x0B0001);
    EXPECT_EQ(GetTypeFromChipId(kFamilyAt90sxx, 0xFFFF), -1);
    EXPECT_EQ(GetTypeFromChipId(kFamilyAt90sxx, -1), -1) << "an entry without an id";
    EXPECT_EQ(GetTypeFromChipId(0, 0x9307), -1);
}

}  // namespace modelfacts_test
