// The main window's menus, command bars and status fields as data: every
// id, label (with its "&" mnemonic), accelerator and tooltip. Both GUI
// backends build their window from these tables, and the window logic
// dispatches on the same ids.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Command ids of the menus and command bars.
enum MenuCommandId {
  // File
  kMenuNewWindow = 32100,
  kMenuOpen = 32101,
  kMenuOpenProg = 143,
  kMenuOpenData = 144,
  kMenuSave = 32103,
  kMenuSaveAs = 32104,
  kMenuSaveProgAs = 146,
  kMenuSaveDataAs = 147,
  kMenuReload = 135,
  kMenuPrint = 32105,
  kMenuClose = 32102,
  kMenuExit = 32108,
  kMenuLastFile = 132,
  kMenuPreviousFile = 133,
  // The older recent files, third to eighth.
  kMenuRecentFile3 = 32140,
  kMenuRecentFile8 = 32145,
  // Edit
  kMenuEditNote = 119,
  kMenuEditBuffer = 120,
  kMenuUndo = 32120,
  kMenuRedo = 32121,
  kMenuCut = 32122,
  kMenuCopy = 32123,
  kMenuPaste = 32124,
  kMenuSelectAll = 32125,
  kMenuFind = 32126,
  kMenuFindNext = 32127,
  kMenuGoTo = 32128,
  kMenuWordView = 32129,
  // Command
  kMenuReadAll = 110,
  kMenuReadProg = 149,
  kMenuReadData = 150,
  kMenuWriteAll = 111,
  kMenuWriteProg = 152,
  kMenuWriteData = 153,
  kMenuVerifyAll = 112,
  kMenuVerifyProg = 155,
  kMenuVerifyData = 156,
  kMenuBits = 130,
  kMenuErase = 114,
  kMenuReset = 115,
  kMenuProgram = 136,
  kMenuProgramOptions = 137,
  kMenuReadCalibration = 141,
  kMenuCalibrationOptions = 140,
  // Script
  kMenuLoadAndRun = 160,
  kMenuRunScript = 162,
  // Utility
  kMenuClearBuffer = 121,
  kMenuFillBuffer = 122,
  kMenuDoubleBank = 123,
  kMenuByteSwap = 125,
  kMenuSerialNumber = 139,
  kMenuSerialNumberConfig = 138,
  // Setup
  kMenuInterfaceSetup = 106,
  kMenuCalibration = 107,
  kMenuBusSpeed = 32130,
  kMenuVerifyAfterWrite = 32131,
  // ?
  kMenuHelp = 118,
  kMenuAbout = 117,

  // Command bar 1
  kToolNew = 314,
  kToolOpen = 303,
  kToolOpenProg = 305,
  kToolOpenData = 304,
  kToolSave = 306,
  kToolSaveProg = 308,
  kToolSaveData = 307,
  kToolReload = 310,
  kToolScript = 315,
  kToolPrint = 311,
  kToolSetup = 318,
  kToolHelp = 313,
  kToolDevTypeLabel = 319,
  kToolFamilyCombo = 321,
  kToolTypeCombo = 323,
  kToolChipSearch = 326,
  // Command bar 2
  kToolReadAll = 293,
  kToolReadProg = 295,
  kToolReadData = 294,
  kToolWrite = 296,
  kToolWriteProg = 298,
  kToolWriteData = 297,
  kToolErase = 309,
  kToolBits = 302,
  kToolSerialNumber = 317,
  kToolProgram = 316,
  kToolEditNote = 312,
  kToolNoteField = 328,

  // Status bar fields
  kStatusLabel = 329,
  kStatusDevice = 325,
  kStatusSize = 331,
  kStatusHint = 332,
  kStatusCursor = 333,
};

// ---------------------------------------------------------------------------
// Menu bar.

enum class MenuEntryKind {
  Item,        // a command
  CheckItem,   // a command with a check mark
  Separator,
  Submenu,     // a family submenu of the Device menu; entries from DeviceSubmenu()
};

struct MenuEntry {
  MenuEntryKind kind = MenuEntryKind::Item;
  int id = 0;                 // 0 for separators
  const char* label = "";     // "&" marks the mnemonic
  const char* key = "";       // accelerator as shown, "Ctrl-L"; empty when none
  bool enabled = true;        // initial state
  int familyIndex = -1;       // Submenu: index into the device menu families
  const char* altKey = "";    // a second accelerator, not shown
};

struct TopMenu {
  const char* label;
  std::span<const MenuEntry> entries;
};

std::span<const TopMenu> MenuBar();
// The entry with this id anywhere in the menu bar (family submenus included,
// device entries not); null when none.
const MenuEntry* FindMenuEntry(int id);

// ---------------------------------------------------------------------------
// Device menu: fourteen family submenus; every device entry carries a fixed
// command id and the type it selects.

constexpr int kDeviceFamilyCount = 14;
constexpr int kMaxSubtypeItems = 64;

struct DeviceMenuRow {
  int id;
  int32_t type;
  int familyIndex;  // 0..13; -1 for an entry that is in no submenu
  int position;     // position in its submenu; -1 when in none
};

// Every row, in the order names are searched (submenus in menu order, each
// in its own order; the row outside the submenus last).
std::span<const DeviceMenuRow> DeviceMenuTable();
const char* DeviceFamilyLabel(int familyIndex);  // null outside 0..13
int DeviceFamilySubmenuId(int familyIndex);      // 0 outside 0..13
// The entries of one family submenu, in order.
std::vector<const DeviceMenuRow*> DeviceSubmenu(int familyIndex);
const DeviceMenuRow* FindDeviceRowById(int id);
const DeviceMenuRow* FindDeviceRowByType(int32_t type);
const DeviceMenuRow* FindDeviceRow(int familyIndex, int position);
bool IsDeviceMenuId(int id);
// The label of a device entry: the catalogue name of its type.
const char* DeviceEntryLabel(const DeviceMenuRow& row);
// The type whose device menu name equals name, ignoring case; -1 when none.
int32_t DeviceTypeFromMenuName(const std::string& name);
// Items of the family and type combo boxes.
std::vector<std::string> FamilyComboItems();
std::vector<std::string> TypeComboItems(int familyIndex);

// ---------------------------------------------------------------------------
// Command bars.

enum class ToolKind {
  Button,     // icon button; command = the menu command it runs
  Spacer,
  Label,      // an icon label
  Combo,      // family or type combo box
  TextField,  // the note field
  SearchField,  // the chip search: typed text, with choices offered as it is typed
};

struct ToolItem {
  ToolKind kind = ToolKind::Button;
  int id = 0;
  const char* label = "";
  const char* tip = "";
  int command = 0;         // menu id run by a button
  const char* icon = "";   // icon name
  int width = 0;           // characters, for the combo boxes and the note field
  const char* sizeText = "";  // a combo box is sized to show this text
};

// bar 1 or 2; an empty span otherwise.
std::span<const ToolItem> CommandBar(int bar);
const ToolItem* FindToolItem(int id);

// ---------------------------------------------------------------------------
// Status bar.

struct StatusField {
  int id;
  const char* text;  // initial text
  int width;         // characters
};

std::span<const StatusField> StatusFields();

// Controls that are disabled while an operation runs.
std::span<const int> BusyControls();
// Menu entries and tool buttons shown only when the device has separate
// program and data memory.
std::span<const int> SplitMenuEntries();
std::span<const int> SplitToolButtons();
