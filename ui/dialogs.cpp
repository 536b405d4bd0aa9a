// The small modal dialogs of the main window: fill, byte and text edit,
// program options, serial number, calibration byte, about and device notes.
#include "ui/dialogs.h"

#include <algorithm>
#include <cctype>

#include "document/e2appwininfo.h"
#include "settings/e2profile.h"
#include "ui/dialogs_controls.h"
#include "gui/gui.h"

using namespace dlg;

namespace {
// The last byte of the image buffer (program and data memory together) of
// the micros, whose calibration byte lies there.
constexpr long kMaxImageAddress = kImageBufferSize - 1;
// A serial number may go anywhere in the largest image; the operation
// checks it against the chip's.
constexpr long kMaxSerialAddress = kMaxImageBytes - 1;
}  // namespace

#ifndef KORVANE_VERSION
#define KORVANE_VERSION "0"
#endif

// --- Fill Buffer ------------------------------------------------------------

bool AskFill(GuiBackend& gui, FillValues& values) {
  enum { kMsg = 1000, kFrame = 1001, kFromLabel = 1002, kToLabel = 1003, kValueLabel = 1004,
         kFrom = 1005, kTo = 1006, kValue = 1007 };
  DialogModel m;
  m.title = "Fill Buffer";
  m.message = "Insert parameters";
  m.controls = {
      Message(kMsg),
      Frame(kFrame, "Fill Buffer", {0, 0, kMsg}),
      Label(kFromLabel, " From  ", {kFrame}),
      Label(kToLabel, " To    ", {kFrame, 0, kFromLabel}),
      Label(kValueLabel, " Value ", {kFrame, 0, kToLabel}),
      Field(kFrom, Printf("0x%04lX", values.from < 0 ? 0L : values.from), 8, "From address",
            {kFrame, kFromLabel}),
      Field(kTo, Printf("0x%04lX", values.to < 0 ? 0xFFFFFFL : values.to), 8, "To address",
            {kFrame, kToLabel}),
      Field(kValue, Printf("0x%02X", values.value < 0 ? 0xFF : values.value), 8, "Byte value",
            {kFrame, kValueLabel}),
      Cancel(),
      Ok(),
  };
  // From must lie on the device; To may name the end of a larger range,
  // which the caller cuts at the device's end.
  const long lastAddress = values.limit > 0 ? values.limit - 1 : 0;
  auto check = [lastAddress](DialogModel& d) {
    return CheckNumberFields(d, {{kFrom, 0, lastAddress}, {kTo, 0, 0x7FFFFFFF}, {kValue, 0, 0xFF}});
  };
  m.onEvent = [check](DialogModel& d, int id, int) {
    if (id == kOkId) return check(d);  // a field that holds no number keeps the dialog open
    return id == kCancelId;
  };
  if (gui.RunModalDialog(m) != kOkId || !check(m)) return false;
  values.from = ParseAuto(m.Text(kFrom));
  values.to = ParseAuto(m.Text(kTo));
  values.value = static_cast<int>(ParseAuto(m.Text(kValue)));
  return true;
}

// --- Edit Buffer: one byte ------------------------------------------------------

bool AskByteEdit(GuiBackend& gui, const std::string& prompt, int& value) {
  enum { kFrame = 369, kMsg = 370, kHexLabel = 371, kHex = 372, kDecLabel = 373, kDec = 374,
         kCharLabel = 375, kChar = 376 };
  const int byte = std::clamp(value, 0, 255);
  DialogModel m;
  m.title = "Edit Buffer";
  m.message = prompt;
  // A byte that is no printable character shows an empty character field.
  const std::string charText = std::isprint(byte) ? std::string(1, static_cast<char>(byte)) : "";
  m.controls = {
      Message(kMsg),
      Frame(kFrame, "Edit Dialog", {0, 0, kMsg}),
      Label(kHexLabel, " Hex     ", {kFrame}),
      Label(kDecLabel, " Decimal ", {kFrame, 0, kHexLabel}),
      Label(kCharLabel, " Char    ", {kFrame, 0, kDecLabel}),
      Field(kHex, Printf("%02X", byte), 5, "Hexadecimal value", {kFrame, kHexLabel}),
      Field(kDec, Printf("%d", byte), 5, "Decimal value", {kFrame, kDecLabel}),
      Field(kChar, charText, 5, "Char value", {kFrame, kCharLabel}),
      Cancel(),
      Ok(),
  };
  if (gui.RunModalDialog(m) != kOkId) return false;

  const long hex = std::strtol(m.Text(kHex).substr(0, 2).c_str(), nullptr, 16);
  const long dec = std::strtol(m.Text(kDec).substr(0, 3).c_str(), nullptr, 10);
  const std::string ch = m.Text(kChar).substr(0, 1);
  const int typed = ch.empty() ? 0 : static_cast<unsigned char>(ch[0]);
  if (hex != byte)
    value = static_cast<int>(hex);
  else if (dec != byte && dec <= 255)  // a decimal above a byte would be cut, so it counts as unchanged
    value = static_cast<int>(dec);
  else if (typed != byte && std::isprint(typed))
    value = typed;
  else
    value = byte;
  return true;
}

// --- Edit Buffer: text --------------------------------------------------------

bool AskTextEdit(GuiBackend& gui, const std::string& prompt, std::string& text, int maxLength) {
  enum { kMsg = 370, kText = 377 };
  DialogModel m;
  m.title = "Edit Buffer";
  m.message = prompt;
  m.controls = {
      Message(kMsg),
      Field(kText, text.substr(0, 80), 80, "", {0, 0, kMsg}),
      Cancel(),
      Ok(),
  };
  if (gui.RunModalDialog(m) != kOkId) return false;
  text = m.Text(kText).substr(0, maxLength > 0 ? static_cast<size_t>(maxLength - 1) : 0);
  return true;
}

// --- Program Options ----------------------------------------------------------

namespace {
constexpr const char* kProgramOptionTitles[10] = {
    "Reload Files",
    "Read Program memory (FLASH)",
    "Read Data memory (EEPROM)",
    "Byte Swap",
    "Set Serial Number",
    "Read Osc.Calibration Byte",
    "Erase",
    "Write Program memory (FLASH)",
    "Write Data memory (EEPROM)",
    "Write Security and Config bits",
};
}  // namespace

bool AskProgramOptions(GuiBackend& gui, E2Profile& settings, int deviceType) {
  enum { kMsg = 5000, kFrame = 5001, kFirstBox = 5002, kSpacer = 5018 };
  const int flags = settings.GetProgramOptions();
  DialogModel m;
  m.title = "Program Options";
  m.message = " ";
  m.controls = {Message(kMsg), Frame(kFrame, "Fuses", {0, 0, kMsg})};
  for (int i = 0; i < 10; ++i)
    m.controls.push_back(Check(kFirstBox + i, kProgramOptionTitles[i], (flags >> i) & 1, {},
                               {kFrame, 0, i > 0 ? kFirstBox + i - 1 : 0}));
  m.controls.push_back(Spacer(kSpacer, {0, 0, kFrame}));
  m.controls.push_back(Cancel());
  m.controls.push_back(Ok());
  if (gui.RunModalDialog(m) != kOkId) return false;
  int chosen = 0;
  for (int i = 0; i < 10; ++i)
    if (m.Value(kFirstBox + i)) chosen |= 1 << i;
  settings.SetProgramOptions(chosen);
  return true;
}

// --- Serial Number Config -------------------------------------------------------

bool AskSerialNumber(GuiBackend& gui, SerialNumberValues& values) {
  enum { kFrame = 1001, kAddrLabel = 1002, kSizeLabel = 1005, kValueLabel = 1006,
         kFormatLabel = 1007, kAddr = 1008, kSize = 1011, kData = 1012, kAuto = 1013,
         kValue = 1014, kFormat = 1015, kLittle = 1016, kBig = 1017 };
  const char* dataTip = "Assume the Address relative to Data memory instead of Program memory";
  int address = std::max(values.address, 0);
  int size = (values.size < 0 || values.size > 4) ? 4 : values.size;
  DialogModel m;
  m.title = "Serial Number Config";
  m.controls = {
      Frame(kFrame, "Serial Number"),
      Label(kAddrLabel, " Address ", {kFrame}),
      Label(kSizeLabel, " Size    ", {kFrame, 0, kAddrLabel}),
      Label(kValueLabel, " Value   ", {kFrame, 0, kSizeLabel}),
      Field(kAddr, Printf("0x%04X", address), 10, "Memory address", {kFrame, kAddrLabel}),
      Field(kSize, Printf("%d", size), 10, "Size in bytes", {kFrame, kSizeLabel}),
      Field(kValue, Printf("%ld", values.value), 10, "Next value to be used",
            {kFrame, kValueLabel}),
      Check(kData, "Data memory offset", values.dataMemory, dataTip, {0, 0, kFrame}),
      Check(kAuto, "Auto Increment", values.autoIncrement,
            "Increment the serial number after every 'set serial number' operation",
            {0, 0, kData}),
      Frame(kFormat, " Format  ", {0, kFrame}),
      Label(kFormatLabel, " Format  ", {kFormat}),
      Radio(kLittle, "Little endian", values.byteOrder == 0, "Most significant Byte at high address",
            {kFormat, 0, kFormatLabel}),
      Radio(kBig, "Big endian", values.byteOrder != 0, "Most significant Byte at low address",
            {kFormat, 0, kLittle}),
      Cancel(),
      Ok(),
  };
  auto check = [](DialogModel& d) {
    return CheckNumberFields(d, {{kAddr, 0, kMaxSerialAddress}, {kSize, 0, 4}, {kValue, 0, 0xFFFFFFFFL}});
  };
  m.onEvent = [check](DialogModel& d, int id, int value) {
    if ((id == kLittle || id == kBig) && value) SetRadio(d, id);
    if (id == kOkId) return check(d);
    return id == kCancelId;
  };
  if (gui.RunModalDialog(m) != kOkId || !check(m)) return false;
  values.address = static_cast<int>(ParseAuto(m.Text(kAddr)));
  values.size = static_cast<int>(ParseAuto(m.Text(kSize)));
  values.value = ParseAuto(m.Text(kValue));
  values.byteOrder = m.Value(kLittle) ? 0 : 1;
  values.dataMemory = m.Value(kData) != 0;
  values.autoIncrement = m.Value(kAuto) != 0;
  return true;
}

// --- Oscillator Calibration Byte ------------------------------------------------

bool AskOscCalibration(GuiBackend& gui, CalibrationValues& values) {
  enum { kFrame = 1001, kAddrLabel = 1002, kValueLabel = 1006, kAddr = 1008, kData = 1012,
         kValue = 1014, kRead = 5001 };
  const int address = std::max(values.address, 0);
  DialogModel m;
  m.title = "Oscillator Calibration Byte";
  m.controls = {
      Frame(kFrame, "Osc.Calibration"),
      Label(kAddrLabel, " Address ", {kFrame}),
      Label(kValueLabel, " Value   ", {kFrame, 0, kAddrLabel}),
      Field(kAddr, Printf("0x%04X", address), 10, "Memory address", {kFrame, kAddrLabel}),
      ReadOnly(kValue, Printf("%d", values.value), 10, "Oscillator Calibration Byte",
               {kFrame, kValueLabel}),
      Check(kData, "Data memory offset", values.dataMemory,
            "Assume the Address relative to Data memory instead of Program memory",
            {0, 0, kFrame}),
      Cancel(),
      Ok(),
      Button(kRead, " &Read ", "Read Osc.Calibration Byte"),
  };
  auto readByte = values.readByte;
  m.onEvent = [readByte](DialogModel& d, int id, int) {
    if (id == kRead) {
      // A failed read has already been reported by the reader; the field keeps its value.
      int byte = readByte ? readByte() : -1;
      if (byte >= 0) d.SetText(kValue, Printf("0x%02X", byte & 0xFF));
      return false;
    }
    if (id == kOkId) return CheckNumberFields(d, {{kAddr, 0, kMaxImageAddress}});
    return id == kCancelId;
  };
  if (gui.RunModalDialog(m) != kOkId || !CheckNumberFields(m, {{kAddr, 0, kMaxImageAddress}})) return false;
  values.address = static_cast<int>(ParseAuto(m.Text(kAddr)));
  values.value = static_cast<int>(ParseAuto(m.Text(kValue)));
  values.dataMemory = m.Value(kData) != 0;
  return true;
}

// --- About Korvane ----------------------------------------------------------------

namespace {

void ShowToolkitCredit(GuiBackend& gui) {
  DialogModel m;
  m.title = "About Qt";
  DialogControl text;
  text.id = 10;
  text.kind = ControlKind::MultiLineText;
  text.text =
      "Korvane's windows are built with Qt 6,\n"
      "a cross-platform application framework\n"
      "available under the GNU LGPL version 3.\n"
      "Source and licence: https://www.qt.io/";
  text.parent = 11;
  text.rightOf = 12;
  DialogControl icon;
  icon.id = 12;
  icon.kind = ControlKind::Icon;
  icon.text = "qt";
  icon.parent = 11;
  m.controls = {Frame(11, "Qt GUI"), icon, text, Ok()};
  gui.RunModalDialog(m);
}

}  // namespace

int AskAbout(GuiBackend& gui, E2Profile& settings) {
  enum { kIcon = 333, kFrame = 334, kTitle = 335, kCredits = 336, kTranslator = 337,
         kHelp = 341, kToolkit = 342, kSpacer = 344, kNoSound = 343 };
  DialogModel m;
  m.title = "About Korvane";

  DialogControl icon;
  icon.id = kIcon;
  icon.kind = ControlKind::Icon;
  icon.text = "korvane";
  icon.parent = kFrame;

  DialogControl title;
  title.id = kTitle;
  title.kind = ControlKind::MultiLineText;
  title.text = std::string("Korvane - Serial Device Programmer\nVersion ") + KORVANE_VERSION +
               "  (" + __DATE__ + ")";
  title.parent = kFrame;
  title.rightOf = kIcon;

  DialogControl credits;
  credits.id = kCredits;
  credits.kind = ControlKind::MultiLineText;
  credits.text =
      "Reads and writes serial EEPROMs and microcontrollers\n"
      "through simple serial and parallel port programmers.\n"
      "Korvane by Ruxo. This program comes with ABSOLUTELY NO WARRANTY.";
  credits.parent = kFrame;
  credits.below = kTitle;
  credits.rightOf = kIcon;

  DialogControl translator = credits;
  translator.id = kTranslator;
  translator.text = "Translator Credits:\n";
  translator.below = kCredits;
  translator.hidden = true;  // there is no translator credit text

  m.controls = {
      Frame(kFrame, "About"),
      icon,
      title,
      credits,
      translator,
      Ok(),
      Button(kHelp, " &Help "),
      Button(kToolkit, "About &Qt"),
      Spacer(kSpacer, {0, 0, kFrame}),
      Check(kNoSound, "Disable sound", !settings.GetSoundEnabled(), {}, {0, kSpacer, kFrame}),
  };
  m.onEvent = [&](DialogModel& d, int id, int value) {
    switch (id) {
      case kNoSound:
        // Stored at once: it holds even when the dialog is then closed by its close box.
        settings.SetSoundEnabled(value == 0);
        return false;
      case kToolkit:
        ShowToolkitCredit(gui);
        return false;
      default:
        return id == kOkId || id == kCancelId || id == kHelp;
    }
  };
  const int answer = gui.RunModalDialog(m);
  if (answer == kHelp) return 2;
  return answer == kOkId ? 1 : 0;
}

// --- Edit Device Notes --------------------------------------------------------------

bool AskNotes(GuiBackend& gui, std::string& deviceName, std::string& note) {
  enum { kIdLabel = 10, kId = 11, kNoteLabel = 12, kNote = 13 };
  DialogModel m;
  m.title = "Edit Device Notes";
  m.controls = {
      Label(kIdLabel, " Chip Id"),
      Field(kId, deviceName, 32, "", {0, kIdLabel}),
      Label(kNoteLabel, " Note   ", {0, 0, kIdLabel}),
      Field(kNote, note, 80, "", {0, kNoteLabel}),
      Cancel(),
      Ok(),
  };
  if (gui.RunModalDialog(m) != kOkId) return false;
  deviceName = m.Text(kId).substr(0, 28);
  note = m.Text(kNote).substr(0, 86);
  return true;
}
