// The small modal dialogs of the main window, built as control tables and
// shown through the GUI layer. Each returns whether the user confirmed; the
// caller stores the values.
#pragma once

#include <functional>
#include <string>

class GuiBackend;
class E2Profile;
class e2App;

// "Fill Buffer": the kept values live for the whole run (initially 0, 0xFFFF, 0xFF).
struct FillValues {
  long from = 0;
  long to = 0xFFFF;
  int value = 0xFF;
  long limit = 0x10000;  // addresses from here on are beyond the device
};
bool AskFill(GuiBackend& gui, FillValues& values);

// "Edit Buffer" byte editor: value in/out.
bool AskByteEdit(GuiBackend& gui, const std::string& prompt, int& value);
// "Edit Buffer" text editor: text in/out, at most maxLength - 1 characters.
bool AskTextEdit(GuiBackend& gui, const std::string& prompt, std::string& text, int maxLength);

// "Program Options": ticks from the settings; on OK stores the ten keys.
bool AskProgramOptions(GuiBackend& gui, E2Profile& settings, int deviceType);

// "Serial Number Config".
struct SerialNumberValues {
  int address = 0;
  int size = 1;
  long value = 0;
  bool dataMemory = false;
  bool autoIncrement = true;
  int byteOrder = 1;  // 0 little endian, 1 big endian
};
bool AskSerialNumber(GuiBackend& gui, SerialNumberValues& values);

// "Oscillator Calibration Byte"; readByte runs the chip read behind " &Read ".
struct CalibrationValues {
  int address = 0;
  bool dataMemory = false;
  int value = 0;
  std::function<int()> readByte;
};
bool AskOscCalibration(GuiBackend& gui, CalibrationValues& values);

// "About Korvane": 0 closed without OK, 1 OK, 2 help requested.
int AskAbout(GuiBackend& gui, E2Profile& settings);

// "Edit Device Notes": device name (at most 28 characters) and note (at most 86).
bool AskNotes(GuiBackend& gui, std::string& deviceName, std::string& note);

// "I/O port setup": interface kind, type, port and line polarity; OK applies
// them to the application and stores them in the settings.
void RunInterfaceSetup(GuiBackend& gui, e2App& app, const std::string& message);

// "Bus Speed": the speed word (0 VERYSLOW .. 4 TURBO) of the bus that serves
// the device type; OK stores it. False when the type has no bus speed or
// the user cancelled.
bool AskBusSpeed(GuiBackend& gui, E2Profile& settings, int deviceType);
