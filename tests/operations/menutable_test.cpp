// The menu tables: the device menu lists exactly the catalogue's menu types
// in the order and under the names the user sees, and the ids line up.
#include "ui/menutable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "devices/catalogue.h"

namespace {

std::vector<std::string> Labels(int family) {
  std::vector<std::string> out;
  for (const DeviceMenuRow* r : DeviceSubmenu(family)) out.push_back(DeviceEntryLabel(*r));
  return out;
}

TEST(DeviceMenu, SubmenusListTheCatalogueNamesInMenuOrder) {
  const std::vector<std::vector<std::string>> expected = {
      {"24XX Auto", "2401-A", "2401-B", "2402", "2404", "2408", "2416", "24325", "24645"},
      {"24E16", "2432", "2464/2465", "24128", "24256", "24512"},
      {"AT1765", "AT17128", "AT17256", "AT17512", "AT17010"},
      {"9306", "9346", "9356", "9357", "9366", "9376", "9386"},
      {"9306", "9346", "9356", "9357", "9366", "9376", "9386"},
      {"25010", "25020", "25040", "25080", "25160", "25320", "2564X/95640", "25128", "25256"},
      {"AVR  Auto", "AT90S1200", "AT90S2313", "AT90S2323", "AT90S2333", "AT90S2343", "AT90S4414",
       "AT90S4433", "AT90S4434", "AT90S8515", "AT90C8534", "AT90S8535", "ATmega603", "ATmega103",
       "ATmega8515", "ATmega8535", "ATmega8", "ATmega16", "ATmega161", "ATmega162", "ATmega163",
       "ATmega169", "ATmega32", "ATmega323", "ATmega64", "ATmega644", "ATmega128", "ATtiny12",
       "ATtiny15", "ATtiny22", "ATtiny26", "ATtiny2313"},
      {"AT89S8252", "AT89S53"},
      {"PIC16X83", "PIC16X84", "PIC16F84A", "PIC16F870", "PIC16F871", "PIC16F872", "PIC16F873",
       "PIC16F874", "PIC16F876", "PIC16F877", "PIC16F873A", "PIC16F874A", "PIC16F876A",
       "PIC16F877A", "PIC16F627", "PIC16F628"},
      {"PIC12C508", "PIC12C509", "PIC12C508A", "PIC12C509A", "PIC12E518", "PIC12E519", "PIC12C671",
       "PIC12C672", "PIC12CE673", "PIC12CE674"},
      {"MDA2062", "NVM3060"},
      {"SDE2506"},
      {"S2430", "X2444", "X2445"},
  };
  ASSERT_EQ(expected.size(), static_cast<size_t>(kDeviceFamilyCount));
  for (int f = 0; f < kDeviceFamilyCount; ++f) {
    EXPECT_EQ(Labels(f), expected[f]) << DeviceFamilyLabel(f);
    EXPECT_EQ(TypeComboItems(f), expected[f]);
  }
  // The Microwire families share names but not types: the 8-bit one is 0x0D.
  EXPECT_EQ(GetFamily(DeviceSubmenu(4)[0]->type), 0x0D);
}

TEST(DeviceMenu, EveryEntryIsACatalogueTypeWithItsOwnId) {
  std::set<int32_t> types;
  std::set<int> ids;
  for (const DeviceMenuRow& r : DeviceMenuTable()) {
    EXPECT_NE(FindDeviceEntry(r.type), nullptr) << r.id;
    EXPECT_TRUE(types.insert(r.type).second) << r.id;
    EXPECT_TRUE(ids.insert(r.id).second) << r.id;
    EXPECT_EQ(FindDeviceRowById(r.id), &r);
  }
  // Every catalogue entry the user can name is in the table.
  for (const DeviceEntry& e : DeviceCatalogue())
    EXPECT_EQ(types.count(e.type), e.listing == Listing::kUnlisted ? 0u : 1u) << e.name;
  const DeviceMenuRow* tiny28 = FindDeviceRowById(238);
  ASSERT_NE(tiny28, nullptr);
  EXPECT_EQ(tiny28->type, 0x030082);
  EXPECT_EQ(tiny28->familyIndex, -1);
  EXPECT_FALSE(IsDeviceMenuId(184));
  EXPECT_FALSE(IsDeviceMenuId(232));
}

TEST(DeviceMenu, NameLookupFollowsTheMenuOrder) {
  struct Case { const char* name; int32_t type; };
  const Case cases[] = {
      {"24xx auto", 0x010000}, {"9346", 0x040004},   {"ATtiny28", 0x030082},
      {"at90s2313", 0x030003}, {"PIC168XX Auto", -1}, {"24XX", -1}, {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceTypeFromMenuName(c.name), c.type) << c.name;
}

TEST(MenuBar, SeparatorsAndAcceleratorsStandWhereTheUserExpectsThem) {
  // The Command menu: groups of three, then Bits/Erase/Reset, Program, calibration.
  std::vector<int> command;
  for (const TopMenu& m : MenuBar())
    if (std::string(m.label) == "&Command")
      for (const MenuEntry& e : m.entries) command.push_back(e.id);
  const std::vector<int> expected = {110, 149, 150, 0, 111, 152, 153, 0, 112, 155, 156, 0,
                                     130, 114, 115, 0, 136, 137, 0,   141, 140};
  EXPECT_EQ(command, expected);
  EXPECT_STREQ(FindMenuEntry(kMenuReload)->key, "Ctrl-L");
  EXPECT_STREQ(FindMenuEntry(kMenuRunScript)->key, "Ctrl-I");
  EXPECT_FALSE(FindMenuEntry(kMenuRunScript)->enabled);
  EXPECT_EQ(FindMenuEntry(kMenuEditBuffer)->kind, MenuEntryKind::CheckItem);
  EXPECT_EQ(FindMenuEntry(184)->familyIndex, 12);
}

TEST(CommandBars, ButtonsRunTheirMenuCommands) {
  for (int bar = 1; bar <= 2; ++bar)
    for (const ToolItem& t : CommandBar(bar))
      if (t.kind == ToolKind::Button) EXPECT_NE(FindMenuEntry(t.command), nullptr) << t.id;
  EXPECT_EQ(FindToolItem(kToolSaveProg)->command, kMenuSaveProgAs);
  EXPECT_EQ(FindToolItem(kToolNoteField)->width, 66);
}

}  // namespace
