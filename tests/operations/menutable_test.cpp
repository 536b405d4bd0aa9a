// The menu tables: the device menu lists exactly the catalogue's menu types
// in the order and under the names the user sees, and the ids line up.
#include "ui/menutable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "boards/businterface.h"
#include "catalogue/catalogue.h"
#include "ui/chipsearch.h"

namespace menutable_test {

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
      {"W25Q16", "W25Q32", "W25Q64", "W25Q128", "W25Q256", "W25Q512", "MX25L3206E", "MX25L6406E",
       "MX25L12835F", "MX25L25635F", "GD25Q32", "GD25Q64", "GD25Q128", "EN25Q32", "EN25Q64", "EN25Q128",
       "SST25VF016B", "SST25VF032B", "AT25DF321", "AT25DF641", "IS25LP064", "IS25LP128", "IS25LP256",
       "SPI flash Auto"},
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

// The rows are the catalogue's: a type the user can pick from a submenu
// sits under its family's menu group, and no device id is taken by another
// menu entry or submenu.
TEST(DeviceMenu, RowsAreTheCatalogueMenuFields) {
  std::set<int> otherIds;
  for (const TopMenu& menu : MenuBar())
    for (const MenuEntry& e : menu.entries)
      if (e.id != 0) otherIds.insert(e.id);
  for (int f = 0; f < kDeviceFamilyCount; ++f) otherIds.insert(DeviceFamilySubmenuId(f));
  for (const DeviceEntry& e : DeviceCatalogue()) {
    SCOPED_TRACE(e.name);
    const DeviceMenuRow* row = FindDeviceRowByType(e.type);
    if (e.listing == Listing::kUnlisted) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->id, e.menuId);
    EXPECT_EQ(otherIds.count(row->id), 0u) << row->id;
    if (e.listing == Listing::kByNameOnly) {
      EXPECT_EQ(row->familyIndex, -1);
      EXPECT_EQ(row->position, -1);
    } else {
      ASSERT_GE(row->familyIndex, 0);
      EXPECT_STREQ(DeviceFamilyLabel(row->familyIndex), FindDeviceFamily(GetFamily(e.type))->menuGroup);
      EXPECT_EQ(FindDeviceRow(row->familyIndex, row->position), row);
    }
  }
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

// Every family submenu is reached from the keyboard by a letter of its own.
TEST(DeviceMenu, SubmenusHaveMnemonicsOfTheirOwn) {
  std::set<char> letters;
  for (const TopMenu& m : MenuBar()) {
    if (std::string(m.label) != "&Device") continue;
    for (const MenuEntry& e : m.entries) {
      const std::string label = e.label;
      const size_t amp = label.find('&');
      ASSERT_NE(amp, std::string::npos) << label;
      ASSERT_LT(amp + 1, label.size()) << label;
      EXPECT_TRUE(letters.insert(static_cast<char>(std::tolower(label[amp + 1]))).second) << label;
    }
  }
  EXPECT_EQ(letters.size(), static_cast<size_t>(kDeviceFamilyCount));
  // The family combo shows the labels without the mark.
  EXPECT_EQ(FamilyComboItems()[0], "I2C Bus 8bit eeprom");
}

// The menu bar as the user reads it, written out: "-" is a separator.
TEST(MenuBar, EveryEntryHasItsIdLabelAndKey) {
  struct Entry {
    int id;
    const char* label;
    const char* key;
  };
  struct Menu {
    const char* label;
    std::vector<Entry> entries;
  };
  const Entry sep{0, "-", ""};
  const std::vector<Menu> expected = {
      {"&File",
       {{32100, "&New Window", "Ctrl-N"}, sep, {32101, "&Open Device File...", "Ctrl-O"},
        {143, "Open &Program (FLASH) File...", ""}, {144, "Open &Data (EEPROM) File...", ""}, sep,
        {32103, "&Save Device File", "Ctrl-S"}, {32104, "Save Device File &As...", "Ctrl-Shift-S"},
        {146, "Save Program (&FLASH) File As...", ""}, {147, "Save Data (&EEPROM) File As...", ""}, sep,
        {135, "&Reload Files", "Ctrl-L"}, {32105, "Prin&t...", "Ctrl-P"}, sep, {32102, "&Close", "Ctrl-W"},
        {32108, "E&xit", "Ctrl-Q"}, sep, {132, " ", ""}, {133, " ", ""}, {32140, " ", ""}, {32141, " ", ""},
        {32142, " ", ""}, {32143, " ", ""}, {32144, " ", ""}, {32145, " ", ""}}},
      {"&Edit",
       {{32120, "&Undo", "Ctrl-Z"}, {32121, "&Redo", "Ctrl-Shift-Z"}, sep, {32122, "Cu&t", "Ctrl-X"},
        {32123, "&Copy", "Ctrl-C"}, {32124, "&Paste", "Ctrl-V"}, {32125, "Select &All", "Ctrl-A"}, sep,
        {32126, "F&ind...", "Ctrl-F"}, {32127, "Find Ne&xt", "F3"}, {32128, "&Go to Address...", "Ctrl-G"},
        {32129, "PIC Program as &Words", ""}, sep,
        {119, "Edit &Note...", ""}, sep, {120, "Edit Bu&ffer enabled", ""}}},
      {"&Device",
       {{163, "I2C Bus &8bit eeprom", ""}, {164, "I2C Bus &16bit eeprom", ""}, {165, "I2C Bus A&T17 eeprom", ""},
        {166, "&MicroWire16 eeprom", ""}, {167, "Micro&Wire8 eeprom", ""}, {168, "&SPI eeprom", ""},
        {169, "&AVR micro", ""}, {170, "AT8&9S micro", ""}, {171, "&PIC 16 micro", ""}, {172, "PIC 1&2 micro", ""},
        {173, "&ImBus eeprom", ""}, {174, "S&DE2506 eeprom", ""}, {184, "&X2444 eeprom", ""},
        {500, "SPI &flash", ""}}},
      {"&Command",
       {{110, "&Read All", "Ctrl-R"}, {149, "Read Program (FLASH)", ""}, {150, "Read Data (EEPROM)", ""}, sep,
        {111, "&Write All", "Ctrl-Shift-W"}, {152, "Write Program (&FLASH)", ""}, {153, "Write Data (EEPROM)", ""}, sep,
        {112, "&Verify All", "Ctrl-Shift-V"}, {155, "Verify Program (FLASH)", ""}, {156, "Verify Data (EEPROM)", ""}, sep,
        {130, "Security and Configuration &Bits...", "Ctrl-Shift-B"}, {114, "&Erase", "Ctrl-E"},
        {115, "Rese&t", "Ctrl-T"}, sep, {136, "&Program", "Ctrl-Shift-P"}, {137, "Program Options...", ""}, sep,
        {141, "Read Osc.Calibration Byte", "Ctrl-Shift-O"}, {140, "Osc. Calibration Options...", ""}}},
      {"Scri&pt", {{160, "&Load and Run...", ""}, sep, {162, "&Run", "Ctrl-I"}}},
      {"&Utility",
       {{121, "&Clear Buffer", "Ctrl-Shift-Del"}, {122, "&Fill Buffer...", ""}, {123, "&Double Bank", ""},
        {125, "&Byte Swap", ""}, {139, "Set Serial&Number", "Ctrl-Shift-N"}, sep, {138, "SerialNumber C&onfig...", ""}}},
      {"&Setup",
       {{106, "&Interface Setup...", ""}, {107, "&Calibration", ""}, sep, {32130, "Bus &Speed...", ""},
        {32131, "&Verify after Write", ""}}},
      {"&?", {{118, "&Help", "F1"}, sep, {117, "&About", ""}}},
  };
  const auto bar = MenuBar();
  ASSERT_EQ(bar.size(), expected.size());
  for (size_t i = 0; i < bar.size(); ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_STREQ(bar[i].label, expected[i].label);
    ASSERT_EQ(bar[i].entries.size(), expected[i].entries.size());
    for (size_t j = 0; j < bar[i].entries.size(); ++j) {
      const MenuEntry& e = bar[i].entries[j];
      const Entry& x = expected[i].entries[j];
      SCOPED_TRACE(x.label);
      EXPECT_EQ(e.id, x.id);
      EXPECT_STREQ(e.kind == MenuEntryKind::Separator ? "-" : e.label, x.label);
      EXPECT_STREQ(e.key, x.key);
    }
  }
}

// The controls that busy disables and the entries that need separate
// program and data memory.
TEST(ControlLists, AreTheFixedIds) {
  const auto list = [](std::span<const int> ids) { return std::set<int>(ids.begin(), ids.end()); };
  EXPECT_EQ(list(BusyControls()), (std::set<int>{321, 323, 293, 296, 302, 303, 306, 310, 311, 313}));
  EXPECT_EQ(list(SplitMenuEntries()), (std::set<int>{149, 150, 152, 153, 155, 156, 143, 144, 146, 147}));
  EXPECT_EQ(list(SplitToolButtons()), (std::set<int>{305, 304, 308, 307, 295, 294, 298, 297}));
}

// Both command bars written out: id, label, tooltip, the menu command run;
// id 0 is a spacer.
TEST(CommandBars, ItemsAreThoseOfTheTable) {
  struct Item {
    int id;
    const char* label;
    const char* tip;
    int command;
  };
  const Item spacer{0, "", "", 0};
  const std::vector<Item> bar1 = {
      {314, "New", "New Window", 32100}, spacer,
      {303, "Open", "Open Device File", 32101},
      {305, "Open Flash", "Open Program Memory (FLASH) File", 143},
      {304, "Open Eep", "Open Data Memory (EEPROM) File", 144}, spacer,
      {306, "Save", "Save Device File", 32103},
      {308, "Save Flash", "Save Program Memory (FLASH) File", 146},
      {307, "Save Eep", "Save Data Memory (EEPROM) File", 147}, spacer,
      {310, "Reload", "Reload Files", 135}, {315, "Script", "Execute script", 160},
      {311, "Print", "Print Buffer", 32105}, {318, "Setup", "Open setup dialog", 106},
      {313, "Help", "About Korvane", 117}, {319, "Dev.Type", "", 0},
      {321, "Chip Type", "Select device family", 0}, {323, "Chip SubType", "Select device type", 0},
      {326, "Find Chip", "Find a chip by the marking printed on it", 0},
  };
  const std::vector<Item> bar2 = {
      {293, "Read All", "Read Device", 110}, {295, "Read Flash", "Read Program Memory (FLASH)", 149},
      {294, "Read Eep", "Read Data Memory (EEPROM)", 150}, spacer,
      {296, "Write", "Write Device", 111}, {298, "Write Flash", "Write Program Memory (FLASH)", 152},
      {297, "Write Eep", "Write Data Memory (EEPROM)", 153}, spacer,
      {309, "Erase", "Erase all the device to FF", 114}, {302, "Lock", "Security and Configuration Bits", 130},
      {317, "Serial Number", "Set Serial Number", 139}, {316, "Program", "Launch program cycle", 136},
      {312, "Edit Note", "Edit device notes", 119}, {328, "", " Note   ", 0},
  };
  for (int bar : {1, 2}) {
    const std::vector<Item>& expected = bar == 1 ? bar1 : bar2;
    const auto items = CommandBar(bar);
    ASSERT_EQ(items.size(), expected.size()) << bar;
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(std::to_string(bar) + ": " + expected[i].label);
      EXPECT_EQ(items[i].kind == ToolKind::Spacer, expected[i].id == 0);
      EXPECT_EQ(items[i].id, expected[i].id);
      EXPECT_STREQ(items[i].label, expected[i].label);
      EXPECT_STREQ(items[i].tip, expected[i].tip);
      EXPECT_EQ(items[i].command, expected[i].command);
    }
  }
}

TEST(CommandBars, ButtonsRunTheirMenuCommands) {
  for (int bar = 1; bar <= 2; ++bar)
    for (const ToolItem& t : CommandBar(bar))
      if (t.kind == ToolKind::Button) EXPECT_NE(FindMenuEntry(t.command), nullptr) << t.id;
  EXPECT_EQ(FindToolItem(kToolSaveProg)->command, kMenuSaveProgAs);
  EXPECT_EQ(FindToolItem(kToolNoteField)->width, 66);
}

// The USB and GPIO types: the bare pins reach every family, a board on an
// FTDI cable what it reaches on a serial port.
TEST(InterfaceHint, UsbAndGpioTypesReachWhatTheirBoardReaches) {
  constexpr int32_t k24256 = 0x020080, kPic16F84A = 0x0B0001, k25256 = 0x090080, k9346 = 0x040004,
                    kATmega8 = 0x03001A;
  const struct {
    int interfaceType;
    int32_t type;
    bool hint;
  } cases[] = {
      {kFtdiTtl, kPic16F84A, false}, {kLinuxGpio, k24256, false}, {kFtdiSerix, k24256, false},
      {kFtdiSerix, kPic16F84A, false}, {kFtdiJdm, kPic16F84A, false}, {kFtdiJdm, k24256, true},
      {kEasyI2CApi, kPic16F84A, true},
      // The boards that speak a bus reach that bus's families only.
      {kCh341a, k24256, false}, {kCh341a, k25256, false}, {kCh341a, k9346, true}, {kCh341a93xx, k9346, false},
      {kCh341a93xx, k24256, true}, {kI2cDev, k24256, false}, {kI2cDev, k25256, true}, {kSpiDev, kATmega8, false},
      {kSpiDev, kPic16F84A, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InterfaceHint(c.interfaceType, c.type).empty(), !c.hint) << c.interfaceType << " " << c.type;
}

}  // namespace menutable_test
