#include "ui/menutable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>
#include <strings.h>

#include "catalogue/catalogue.h"

namespace {

using K = MenuEntryKind;
constexpr MenuEntry kSep{K::Separator};

constexpr std::array kFileMenu = {
    MenuEntry{K::Item, kMenuNewWindow, "&New Window", "Ctrl-N"},
    kSep,
    MenuEntry{K::Item, kMenuOpen, "&Open Device File...", "Ctrl-O"},
    MenuEntry{K::Item, kMenuOpenProg, "Open &Program (FLASH) File..."},
    MenuEntry{K::Item, kMenuOpenData, "Open &Data (EEPROM) File..."},
    kSep,
    MenuEntry{K::Item, kMenuSave, "&Save Device File", "Ctrl-S"},
    MenuEntry{K::Item, kMenuSaveAs, "Save Device File &As...", "Ctrl-Shift-S"},
    MenuEntry{K::Item, kMenuSaveProgAs, "Save Program (&FLASH) File As..."},
    MenuEntry{K::Item, kMenuSaveDataAs, "Save Data (&EEPROM) File As..."},
    kSep,
    MenuEntry{K::Item, kMenuReload, "&Reload Files", "Ctrl-L"},
    MenuEntry{K::Item, kMenuPrint, "Prin&t...", "Ctrl-P"},
    kSep,
    MenuEntry{K::Item, kMenuClose, "&Close", "Ctrl-W"},
    MenuEntry{K::Item, kMenuExit, "E&xit", "Ctrl-Q"},
    kSep,
    MenuEntry{K::Item, kMenuLastFile, " "},
    MenuEntry{K::Item, kMenuPreviousFile, " "},
    MenuEntry{K::Item, kMenuRecentFile3, " "},
    MenuEntry{K::Item, kMenuRecentFile3 + 1, " "},
    MenuEntry{K::Item, kMenuRecentFile3 + 2, " "},
    MenuEntry{K::Item, kMenuRecentFile3 + 3, " "},
    MenuEntry{K::Item, kMenuRecentFile3 + 4, " "},
    MenuEntry{K::Item, kMenuRecentFile8, " "},
};

constexpr std::array kEditMenu = {
    MenuEntry{K::Item, kMenuUndo, "&Undo", "Ctrl-Z", false},
    MenuEntry{K::Item, kMenuRedo, "&Redo", "Ctrl-Shift-Z", false, -1, "Ctrl-Y"},
    kSep,
    MenuEntry{K::Item, kMenuCut, "Cu&t", "Ctrl-X"},
    MenuEntry{K::Item, kMenuCopy, "&Copy", "Ctrl-C"},
    MenuEntry{K::Item, kMenuPaste, "&Paste", "Ctrl-V"},
    MenuEntry{K::Item, kMenuSelectAll, "Select &All", "Ctrl-A"},
    kSep,
    MenuEntry{K::Item, kMenuFind, "F&ind...", "Ctrl-F"},
    MenuEntry{K::Item, kMenuFindNext, "Find Ne&xt", "F3"},
    MenuEntry{K::Item, kMenuGoTo, "&Go to Address...", "Ctrl-G"},
    MenuEntry{K::CheckItem, kMenuWordView, "PIC Program as &Words"},
    kSep,
    MenuEntry{K::Item, kMenuEditNote, "Edit &Note..."},
    kSep,
    MenuEntry{K::CheckItem, kMenuEditBuffer, "Edit Bu&ffer enabled"},
};

// Submenu ids of the fourteen families; the thirteenth has the one id left
// free below the device entries, the SPI flash ids of their own from 500.
constexpr std::array<int, kDeviceFamilyCount> kFamilySubmenuIds = {
    163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 184, 500};

constexpr std::array<const char*, kDeviceFamilyCount> kFamilyLabels = {
    "I2C Bus 8bit eeprom", "I2C Bus 16bit eeprom", "I2C Bus AT17 eeprom", "MicroWire16 eeprom",
    "MicroWire8 eeprom",   "SPI eeprom",           "AVR micro",           "AT89S micro",
    "PIC 16 micro",        "PIC 12 micro",         "ImBus eeprom",        "SDE2506 eeprom",
    "X2444 eeprom",        "SPI flash"};

// The same labels in the Device menu, each with a mnemonic of its own.
constexpr std::array<const char*, kDeviceFamilyCount> kFamilyMenuLabels = {
    "I2C Bus &8bit eeprom", "I2C Bus &16bit eeprom", "I2C Bus A&T17 eeprom", "&MicroWire16 eeprom",
    "Micro&Wire8 eeprom",   "&SPI eeprom",           "&AVR micro",           "AT8&9S micro",
    "&PIC 16 micro",        "PIC 1&2 micro",         "&ImBus eeprom",        "S&DE2506 eeprom",
    "&X2444 eeprom",        "SPI &flash"};

constexpr MenuEntry FamilySubmenu(int index) {
  return MenuEntry{K::Submenu, kFamilySubmenuIds[index], kFamilyMenuLabels[index], "", true, index};
}

constexpr std::array kDeviceMenu = {
    FamilySubmenu(0), FamilySubmenu(1), FamilySubmenu(2),  FamilySubmenu(3),  FamilySubmenu(4),
    FamilySubmenu(5), FamilySubmenu(6), FamilySubmenu(7),  FamilySubmenu(8),  FamilySubmenu(9),
    FamilySubmenu(10), FamilySubmenu(11), FamilySubmenu(12), FamilySubmenu(13),
};

constexpr std::array kCommandMenu = {
    MenuEntry{K::Item, kMenuReadAll, "&Read All", "Ctrl-R"},
    MenuEntry{K::Item, kMenuReadProg, "Read Program (FLASH)"},
    MenuEntry{K::Item, kMenuReadData, "Read Data (EEPROM)"},
    kSep,
    MenuEntry{K::Item, kMenuWriteAll, "&Write All", "Ctrl-Shift-W"},
    MenuEntry{K::Item, kMenuWriteProg, "Write Program (&FLASH)"},
    MenuEntry{K::Item, kMenuWriteData, "Write Data (EEPROM)"},
    kSep,
    MenuEntry{K::Item, kMenuVerifyAll, "&Verify All", "Ctrl-Shift-V"},
    MenuEntry{K::Item, kMenuVerifyProg, "Verify Program (FLASH)"},
    MenuEntry{K::Item, kMenuVerifyData, "Verify Data (EEPROM)"},
    kSep,
    MenuEntry{K::Item, kMenuBits, "Security and Configuration &Bits...", "Ctrl-Shift-B"},
    MenuEntry{K::Item, kMenuErase, "&Erase", "Ctrl-E"},
    MenuEntry{K::Item, kMenuReset, "Rese&t", "Ctrl-T"},
    kSep,
    MenuEntry{K::Item, kMenuProgram, "&Program", "Ctrl-Shift-P"},
    MenuEntry{K::Item, kMenuProgramOptions, "Program Options..."},
    kSep,
    MenuEntry{K::Item, kMenuReadCalibration, "Read Osc.Calibration Byte", "Ctrl-Shift-O"},
    MenuEntry{K::Item, kMenuCalibrationOptions, "Osc. Calibration Options..."},
};

constexpr std::array kScriptMenu = {
    MenuEntry{K::Item, kMenuLoadAndRun, "&Load and Run..."},
    kSep,
    MenuEntry{K::Item, kMenuRunScript, "&Run", "Ctrl-I", false},
};

constexpr std::array kUtilityMenu = {
    MenuEntry{K::Item, kMenuClearBuffer, "&Clear Buffer", "Ctrl-Shift-Del"},
    MenuEntry{K::Item, kMenuFillBuffer, "&Fill Buffer..."},
    MenuEntry{K::Item, kMenuDoubleBank, "&Double Bank"},
    MenuEntry{K::Item, kMenuByteSwap, "&Byte Swap"},
    MenuEntry{K::Item, kMenuSerialNumber, "Set Serial&Number", "Ctrl-Shift-N"},
    kSep,
    MenuEntry{K::Item, kMenuSerialNumberConfig, "SerialNumber C&onfig..."},
};

constexpr std::array kSetupMenu = {
    MenuEntry{K::Item, kMenuInterfaceSetup, "&Interface Setup..."},
    MenuEntry{K::Item, kMenuCalibration, "&Calibration"},
    kSep,
    MenuEntry{K::Item, kMenuBusSpeed, "Bus &Speed..."},
    MenuEntry{K::CheckItem, kMenuVerifyAfterWrite, "&Verify after Write"},
};

constexpr std::array kHelpMenu = {
    MenuEntry{K::Item, kMenuHelp, "&Help", "F1"},
    kSep,
    MenuEntry{K::Item, kMenuAbout, "&About"},
};

const std::array kMenuBar = {
    TopMenu{"&File", kFileMenu},       TopMenu{"&Edit", kEditMenu},
    TopMenu{"&Device", kDeviceMenu},   TopMenu{"&Command", kCommandMenu},
    TopMenu{"Scri&pt", kScriptMenu},   TopMenu{"&Utility", kUtilityMenu},
    TopMenu{"&Setup", kSetupMenu},     TopMenu{"&?", kHelpMenu},
};

// Device entries come from the catalogue: a type with a menu id sits in
// the submenu of its family's menu group, the submenus in menu order and
// each by ascending id; a type found by name only comes last, in no
// submenu, so that name lookups find the submenu entries first.
int SubmenuOfGroup(const char* menuGroup) {
  for (int i = 0; i < kDeviceFamilyCount; ++i)
    if (std::strcmp(kFamilyLabels[i], menuGroup) == 0) return i;
  return -1;
}

std::vector<DeviceMenuRow> BuildDeviceTable() {
  std::vector<DeviceMenuRow> table;
  for (int submenu = 0; submenu < kDeviceFamilyCount; ++submenu) {
    std::vector<DeviceMenuRow> rows;
    for (const DeviceEntry& e : DeviceCatalogue()) {
      const DeviceFamily* family = FindDeviceFamily(GetFamily(e.type));
      if (e.menuId != 0 && e.listing == Listing::kMenu && family && SubmenuOfGroup(family->menuGroup) == submenu)
        rows.push_back(DeviceMenuRow{e.menuId, e.type, submenu, 0});
    }
    std::sort(rows.begin(), rows.end(), [](const DeviceMenuRow& a, const DeviceMenuRow& b) { return a.id < b.id; });
    for (size_t i = 0; i < rows.size(); ++i) rows[i].position = static_cast<int>(i);
    table.insert(table.end(), rows.begin(), rows.end());
  }
  for (const DeviceEntry& e : DeviceCatalogue())
    if (e.menuId != 0 && e.listing == Listing::kByNameOnly) table.push_back(DeviceMenuRow{e.menuId, e.type, -1, -1});
  return table;
}

const std::vector<DeviceMenuRow>& DeviceTable() {
  static const std::vector<DeviceMenuRow> table = BuildDeviceTable();
  return table;
}

using T = ToolKind;

constexpr std::array kBar1 = {
    ToolItem{T::Button, kToolNew, "New", "New Window", kMenuNewWindow, "new"},
    ToolItem{T::Spacer},
    ToolItem{T::Button, kToolOpen, "Open", "Open Device File", kMenuOpen, "open"},
    ToolItem{T::Button, kToolOpenProg, "Open Flash", "Open Program Memory (FLASH) File", kMenuOpenProg, "open-flash"},
    ToolItem{T::Button, kToolOpenData, "Open Eep", "Open Data Memory (EEPROM) File", kMenuOpenData, "open-eep"},
    ToolItem{T::Spacer},
    ToolItem{T::Button, kToolSave, "Save", "Save Device File", kMenuSave, "save"},
    ToolItem{T::Button, kToolSaveProg, "Save Flash", "Save Program Memory (FLASH) File", kMenuSaveProgAs, "save-flash"},
    ToolItem{T::Button, kToolSaveData, "Save Eep", "Save Data Memory (EEPROM) File", kMenuSaveDataAs, "save-eep"},
    ToolItem{T::Spacer},
    ToolItem{T::Button, kToolReload, "Reload", "Reload Files", kMenuReload, "reload"},
    ToolItem{T::Button, kToolScript, "Script", "Execute script", kMenuLoadAndRun, "script"},
    ToolItem{T::Button, kToolPrint, "Print", "Print Buffer", kMenuPrint, "print"},
    ToolItem{T::Button, kToolSetup, "Setup", "Open setup dialog", kMenuInterfaceSetup, "setup"},
    ToolItem{T::Button, kToolHelp, "Help", "About Korvane", kMenuAbout, "help"},
    ToolItem{T::Label, kToolDevTypeLabel, "Dev.Type", "", 0, "chip"},
    ToolItem{T::Combo, kToolFamilyCombo, "Chip Type", "Select device family", 0, "", 0, "I2C Bus 16bit eeprom"},
    ToolItem{T::Combo, kToolTypeCombo, "Chip SubType", "Select device type", 0, "", 15, "123456789012345"},
    ToolItem{T::SearchField, kToolChipSearch, "Find Chip", "Find a chip by the marking printed on it", 0, "", 16},
};

constexpr std::array kBar2 = {
    ToolItem{T::Button, kToolReadAll, "Read All", "Read Device", kMenuReadAll, "read"},
    ToolItem{T::Button, kToolReadProg, "Read Flash", "Read Program Memory (FLASH)", kMenuReadProg, "read-flash"},
    ToolItem{T::Button, kToolReadData, "Read Eep", "Read Data Memory (EEPROM)", kMenuReadData, "read-eep"},
    ToolItem{T::Spacer},
    ToolItem{T::Button, kToolWrite, "Write", "Write Device", kMenuWriteAll, "write"},
    ToolItem{T::Button, kToolWriteProg, "Write Flash", "Write Program Memory (FLASH)", kMenuWriteProg, "write-flash"},
    ToolItem{T::Button, kToolWriteData, "Write Eep", "Write Data Memory (EEPROM)", kMenuWriteData, "write-eep"},
    ToolItem{T::Spacer},
    ToolItem{T::Button, kToolErase, "Erase", "Erase all the device to FF", kMenuErase, "erase"},
    ToolItem{T::Button, kToolBits, "Lock", "Security and Configuration Bits", kMenuBits, "lock"},
    ToolItem{T::Button, kToolSerialNumber, "Serial Number", "Set Serial Number", kMenuSerialNumber, "serial"},
    ToolItem{T::Button, kToolProgram, "Program", "Launch program cycle", kMenuProgram, "program"},
    ToolItem{T::Button, kToolEditNote, "Edit Note", "Edit device notes", kMenuEditNote, "note"},
    ToolItem{T::TextField, kToolNoteField, "", " Note   ", 0, "", 66},
};

constexpr std::array kStatusFields = {
    StatusField{kStatusLabel, "Korvane   ", 10},
    StatusField{kStatusDevice, "", 27},
    StatusField{kStatusSize, "    Size     0 Bytes     CRC  0000h      ", 40},
    // The cursor's address and the selection's length.
    StatusField{kStatusCursor, "", 30},
    // Which board the selected chip needs, when the interface's cannot program it.
    StatusField{kStatusHint, "", 40},
};

constexpr std::array<int, 10> kBusyControls = {kToolFamilyCombo, kToolTypeCombo, kToolReadAll, kToolWrite,
                                      kToolBits,        kToolOpen,      kToolSave,    kToolReload,
                                      kToolPrint,       kToolHelp};

constexpr std::array<int, 10> kSplitMenuEntries = {kMenuReadProg,   kMenuReadData,   kMenuWriteProg,
                                          kMenuWriteData,  kMenuVerifyProg, kMenuVerifyData,
                                          kMenuOpenProg,   kMenuOpenData,   kMenuSaveProgAs,
                                          kMenuSaveDataAs};

constexpr std::array<int, 8> kSplitToolButtons = {kToolOpenProg,  kToolOpenData,  kToolSaveProg,
                                          kToolSaveData,  kToolReadProg,  kToolReadData,
                                          kToolWriteProg, kToolWriteData};

}  // namespace

std::span<const TopMenu> MenuBar() { return kMenuBar; }

const MenuEntry* FindMenuEntry(int id) {
  if (id == 0) return nullptr;
  for (const TopMenu& menu : kMenuBar)
    for (const MenuEntry& e : menu.entries)
      if (e.id == id) return &e;
  return nullptr;
}

std::span<const DeviceMenuRow> DeviceMenuTable() { return DeviceTable(); }

const char* DeviceFamilyLabel(int familyIndex) {
  if (familyIndex < 0 || familyIndex >= kDeviceFamilyCount) return nullptr;
  return kFamilyLabels[familyIndex];
}

int DeviceFamilySubmenuId(int familyIndex) {
  if (familyIndex < 0 || familyIndex >= kDeviceFamilyCount) return 0;
  return kFamilySubmenuIds[familyIndex];
}

std::vector<const DeviceMenuRow*> DeviceSubmenu(int familyIndex) {
  std::vector<const DeviceMenuRow*> rows;
  for (const DeviceMenuRow& r : DeviceTable())
    if (r.familyIndex == familyIndex && familyIndex >= 0) rows.push_back(&r);
  return rows;
}

const DeviceMenuRow* FindDeviceRowById(int id) {
  for (const DeviceMenuRow& r : DeviceTable())
    if (r.id == id) return &r;
  return nullptr;
}

const DeviceMenuRow* FindDeviceRowByType(int32_t type) {
  for (const DeviceMenuRow& r : DeviceTable())
    if (r.type == type) return &r;
  return nullptr;
}

const DeviceMenuRow* FindDeviceRow(int familyIndex, int position) {
  if (familyIndex < 0 || position < 0) return nullptr;
  for (const DeviceMenuRow& r : DeviceTable())
    if (r.familyIndex == familyIndex && r.position == position) return &r;
  return nullptr;
}

bool IsDeviceMenuId(int id) { return FindDeviceRowById(id) != nullptr; }

const char* DeviceEntryLabel(const DeviceMenuRow& row) {
  const char* name = GetTypeNameById(row.type);
  return name ? name : "";
}

int32_t DeviceTypeFromMenuName(const std::string& name) {
  for (const DeviceMenuRow& r : DeviceTable())
    if (strcasecmp(DeviceEntryLabel(r), name.c_str()) == 0) return r.type;
  // A name with its organisation ("9346x8") for parts two families share.
  int32_t type = GetTypeFromName(name.c_str());
  return type >= 0 && FindDeviceRowByType(type) ? type : -1;
}

std::vector<std::string> FamilyComboItems() {
  return std::vector<std::string>(kFamilyLabels.begin(), kFamilyLabels.end());
}

std::vector<std::string> TypeComboItems(int familyIndex) {
  std::vector<std::string> items;
  for (const DeviceMenuRow* r : DeviceSubmenu(familyIndex)) {
    if (static_cast<int>(items.size()) >= kMaxSubtypeItems) break;
    items.push_back(DeviceEntryLabel(*r));
  }
  return items;
}

std::span<const ToolItem> CommandBar(int bar) {
  if (bar == 1) return kBar1;
  if (bar == 2) return kBar2;
  return {};
}

const ToolItem* FindToolItem(int id) {
  if (id == 0) return nullptr;
  for (int bar = 1; bar <= 2; ++bar)
    for (const ToolItem& t : CommandBar(bar))
      if (t.id == id) return &t;
  return nullptr;
}

std::span<const StatusField> StatusFields() { return kStatusFields; }
std::span<const int> BusyControls() { return kBusyControls; }
std::span<const int> SplitMenuEntries() { return kSplitMenuEntries; }
std::span<const int> SplitToolButtons() { return kSplitToolButtons; }
