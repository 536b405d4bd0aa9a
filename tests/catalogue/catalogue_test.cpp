#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace catalogue_test {

// Both halves are masked to 15 bits, on packing and on unpacking, which keeps every packed id
// non-negative and leaves -1 free to mean "not found" in the lookups. Example: family 0xFFFF
// becomes 0x7FFF, giving 0x7FFF0000.
TEST(DeviceTypeId, PacksFamilyAndSubtypeIntoTheirBits)
{
    EXPECT_EQ(MakeDeviceType(0x03, 0x0002), 0x030002);
    EXPECT_EQ(MakeDeviceType(0x03, 0x8002), 0x030002);         // subtype loses bit 15
    EXPECT_EQ(MakeDeviceType(0xFFFF, 0), 0x7FFF0000);           // bit 31 stays clear
    EXPECT_EQ(GetFamily(0x0B000D), 0x0B);
    EXPECT_EQ(GetSubtype(0x0B000D), 0x0D);
    EXPECT_EQ(GetFamily(static_cast<int32_t>(0xFFFFFFFFu)), 0x7FFF);
    EXPECT_EQ(GetSubtype(static_cast<int32_t>(0xFFFFFFFFu)), 0x7FFF);
}

TEST(Catalogue, EveryEntryHasItsOwnIdInACataloguedFamily)
{
    std::set<int32_t> types;
    std::set<int> families;
    for (const DeviceEntry& e : DeviceCatalogue()) {
        EXPECT_TRUE(types.insert(e.type).second) << e.name;
        EXPECT_NE(FindDeviceFamily(GetFamily(e.type)), nullptr) << e.name;
        EXPECT_EQ(FindDeviceEntry(e.type), &e) << e.name;
        families.insert(GetFamily(e.type));
    }
    // Every family has its entries.
    for (const DeviceFamily& f : DeviceFamilies())
        EXPECT_EQ(families.count(f.family), 1u) << f.driver;
}

// Blocks, bytes and address size are separate columns because none can stand in for another. The
// 2416 has 8 blocks of 256 bytes, 2048 in all, while the 9306 has 16 blocks of 2 bytes but an
// address size of 64. For parts with program memory, progSize is the share of the blocks that
// holds the program: the AT90S1200 has 1088 blocks, 1024 of them program, which leaves 64 for
// data.
struct EntryCase {
    int32_t type;
    const char* name;
    int blocks;
    int bytes;
    int addrSize;
    int progSize;
};

// A spread over every family, with the entries whose columns differ from
// their neighbours'.
const EntryCase kEntries[] = {
    {0x010000, "24XX Auto", 253, 0xFD00, 253, 0},
    {0x010008, "2416", 8, 2048, 8, 0},
    {0x110001, "2401-A", 1, 128, 1, 0},
    {0x130001, "2401-B", 1, 128, 1, 0},
    {0x080020, "24645", 32, 8192, 32, 0},
    {0x020100, "24512", 256, 65536, 256, 0},
    {0x120006, "AT17010", 131072, 131072, 131072, 0},
    {0x040001, "9306", 16, 32, 64, 0},
    {0x040004, "9346", 64, 128, 64, 0},
    {0x040020, "9376", 512, 1024, 1024, 0},
    {0x0D0008, "9356", 256, 256, 512, 0},
    {0x0D0040, "9386", 2048, 2048, 2048, 0},
    {0x060004, "25040", 512, 512, 512, 0},
    {0x090020, "2564X/95640", 8192, 8192, 8192, 0},
    {0x030000, "AVR  Auto", 0xFD00, 0xFD00, 0xFD00, 1},
    {0x030002, "AT90S1200", 1088, 1088, 1088, 1024},
    {0x030009, "ATmega103", 135168, 135168, 135168, 131072},
    {0x030082, "ATtiny28", 2048, 2048, 2048, 2048},
    {0x0A0002, "AT89S8252", 10240, 10240, 10240, 8192},
    {0x0A0004, "AT89S53", 12288, 12288, 12288, 12288},
    {0x050002, "PIC16X83", 1088, 1088, 1088, 1024},
    {0x0B0000, "PIC168XX Auto", 0xFD00, 0xFD00, 0xFD00, 0},
    {0x0B0020, "PIC16F627", 2176, 2176, 2176, 2048},
    {0x0E0033, "PIC12CE674", 4096, 4096, 4096, 4096},
    {0x0C0004, "NVM3060", 512, 512, 512, 0},
    {0x070001, "SDE2506", 128, 128, 128, 0},
    {0x100001, "S2430", 8, 8, 8, 0},
    {0x100003, "X2445", 16, 32, 16, 0},
};

TEST(Catalogue, EntriesHaveTheirSizesSplitsAndNames)
{
    for (const EntryCase& c : kEntries) {
        SCOPED_TRACE(c.name);
        const int family = GetFamily(c.type);
        const int subtype = GetSubtype(c.type);
        EXPECT_STREQ(GetTypeName(family, subtype), c.name);
        EXPECT_STREQ(GetTypeNameById(c.type), c.name);
        EXPECT_EQ(GetTypeSize(family, subtype), c.blocks);
        // The byte size is not a column of its own but the product of block count and block size,
        // as in 253 * 256 = 0xFD00 for the 24XX Auto entry.
        EXPECT_EQ(GetTypeSize(family, subtype) * GetTypeBlockSize(family, subtype), c.bytes);
        EXPECT_EQ(GetTypeAddrSize(family, subtype), c.addrSize);
        EXPECT_EQ(GetTypeProgSize(family, subtype), c.progSize);
    }
}

// The block size belongs to the family, so all subtypes of one family share it. An unknown family
// answers 0, which also turns any size computed from it into 0.
TEST(Catalogue, FamiliesKnowTheirBlockSize)
{
    EXPECT_EQ(GetFamilyBlockSize(kFamilyE24xx), 256);
    EXPECT_EQ(GetFamilyBlockSize(kFamilyE24xx1), 128);
    EXPECT_EQ(GetFamilyBlockSize(kFamilyAt93cxx), 2);
    EXPECT_EQ(GetFamilyBlockSize(kFamilyX2444), 2);
    EXPECT_EQ(GetFamilyBlockSize(0x0F), 0);
}

// The marker is compared with the size in bytes, not in blocks: 24XX Auto reaches it as 253 blocks
// of 256, the AVR and PIC168XX ones as 0xFD00 blocks of 1. A real chip whose size came to the same
// product would be taken for an Auto entry, so the test walks the whole catalogue.
TEST(Catalogue, OnlyTheThreeAutoEntriesCarryTheAutoSizeMarker)
{
    std::set<int32_t> autos;
    for (const DeviceEntry& e : DeviceCatalogue()) {
        const int family = GetFamily(e.type);
        const int subtype = GetSubtype(e.type);
        if (GetTypeSize(family, subtype) * GetTypeBlockSize(family, subtype) == kAutoSizeMarker)
            autos.insert(e.type);
    }
    EXPECT_EQ(autos, (std::set<int32_t>{0x010000, 0x030000, 0x0B0000}));
}

TEST(Catalogue, LookupsOfAbsentTypesAnswerNotFound)
{
    struct Absent {
        int family;
        int subtype;
    };
    const Absent kAbsent[] = {
        {0x00, 0},     // no family 0
        {0x0F, 1},     // gap in the family numbers
        {0x15, 1},     // beyond the last family
        {0x14, 7},     // SPI flash subtype not listed
        {0x08, 0},     // family without an Auto entry
        {0x01, 3},     // subtype not listed
        {0x03, 0x8002},        // bit 15 set: not an alias of AT90S1200
        {0x10003, 0x0002},     // family beyond 15 bits: not an alias of family 0x03
        {0x03, -1},
        {-1, 0},
    };
    for (const Absent& a : kAbsent) {
        SCOPED_TRACE(testing::Message() << std::hex << a.family << ":" << a.subtype);
        EXPECT_EQ(GetTypeSize(a.family, a.subtype), 0);
        EXPECT_EQ(GetTypeAddrSize(a.family, a.subtype), -1);
        EXPECT_EQ(GetTypeProgSize(a.family, a.subtype), 0);
        EXPECT_EQ(GetTypeName(a.family, a.subtype), nullptr);
        EXPECT_EQ(GetTypeBlockSize(a.family, a.subtype), 0);
    }
    EXPECT_EQ(GetTypeNameById(0x0F0001), nullptr);
    EXPECT_EQ(GetTypeNameById(0x038002), nullptr);
    EXPECT_EQ(FindDeviceEntry(0), nullptr);
    EXPECT_EQ(FindDeviceFamily(0x0F), nullptr);
}

// These types are in the catalogue, yet they answer the same 0 as an absent type. A zero program
// size alone does not tell the two apart; a null name does.
TEST(Catalogue, MemoryFamiliesHaveNoProgramSize)
{
    EXPECT_EQ(GetTypeProgSize(kFamilyE24xx2, 0x100), 0);
    EXPECT_EQ(GetTypeProgSize(kFamilyAt25xxx, 0x80), 0);
}

// The index is a zero-based position that restarts in each family and can't be derived from the
// subtype: subtype 8 of family 0x01 sits at 4, and subtype 0x0A of the AVR family at 3. Inserting
// or moving an entry shifts the indexes behind it.
TEST(Catalogue, TypeIndexCountsWithinTheFamilyInArrayOrder)
{
    EXPECT_EQ(GetTypeIndex(0x010000), 0);
    EXPECT_EQ(GetTypeIndex(0x010008), 4);
    EXPECT_EQ(GetTypeIndex(0x110001), 0);            // a family of its own
    EXPECT_EQ(GetTypeIndex(0x03000A), 3);            // AT90S2323 after 2313
    EXPECT_EQ(GetTypeIndex(0x030084), 32);           // ATtiny2313 closes the AVR array
    EXPECT_EQ(GetTypeIndex(0x0B0021), 14);           // PIC16F628 closes its array
    EXPECT_EQ(GetTypeIndex(0x030001), -1);
    EXPECT_EQ(GetTypeIndex(0x0F0000), -1);
    // With bit 31 masked off this would read as 0x030002, so the index lookup must not unpack the
    // id before comparing.
    EXPECT_EQ(GetTypeIndex(static_cast<int32_t>(0x80030002u)), -1);   // bit 31 set
}

// The search key is the block count, not the byte count, and only the given family is searched.
// Several chips can share a count, so array order decides: 2176 blocks gives the AT90S2313
// although four others match. A count that no entry has answers -1 and is not rounded to a
// neighbour.
TEST(TypeFromSize, ReturnsTheFirstEntryOfThatBlockCount)
{
    struct Case {
        int family;
        int blocks;
        int32_t type;
    };
    const Case kCases[] = {
        {kFamilyAt90sxx, 16896, 0x030022},    // ATmega16 before ATmega161
        {kFamilyAt90sxx, 2176, 0x030003},     // AT90S2313 before 2323, 2333, 2343, ATtiny22
        {kFamilyAt90sxx, 8704, 0x030005},     // AT90S8515 before AT90C8534 and the megas
        {kFamilyAt90sxx, 1088, 0x030002},
        {kFamilyAt90sxx, kAutoSizeMarker, 0x030000},
        {kFamilyE24xx, 253, 0x010000},
        {kFamilyE24xx, 4, 0x010004},
        {kFamilyE24xx, 3, -1},                // three banks answered
        {kFamilyE24xx2, 256, 0x020100},
        {kFamilyE24xx2, 512, -1},             // doubling the largest
        {kFamilyAt93cxx, 128, 0x040008},      // 9356 before 9357
        {kFamilyAt93cxx8, 128, 0x0D0004},     // each family searched alone
        {kFamilyX2444, 16, 0x100002},
        {kFamilyPic168xx, 8320, 0x0B0005},    // PIC16F873 before 874, 873A, 874A
        {kFamilyPic125xx, 1024, 0x0E0004},
        {0x0F, 1, -1},
        {0x00, 0, -1},
        {0x10003, 1088, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.family << " " << std::dec << c.blocks);
        EXPECT_EQ(GetTypeFromSize(c.family, c.blocks), c.type);
    }
}

// Apart from case, the whole text must match: blanks are neither trimmed nor merged, and a shorter
// or longer text is refused. The x8 and x16 endings are understood only for names that both
// Microwire families carry; without an ending, the 16-bit family is found first.
TEST(TypeFromName, MatchesIgnoringCaseInMenuOrder)
{
    struct Case {
        const char* text;
        int32_t type;
    };
    const Case kCases[] = {
        {"AT90S2313", 0x030003},
        {"at90s2313", 0x030003},
        {"aT90s2313", 0x030003},
        {"9346", 0x040004},          // 16-bit Microwire wins over the 8-bit one
        {"9346x8", 0x0D0004},        // the organisation picks the family
        {"9386X8", 0x0D0040},
        {"9346x16", 0x040004},
        {"2402x8", -1},              // only where two families share a name
        {"9306", 0x040001},
        {"9386", 0x040040},
        {"2564x/95640", 0x090020},
        {"AVR  Auto", 0x030000},
        {"avr  auto", 0x030000},
        {"24xx auto", 0x010000},
        {"ATtiny28", 0x030082},      // not in a submenu, still found by name
        {"S2430", 0x100001},
        {"PIC168XX Auto", -1},       // no menu entry
        {"AVR Auto", -1},            // the name has two blanks
        {"AT90S2313 ", -1},
        {" AT90S2313", -1},
        {"AT90S231", -1},
        {"AT90S23133", -1},
        {"", -1},
        {"24C02", -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(GetTypeFromName(c.text), c.type);
    }
    // A null name is accepted and answers like an unknown one.
    EXPECT_EQ(GetTypeFromName(nullptr), -1);
}

TEST(TypeFromName, EveryListedNameLeadsBackToAnEntryOfThatName)
{
    for (const DeviceEntry& e : DeviceCatalogue()) {
        SCOPED_TRACE(e.name);
        const int32_t found = GetTypeFromName(e.name);
        // An unlisted entry can still be looked up by id, but its name must not select it.
        if (e.listing == Listing::kUnlisted) {
            EXPECT_EQ(found, -1);
            continue;
        }
        ASSERT_NE(found, -1);
        EXPECT_STREQ(GetTypeNameById(found), e.name);
        // The 8-bit Microwire entries share names with the 16-bit ones, so their plain name may
        // lead to the other family. Entry 0x0D0004, for instance, is called 9346, which reads back
        // as 0x040004.
        if (GetFamily(e.type) != kFamilyAt93cxx8) {
            EXPECT_EQ(found, e.type);
        }
    }
}

// This closes the gap left by shared names: the unique name must read back as exactly the type it
// came from. It differs from the plain name only where the plain name leads elsewhere, as with
// 9346x8 for 0x0D0004.
TEST(TypeFromName, EveryListedTypeHasANameThatReadsBackAsIt)
{
    for (const DeviceEntry& e : DeviceCatalogue()) {
        if (e.listing == Listing::kUnlisted)
            continue;
        const std::string name = GetTypeUniqueName(e.type);
        EXPECT_EQ(GetTypeFromName(name.c_str()), e.type) << name;
        // Names in use keep their meaning: only a shared name gets more.
        if (GetTypeFromName(e.name) == e.type)
            EXPECT_EQ(name, e.name);
    }
    EXPECT_EQ(GetTypeUniqueName(0x0D0004), "9346x8");
    EXPECT_EQ(GetTypeUniqueName(0x7F0001), "");
}

TEST(Families, MenuGroupsDefaultSubtypesAndOrder)
{
    const auto families = DeviceFamilies();
    ASSERT_FALSE(families.empty());
    EXPECT_EQ(families.front().family, kFamilyE24xx);
    EXPECT_EQ(families.back().family, kFamilySpiFlash);

    // Families sharing a menu group follow one another: 14 groups in all.
    int groups = 0;
    for (std::size_t i = 0; i < families.size(); ++i)
        if (i == 0 || std::string(families[i].menuGroup) != families[i - 1].menuGroup)
            ++groups;
    EXPECT_EQ(groups, 14);
    EXPECT_STREQ(FindDeviceFamily(kFamilyE24xx5)->menuGroup, "I2C Bus 8bit eeprom");
    EXPECT_STREQ(FindDeviceFamily(kFamilyPic168xx)->menuGroup, "PIC 16 micro");

    struct Case {
        int family;
        int subtype;
    };
    const Case kDefaults[] = {
        {kFamilyE24xx2, 0x10}, {kFamilyAt93cxx, 1}, {kFamilyAt89sxx, 2}, {kFamilyAt17xxx, 2},
        {kFamilyAt25xxx, 4},   {kFamilyNvm3060, 4}, {kFamilyPic125xx, 4}, {kFamilyE24xx, 0},
        {kFamilyAt90sxx, 0},   {kFamilyPic168xx, 0}, {kFamilyE24xx5, 0}, {0x0F, 0},
        {kFamilyPic16xx, 1},   {kFamilyAt250xx, 1}, {kFamilySde2506, 1}, {kFamilyAt93cxx8, 1},
        {kFamilyX2444, 1},     {kFamilyE24xx1, 1},  {kFamilyE2401, 1},  {kFamilySpiFlash, 0},
    };
    for (const Case& c : kDefaults) {
        EXPECT_EQ(GetFamilyDefaultSubtype(c.family), c.subtype) << std::hex << c.family;
        if (c.subtype != 0) {   // a substituted subtype names a real entry
            EXPECT_NE(GetTypeName(c.family, c.subtype), nullptr) << std::hex << c.family;
        }
    }
}

// Page size does not determine how the end of a page write is detected: types 0x030009 and
// 0x030030 both have 256-byte pages, but the first is timed and the second polled. Engines other
// than kAtMega have a page size of 0, and their completion column is left unchecked.
TEST(AvrEngines, EachAvrTypeNamesItsProgrammingEngine)
{
    struct Case {
        int32_t type;
        AvrEngine engine;
        int pageBytes;
        PageCompletion completion;
    };
    const Case kCases[] = {
        {0x030000, AvrEngine::kAvr1200, 0, PageCompletion::kPoll},
        {0x030002, AvrEngine::kAvr1200, 0, PageCompletion::kPoll},
        {0x03000F, AvrEngine::kAt90s, 0, PageCompletion::kPoll},
        {0x030082, AvrEngine::kAt90s, 0, PageCompletion::kPoll},
        {0x03001A, AvrEngine::kAtMega, 64, PageCompletion::kPoll},
        {0x030026, AvrEngine::kAtMega, 128, PageCompletion::kPoll},
        {0x030008, AvrEngine::kAtMega, 256, PageCompletion::kTimed},
        {0x030009, AvrEngine::kAtMega, 256, PageCompletion::kTimed},
        {0x030030, AvrEngine::kAtMega, 256, PageCompletion::kPoll},
        {0x030084, AvrEngine::kAtMega, 32, PageCompletion::kPoll},
    };
    for (const Case& c : kCases) {
        const DeviceEntry* e = FindDeviceEntry(c.type);
        // The assertion has to come before the trace line, which already reads the entry's name.
        ASSERT_NE(e, nullptr) << std::hex << c.type;
        SCOPED_TRACE(e->name);
        EXPECT_EQ(e->avrEngine, c.engine);
        EXPECT_EQ(e->pageBytes, c.pageBytes);
        if (c.engine == AvrEngine::kAtMega) {
            EXPECT_EQ(e->completion, c.completion);
        }
    }
    EXPECT_EQ(FindDeviceEntry(0x0A0002)->avrEngine, AvrEngine::kNone);
}

}  // namespace catalogue_test
