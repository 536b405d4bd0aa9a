#include "ui/menutable.h"

#include <array>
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

// Device entries: fixed ids and the types they select, submenus in menu
// order. The ATtiny28 (id 238) sits in no submenu; it is listed last so that
// name lookups find the submenu entries first.
struct Row {
  int id;
  int32_t type;
  int family;
};

constexpr std::array kDeviceRows = {
    // I2C Bus 8bit eeprom
    Row{175, 0x010000, 0}, Row{176, 0x110001, 0}, Row{177, 0x130001, 0}, Row{178, 0x010001, 0},
    Row{179, 0x010002, 0}, Row{180, 0x010004, 0}, Row{181, 0x010008, 0}, Row{182, 0x080010, 0},
    Row{183, 0x080020, 0},
    // I2C Bus 16bit eeprom
    Row{185, 0x020008, 1}, Row{186, 0x020010, 1}, Row{187, 0x020020, 1}, Row{188, 0x020040, 1},
    Row{189, 0x020080, 1}, Row{190, 0x020100, 1},
    // I2C Bus AT17 eeprom
    Row{191, 0x120002, 2}, Row{192, 0x120003, 2}, Row{193, 0x120004, 2}, Row{194, 0x120005, 2},
    Row{195, 0x120006, 2},
    // MicroWire16 eeprom
    Row{196, 0x040001, 3}, Row{197, 0x040004, 3}, Row{198, 0x040008, 3}, Row{199, 0x040009, 3},
    Row{200, 0x040010, 3}, Row{201, 0x040020, 3}, Row{202, 0x040040, 3},
    // MicroWire8 eeprom
    Row{203, 0x0D0001, 4}, Row{204, 0x0D0004, 4}, Row{205, 0x0D0008, 4}, Row{206, 0x0D0009, 4},
    Row{207, 0x0D0010, 4}, Row{208, 0x0D0020, 4}, Row{209, 0x0D0040, 4},
    // SPI eeprom
    Row{210, 0x060001, 5}, Row{211, 0x060002, 5}, Row{212, 0x060004, 5}, Row{213, 0x090004, 5},
    Row{214, 0x090008, 5}, Row{215, 0x090010, 5}, Row{216, 0x090020, 5}, Row{217, 0x090040, 5},
    Row{218, 0x090080, 5},
    // AVR micro
    Row{234, 0x030000, 6}, Row{235, 0x030002, 6}, Row{236, 0x030003, 6}, Row{237, 0x03000A, 6},
    Row{239, 0x03000C, 6}, Row{240, 0x03000B, 6}, Row{241, 0x030004, 6}, Row{242, 0x03000D, 6},
    Row{243, 0x03000E, 6}, Row{244, 0x030005, 6}, Row{245, 0x03000F, 6}, Row{246, 0x030010, 6},
    Row{247, 0x030008, 6}, Row{248, 0x030009, 6}, Row{249, 0x030015, 6}, Row{250, 0x030016, 6},
    Row{251, 0x03001A, 6}, Row{252, 0x030022, 6}, Row{253, 0x030020, 6}, Row{254, 0x030025, 6},
    Row{255, 0x030021, 6}, Row{256, 0x030026, 6}, Row{257, 0x030024, 6}, Row{258, 0x030023, 6},
    Row{259, 0x03002A, 6}, Row{260, 0x03002B, 6}, Row{261, 0x030030, 6}, Row{262, 0x030012, 6},
    Row{263, 0x030014, 6}, Row{264, 0x030011, 6}, Row{265, 0x030083, 6}, Row{266, 0x030084, 6},
    // AT89S micro
    Row{267, 0x0A0002, 7}, Row{268, 0x0A0004, 7},
    // PIC 16 micro
    Row{269, 0x050002, 8}, Row{270, 0x050001, 8}, Row{271, 0x0B0001, 8}, Row{272, 0x0B0002, 8},
    Row{273, 0x0B0003, 8}, Row{274, 0x0B0004, 8}, Row{275, 0x0B0005, 8}, Row{276, 0x0B0006, 8},
    Row{277, 0x0B0008, 8}, Row{278, 0x0B0009, 8}, Row{279, 0x0B000A, 8}, Row{280, 0x0B000B, 8},
    Row{281, 0x0B000C, 8}, Row{282, 0x0B000D, 8}, Row{283, 0x0B0020, 8}, Row{284, 0x0B0021, 8},
    // PIC 12 micro
    Row{219, 0x0E0004, 9}, Row{220, 0x0E0005, 9}, Row{221, 0x0E0008, 9}, Row{222, 0x0E0009, 9},
    Row{223, 0x0E0010, 9}, Row{224, 0x0E0011, 9}, Row{225, 0x0E0030, 9}, Row{226, 0x0E0031, 9},
    Row{227, 0x0E0032, 9}, Row{228, 0x0E0033, 9},
    // ImBus eeprom
    Row{229, 0x0C0003, 10}, Row{230, 0x0C0004, 10},
    // SDE2506 eeprom
    Row{231, 0x070001, 11},
    // X2444 eeprom
    Row{285, 0x100001, 12}, Row{286, 0x100002, 12}, Row{287, 0x100003, 12},
    // SPI flash
    Row{501, 0x140001, 13}, Row{502, 0x140002, 13}, Row{503, 0x140003, 13}, Row{504, 0x140004, 13},
    Row{505, 0x140005, 13}, Row{506, 0x140006, 13}, Row{507, 0x140010, 13}, Row{508, 0x140011, 13},
    Row{509, 0x140012, 13}, Row{510, 0x140013, 13}, Row{511, 0x140020, 13}, Row{512, 0x140021, 13},
    Row{513, 0x140022, 13}, Row{514, 0x140030, 13}, Row{515, 0x140031, 13}, Row{516, 0x140032, 13},
    Row{517, 0x140040, 13}, Row{518, 0x140041, 13}, Row{519, 0x140050, 13}, Row{520, 0x140051, 13},
    Row{521, 0x140060, 13}, Row{522, 0x140061, 13}, Row{523, 0x140062, 13},
    // In no submenu: selectable by name only.
    Row{238, 0x030082, -1},
};

constexpr auto BuildDeviceTable() {
  std::array<DeviceMenuRow, kDeviceRows.size()> table{};
  std::array<int, kDeviceFamilyCount> next{};
  for (size_t i = 0; i < kDeviceRows.size(); ++i) {
    const Row& r = kDeviceRows[i];
    int position = r.family >= 0 ? next[r.family]++ : -1;
    table[i] = DeviceMenuRow{r.id, r.type, r.family, position};
  }
  return table;
}

constexpr auto kDeviceTable = BuildDeviceTable();

constexpr bool DeviceIdsAreThoseOfTheMenu() {
  // Ids 175-183, 185-231, 234-287 and from 501 the SPI flash, each once.
  std::array<int, 530> seen{};
  for (const Row& r : kDeviceRows) {
    const bool flash = r.family == 13;
    if (flash ? (r.id < 501 || r.id >= 530)
              : (r.id < 175 || r.id > 287 || r.id == 184 || r.id == 232 || r.id == 233))
      return false;
    if (seen[r.id]++) return false;
  }
  return kDeviceRows.size() == 133;
}
static_assert(DeviceIdsAreThoseOfTheMenu());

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

std::span<const DeviceMenuRow> DeviceMenuTable() { return kDeviceTable; }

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
  for (const DeviceMenuRow& r : kDeviceTable)
    if (r.familyIndex == familyIndex && familyIndex >= 0) rows.push_back(&r);
  return rows;
}

const DeviceMenuRow* FindDeviceRowById(int id) {
  for (const DeviceMenuRow& r : kDeviceTable)
    if (r.id == id) return &r;
  return nullptr;
}

const DeviceMenuRow* FindDeviceRowByType(int32_t type) {
  for (const DeviceMenuRow& r : kDeviceTable)
    if (r.type == type) return &r;
  return nullptr;
}

const DeviceMenuRow* FindDeviceRow(int familyIndex, int position) {
  if (familyIndex < 0 || position < 0) return nullptr;
  for (const DeviceMenuRow& r : kDeviceTable)
    if (r.familyIndex == familyIndex && r.position == position) return &r;
  return nullptr;
}

bool IsDeviceMenuId(int id) { return FindDeviceRowById(id) != nullptr; }

const char* DeviceEntryLabel(const DeviceMenuRow& row) {
  const char* name = GetTypeNameById(row.type);
  return name ? name : "";
}

int32_t DeviceTypeFromMenuName(const std::string& name) {
  for (const DeviceMenuRow& r : kDeviceTable)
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
