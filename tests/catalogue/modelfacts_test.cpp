// The catalogue against the simulator's chip models: the models are written
// from the datasheets on their own, so a part both know must agree on what
// the engines are told (identity, sizes, flash page).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "catalogue/catalogue.h"
#include "sim/chipavr.h"
#include "sim/chipi2cfacts.h"
#include "sim/chipmicrowire.h"
#include "sim/chippicfacts.h"
#include "sim/chipspifacts.h"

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

// An EEPROM's write page: a page write the catalogue allows must fit the
// chip's page buffer, or the chip wraps it over the page's start. Where an
// entry names two parts ("2464/2465") its page must fit each of them.
TEST(CatalogueAgainstModels, I2cAndSpiEepromPages)
{
    struct Pair {
        const char* entry;   // the catalogue's name
        const char* part;    // the model's part
    };
    const Pair kPairs[] = {
        {"2401-A", "24C01"},      {"2401-B", "24C01-B"},      {"2402", "24C02"},
        {"2404", "24C04"},        {"2408", "24C08"},          {"2416", "24C16"},
        {"24325", "24C325"},      {"24645", "24C645"},        {"24E16", "24E16"},
        {"2432", "24C32"},        {"2464/2465", "24C64"},     {"2464/2465", "24C65"},
        {"24128", "24C128"},      {"24256", "24C256"},        {"24512", "24C512"},
        {"AT1765", "AT17LV65"},   {"AT17128", "AT17LV128"},   {"AT17256", "AT17LV256"},
        {"AT17512", "AT17LV512"}, {"AT17010", "AT17LV010"},
        {"25010", "25010"},       {"25020", "25020"},         {"25040", "25040"},
        {"25080", "25080"},       {"25160", "25160"},         {"25320", "25320"},
        {"2564X/95640", "25640"}, {"2564X/95640", "95640"},   {"25128", "25128"},
        {"25256", "25256"},
    };
    std::set<int32_t> paired;
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(std::string(p.part) + " as " + p.entry);
        int modelPage = 0, modelBytes = 0;
        if (const I2CChipFacts* f = FindI2CChip(p.part)) {
            modelPage = f->pageBytes;
            modelBytes = f->sizeBytes;
        }
        for (const SpiChipFacts& f : SpiChipTable())
            if (std::string(f.part) == p.part) {
                modelPage = f.pageBytes;
                modelBytes = f.sizeBytes;
            }
        ASSERT_GT(modelPage, 0) << "no model of the part";
        const DeviceEntry* e = nullptr;
        for (const DeviceEntry& c : DeviceCatalogue())
            if (std::string(c.name) == p.entry && c.avrEngine == AvrEngine::kNone)
                e = &c;
        ASSERT_NE(e, nullptr);
        paired.insert(e->type);
        const int family = GetFamily(e->type), subtype = GetSubtype(e->type);
        EXPECT_EQ(GetTypeSize(family, subtype) * GetTypeBlockSize(family, subtype), modelBytes);
        if (std::string(e->name).find('/') == std::string::npos)
            EXPECT_EQ(e->pageBytes, modelPage);
        else
            EXPECT_TRUE(e->pageBytes > 0 && modelPage % e->pageBytes == 0) << e->pageBytes;
    }
    // Every catalogued EEPROM with a write page is checked against a model.
    for (const DeviceEntry& e : DeviceCatalogue())
        if (e.pageBytes > 0 && e.avrEngine == AvrEngine::kNone)
            EXPECT_EQ(paired.count(e.type), 1u) << e.name;
}

// A 93Cx6 in either organisation: the words it holds and the width of the
// address field it decodes, which the engine sends in full.
TEST(CatalogueAgainstModels, MicrowireWordsAndAddressField)
{
    int shared = 0;
    for (const DeviceEntry& e : DeviceCatalogue()) {
        const int family = GetFamily(e.type);
        if (family != kFamilyAt93cxx && family != kFamilyAt93cxx8)
            continue;
        // "9346" is the 93C46; the 8-bit family holds its x8 organisation.
        const std::string part = std::string("93C") + (e.name + 2) + (family == kFamilyAt93cxx8 ? "-X8" : "");
        SCOPED_TRACE(part);
        const MicrowireChipFacts* f = FindMicrowireChip(part);
        ASSERT_NE(f, nullptr);
        ++shared;
        EXPECT_EQ(f->wordBits, family == kFamilyAt93cxx ? 16 : 8);
        EXPECT_EQ(GetTypeSize(family, GetSubtype(e.type)), f->words);
        EXPECT_EQ(GetTypeAddrSize(family, GetSubtype(e.type)), 1 << f->addressBits);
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
