// "I/O port setup": serial, parallel, USB or GPIO programmer, its type and
// port (and the device of a serial or parallel port, the device and pins of
// a USB or GPIO one), and the polarity of the four control lines; Probe runs
// the board's own test on what the dialog shows (for USB, after listing the
// FTDI devices plugged in).
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "bus/busio.h"
#include "boards/businterface.h"
#include "ports/portdiscovery.h"
#include "ports/portfactory.h"
#include "ports/linuxgpiochip.h"
#include "ports/ftdidevice.h"
#include "ports/ftdipins.h"
#include "boards/gpiolines.h"
#include "boards/transportsettings.h"
#include "boards/i2cdevinterface.h"
#include "boards/spidevinterface.h"
#include "ports/ch341device.h"
#include "ui/dialogs.h"
#include "ui/dialogs_controls.h"
#include "gui/gui.h"

using namespace dlg;

namespace {

enum SetupId {
  kMsg = 344,
  kKindFrame = 1003,
  kSerial = 1004,
  kParallel = 1005,
  kComFrame = 1006,
  kComCombo = 1007,
  kComPorts = 1008,  // frame; COM1..COM4 are 1009..1012
  kLptFrame = 1013,
  kLptCombo = 1014,
  kLptPorts = 1015,  // frame; LPT1..LPT3 are 1016..1018
  kPolarityFrame = 1020,
  kInvertReset = 1022,
  kInvertClock = 1023,
  kInvertDataIn = 1024,
  kInvertDataOut = 1025,
  kProbe = 1026,
  kUsb = 1027,
  kUsbFrame = 1028,
  kUsbCombo = 1029,
  kGpio = 1031,
  kGpioFrame = 1032,
  kGpioCombo = 1033,
  kComDevice = 1034,  // the device of the chosen COM port, typed or picked
  kLptDevice = 1035,
  kFtdiDeviceLabel = 1036,
  kFtdiDevice = 1037,
  kFtdiPinsLabel = 1038,
  kFtdiPins = 1039,
  kGpioDeviceLabel = 1040,
  kGpioDevice = 1041,
  kGpioPinsLabel = 1042,
  kGpioPins = 1043,
  kGpioNote = 1044,   // whose clock the kernel's buses run at
  kCh341DeviceLabel = 1045,
  kCh341Device = 1046,
  kI2cDeviceLabel = 1047,
  kI2cDevice = 1048,
  kSpiDeviceLabel = 1049,
  kSpiDevice = 1050,
  kSpiResetChipLabel = 1051,
  kSpiResetChip = 1052,   // the GPIO chip and line of an AVR's or AT89S's RESET
  kSpiResetLineLabel = 1053,
  kSpiResetLine = 1054,
};

// The USB and GPIO programmers' settings the dialog edits as text, each
// checked as the interface will read it; an empty text keeps the default.
struct KeyField {
  int id;
  const char* key;
  std::string (*check)(const std::string& text);  // empty when the text is good
};

std::string CheckFtdiDevice(const std::string& text) {
  FtdiSelector which;
  return IsSimDevice(text) ? "" : ParseFtdiSelector(text, &which);
}
std::string CheckFtdiPins(const std::string& text) {
  BoardRow row;
  return ParseFtdiRow(text, &row);
}
std::string CheckGpioPins(const std::string& text) {
  BoardRow row;
  return ParseGpioRow(text, &row);
}

std::string CheckCh341Device(const std::string& text) {
  return IsSimDevice(text) ? "" : Ch341Device::CheckSelector(text);
}
// The kernel's bus devices: "sim", or a path under /dev.
std::string CheckBusDevice(const std::string& text, const char* example) {
  if (IsSimDevice(text)) return "";
  if (text.rfind("/dev/", 0) != 0 || text.size() > 255 || text.find("/..") != std::string::npos)
    return std::string("a device under /dev, such as ") + example;
  if (std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; }))
    return "a path without control characters";
  return "";
}
std::string CheckI2cDevice(const std::string& text) { return CheckBusDevice(text, I2cDevInterface::kDefaultDevice); }
std::string CheckSpiDevice(const std::string& text) { return CheckBusDevice(text, SpiDevInterface::kDefaultDevice); }
std::string CheckSpiResetChip(const std::string& text) { return CheckBusDevice(text, "/dev/gpiochip0"); }
std::string CheckSpiResetLine(const std::string& text) {
  const std::string range = "the GPIO line of the reset, 0.." + std::to_string(SpiDevInterface::kMaxResetLine);
  if (text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return range;
  return std::stoi(text) <= SpiDevInterface::kMaxResetLine ? "" : range;
}

constexpr KeyField kKeyFields[] = {
    {kFtdiDevice, "FTDIDevice", CheckFtdiDevice},
    {kFtdiPins, "FTDIPins", CheckFtdiPins},
    {kGpioDevice, "GPIODevice", CheckGpioDevice},
    {kGpioPins, "GPIOPins", CheckGpioPins},
    {kCh341Device, "CH341Device", CheckCh341Device},
    {kI2cDevice, "I2CDevice", CheckI2cDevice},
    {kSpiDevice, "SPIDevice", CheckSpiDevice},
    {kSpiResetChip, "SPIResetChip", CheckSpiResetChip},
    {kSpiResetLine, "SPIResetLine", CheckSpiResetLine},
};

// A USB programmer or a GPIO chip has no port to choose: it is port 1.
constexpr int kUsbPortNumber = 1;
constexpr size_t kDevicePathChars = 255;

constexpr int kComCount = 4;
constexpr int kLptCount = 3;

struct PolarityBox {
  int id;
  int bit;
};
constexpr PolarityBox kPolarityBoxes[] = {
    {kInvertReset, kResetInverted},
    {kInvertClock, kClockInverted},
    {kInvertDataIn, kDataInInverted},
    {kInvertDataOut, kDataOutInverted},
};

// The combo items of one port kind, in table order, centred as the table says.
std::vector<std::string> InterfaceItems(int kind) {
  std::vector<std::string> items;
  for (const InterfaceEntry* e = InterfaceTable(); e->word != nullptr; ++e) {
    if (e->portKind != kind) continue;
    char centred[14];
    items.push_back(CentredDialogText(e->dialogText, centred));
  }
  return items;
}

// The GPIO chips of this machine and their named lines, for Probe.
std::string GpioChipsText() {
  std::string error;
  const std::vector<GpioChipInfo> chips = ListGpioChips(&error);
  if (chips.empty()) return "GPIO chips: " + error;
  std::string text = "GPIO chips:";
  for (const GpioChipInfo& c : chips) {
    text += "\n" + c.path + " (" + c.name + (c.label.empty() ? "" : ", " + c.label) + "), " +
            std::to_string(c.lines) + " lines";
    std::string named;
    for (size_t i = 0; i < c.lineNames.size(); ++i) {
      if (c.lineNames[i].empty()) continue;
      named += (named.empty() ? "" : ", ") + std::to_string(i) + " " + c.lineNames[i];
      if (!c.consumers[i].empty()) named += " (used by " + c.consumers[i] + ")";
    }
    if (!named.empty()) text += ": " + named;
  }
  return text;
}

class SetupDialog {
 public:
  SetupDialog(GuiBackend& gui, e2App& app) : gui(gui), app(app) {}

  void Run(const std::string& message) {
    type = app.GetInterfaceType();
    port = app.GetPort();
    listed = ListSystemPorts(PortDiscoveryRoot());
    for (int n = 1; n <= kComCount; ++n) comDevice[n] = app.GetCOMDevice(n);
    for (int n = 1; n <= kLptCount; ++n) lptDevice[n] = app.GetLPTDevice(n);
    for (const KeyField& f : kKeyFields) {
      const char* v = app.GetValue(f.key);
      keyText[f.id] = v ? v : "";
    }
    startType = type;
    startPort = port;
    BuildModel(message);
    RefreshPortControls(true, 0);
    model.onEvent = [this](DialogModel&, int id, int value) { return OnEvent(id, value); };
    // A device text that cannot be kept applies nothing.
    if (gui.RunModalDialog(model) == kOkId && DevicesOk()) Apply();
  }

  DialogModel model;

 private:
  void BuildModel(const std::string& message) {
    model.title = "I/O port setup";
    model.message = message;
    auto& c = model.controls;
    c.push_back(Message(kMsg));
    c.push_back(Frame(kKindFrame, "COM/LPT interface", {0, 0, kMsg}));
    c.push_back(Radio(kSerial, " Serial  ", false, {}, {kKindFrame}));
    c.push_back(Spacer(1000, {kKindFrame, kSerial}));
    c.push_back(Spacer(1001, {kKindFrame, 1000}));
    c.push_back(Spacer(1002, {kKindFrame, 1001}));
    c.push_back(Radio(kParallel, " Parallel  ", false, {}, {kKindFrame, 1002}));
    c.push_back(Radio(kUsb, " USB  ", false, {}, {kKindFrame, kParallel}));
    c.push_back(Radio(kGpio, " GPIO  ", false, {}, {kKindFrame, kUsb}));

    c.push_back(Frame(kComFrame, " Interface select ", {0, 0, kKindFrame}));
    c.push_back(Combo(kComCombo, " Interface type ", InterfaceItems(kSerialPort), 0, {kComFrame}));
    c.push_back(Frame(kComPorts, " COM Port select ", {kComFrame, 0, kComCombo}));
    for (int i = 0; i < kComCount; ++i) {
      // Two by two: COM1 COM2 / COM3 COM4.
      Place at{kComPorts, i % 2 ? 1009 + i - 1 : 0, i >= 2 ? 1009 + i - 2 : 0};
      c.push_back(Radio(1009 + i, Printf(" COM%d  ", i + 1), false,
                        Printf("Select serial port COM%d", i + 1), at));
    }
    c.push_back(EditCombo(kComDevice, "", listed.serial,
                          "The device of the chosen COM port: a serial port of this machine, or a path", {kComPorts, 0, 1011}));
    c.push_back(Frame(kLptFrame, " Interface select ", {0, kComFrame, kKindFrame}));
    c.push_back(Combo(kLptCombo, " Interface type ", InterfaceItems(kParallelPort), 0, {kLptFrame}));
    c.push_back(Frame(kLptPorts, " LPT Port select ", {kLptFrame, 0, kLptCombo}));
    for (int i = 0; i < kLptCount; ++i)
      c.push_back(Radio(1016 + i, Printf(" LPT%d  ", i + 1), false,
                        Printf("Select parallel port LPT%d", i + 1),
                        {kLptPorts, i > 0 ? 1016 + i - 1 : 0}));
    c.push_back(EditCombo(kLptDevice, "", listed.parallel,
                          "The device of the chosen LPT port: a parallel port of this machine, or a path", {kLptPorts, 0, 1016}));
    // USB below the serial ports, GPIO below the parallel ones, each in a
    // frame of its own with the settings that name its device and pins.
    c.push_back(Frame(kUsbFrame, " USB interface select ", {0, 0, kComFrame}));
    c.push_back(Combo(kUsbCombo, " Interface type ", InterfaceItems(kUsbPort), 0, {kUsbFrame}));
    c.push_back(Label(kFtdiDeviceLabel, " FTDI device ", {kUsbFrame, 0, kUsbCombo}));
    c.push_back(Field(kFtdiDevice, keyText[kFtdiDevice], 20,
                      "FTDIDevice: empty for the first one, 0403:6001, 0403:6001:serial, serial:A1B2C3 or index:2",
                      {kUsbFrame, kFtdiDeviceLabel, kUsbCombo}));
    c.push_back(Label(kFtdiPinsLabel, " FTDI pins ", {kUsbFrame, 0, kFtdiDeviceLabel}));
    c.push_back(Field(kFtdiPins, keyText[kFtdiPins], 20,
                      "FTDIPins of a TTL breakout: empty for the default, or e.g. clock=D0 data-out=D2 data-in=D3 reset=!D4",
                      {kUsbFrame, kFtdiPinsLabel, kFtdiDeviceLabel}));
    c.push_back(Label(kCh341DeviceLabel, " CH341A board ", {kUsbFrame, 0, kFtdiPinsLabel}));
    c.push_back(Field(kCh341Device, keyText[kCh341Device], 20,
                      "CH341Device: empty for the first one, or <bus>:<device> as lsusb shows them",
                      {kUsbFrame, kCh341DeviceLabel, kFtdiPinsLabel}));

    c.push_back(Frame(kGpioFrame, " GPIO interface select ", {0, kUsbFrame, kLptFrame}));
    c.push_back(Combo(kGpioCombo, " Interface type ", InterfaceItems(kGpioPort), 0, {kGpioFrame}));
    c.push_back(Label(kGpioDeviceLabel, " GPIO chip ", {kGpioFrame, 0, kGpioCombo}));
    c.push_back(Field(kGpioDevice, keyText[kGpioDevice], 20,
                      std::string("GPIODevice: empty for ") + GpioLines::kDefaultDevice,
                      {kGpioFrame, kGpioDeviceLabel, kGpioCombo}));
    c.push_back(Label(kGpioPinsLabel, " GPIO pins ", {kGpioFrame, 0, kGpioDeviceLabel}));
    c.push_back(Field(kGpioPins, keyText[kGpioPins], 20,
                      std::string("GPIOPins: empty for ") + GpioLines::kDefaultPins,
                      {kGpioFrame, kGpioPinsLabel, kGpioDeviceLabel}));
    c.push_back(Label(kI2cDeviceLabel, " I2C adapter ", {kGpioFrame, 0, kGpioPinsLabel}));
    c.push_back(Field(kI2cDevice, keyText[kI2cDevice], 20,
                      std::string("I2CDevice: empty for ") + I2cDevInterface::kDefaultDevice,
                      {kGpioFrame, kI2cDeviceLabel, kGpioPinsLabel}));
    c.push_back(Label(kSpiDeviceLabel, " SPI device ", {kGpioFrame, 0, kI2cDeviceLabel}));
    c.push_back(Field(kSpiDevice, keyText[kSpiDevice], 20,
                      std::string("SPIDevice: empty for ") + SpiDevInterface::kDefaultDevice,
                      {kGpioFrame, kSpiDeviceLabel, kI2cDeviceLabel}));
    c.push_back(Label(kSpiResetChipLabel, " SPI reset chip ", {kGpioFrame, 0, kSpiDeviceLabel}));
    c.push_back(Field(kSpiResetChip, keyText[kSpiResetChip], 20,
                      "SPIResetChip: the GPIO chip of the RESET line an AVR or AT89S needs; empty for none",
                      {kGpioFrame, kSpiResetChipLabel, kSpiDeviceLabel}));
    c.push_back(Label(kSpiResetLineLabel, " SPI reset line ", {kGpioFrame, 0, kSpiResetChipLabel}));
    c.push_back(Field(kSpiResetLine, keyText[kSpiResetLine], 20,
                      "SPIResetLine: the line of that chip, 0.." + std::to_string(SpiDevInterface::kMaxResetLine),
                      {kGpioFrame, kSpiResetLineLabel, kSpiResetChipLabel}));
    c.push_back(Label(kGpioNote, " Linux I2C: the kernel sets the bus clock; Linux SPI: the SPI bus speed ",
                      {kGpioFrame, 0, kSpiResetLineLabel}));

    c.push_back(Frame(kPolarityFrame, " Select Polarity of the Control lines", {0, 0, kUsbFrame}));
    c.push_back(Check(kInvertReset, " Invert Reset ", false, {}, {kPolarityFrame}));
    c.push_back(Check(kInvertClock, " Invert SCKL  ", false, {}, {kPolarityFrame, 0, kInvertReset}));
    c.push_back(Check(kInvertDataIn, " Invert D-IN  ", false, {}, {kPolarityFrame, kInvertReset}));
    c.push_back(Check(kInvertDataOut, " Invert D-OUT ", false, {}, {kPolarityFrame, kInvertReset, kInvertReset}));

    c.push_back(Cancel());
    c.push_back(Ok());
    c.push_back(Button(kProbe, " &Probe "));
  }

  // 0 when the port answers: the current interface is tested directly, any
  // other type by switching to it for the test and back afterwards.
  // The devices the dialog shows are tested, stored or not.
  Result TestSelectedPort(int testPort, bool quick) {
    if (testPort == 0) testPort = port;
    e2App::ShownPorts shown{comDevice, lptDevice, {}};
    for (const KeyField& f : kKeyFields) shown.values.emplace_back(f.key, keyText[f.id]);
    if (type == app.GetInterfaceType()) return app.TestInterface(testPort, quick, shown);
    const int running = app.GetInterfaceType();
    app.SelectInterface(type);
    Result result = app.TestInterface(testPort, quick, shown);
    app.SelectInterface(running);
    return result;
  }

  // Why a probe failed: the system's reason for a port it refused; for a
  // port that opened, that no board answered there. A parallel port needs
  // the ppdev module.
  std::string ProbeFailure(const Result& failure) const {
    const int kind = InterfaceTypeToPortKind(type);
    std::string text = "Test Failed";
    if (!failure.Reason().empty()) {
      text = failure.WithReason(text);
    } else if ((kind == kSerialPort || kind == kParallelPort) && port >= 1 && port <= kComCount) {
      const std::string& device = kind == kSerialPort ? comDevice[port] : lptDevice[port];
      const std::vector<std::string> items = InterfaceItems(kind);
      const size_t at = static_cast<size_t>(InterfaceTypeToPosition(type));
      const std::string board = at < items.size() ? Trim(items[at]) : "programmer";
      text += "\n" + device + ": the port opens, but no " + board + " board answered the test";
    }
    if (kind == kParallelPort)
      text += "\nA parallel port is reached through the ppdev kernel module, which may not be loaded "
              "(sudo modprobe ppdev)";
    return text;
  }

  void RefreshPortControls(bool init, int kind) {
    if (init) kind = InterfaceTypeToPortKind(type);
    const int polarity = app.GetPolarity();
    for (const PolarityBox& box : kPolarityBoxes) model.SetValue(box.id, (polarity & box.bit) ? 1 : 0);

    const bool lpt = kind == kParallelPort;
    const bool usb = kind == kUsbPort;
    const bool gpio = kind == kGpioPort;
    const bool com = !lpt && !usb && !gpio;
    SetRadio(model, gpio ? kGpio : usb ? kUsb : lpt ? kParallel : kSerial);
    if (init) {
      if (lpt)
        rememberedLpt = port;
      else if (com)
        rememberedCom = port;
      model.SetValue(ComboOf(kind), InterfaceTypeToPosition(type));
    }
    // A port may be chosen when it opens, or when its device exists: one
    // this user may not open yet is chosen, and Probe says why it fails.
    // A port that cannot be chosen is never shown chosen.
    for (int p = 1; p <= kLptCount; ++p) {
      model.SetEnabled(kLptPorts + p, lpt && (Exists(lptDevice[p], listed.parallel) || TestSelectedPort(p, true).Ok()));
      model.SetValue(kLptPorts + p, p == rememberedLpt && model.Find(kLptPorts + p)->enabled);
    }
    for (int p = 1; p <= kComCount; ++p) {
      model.SetEnabled(kComPorts + p, com && (Exists(comDevice[p], listed.serial) || TestSelectedPort(p, true).Ok()));
      model.SetValue(kComPorts + p, p == rememberedCom && model.Find(kComPorts + p)->enabled);
    }
    model.SetEnabled(kLptCombo, lpt);
    model.SetEnabled(kComCombo, com);
    model.SetEnabled(kUsbCombo, usb);
    model.SetEnabled(kGpioCombo, gpio);
    // Only the fields the chosen type reads are open to editing.
    const bool ftdi = type == kFtdiTtl || type == kFtdiSerix || type == kFtdiJdm;
    for (int id : {kFtdiDevice, kFtdiPins}) model.SetEnabled(id, ftdi);
    model.SetEnabled(kCh341Device, type == kCh341a || type == kCh341a93xx);
    for (int id : {kGpioDevice, kGpioPins}) model.SetEnabled(id, type == kLinuxGpio);
    model.SetEnabled(kI2cDevice, type == kI2cDev);
    for (int id : {kSpiDevice, kSpiResetChip, kSpiResetLine}) model.SetEnabled(id, type == kSpiDev);
    ShowDevices();
    model.SetEnabled(kLptDevice, lpt);
    model.SetEnabled(kComDevice, com);
  }

  static bool Exists(const std::string& device, const std::vector<std::string>& ports) {
    return std::find(ports.begin(), ports.end(), device) != ports.end();
  }

  // The device fields show the device of the port each kind has chosen.
  void ShowDevices() {
    for (int id : {kComDevice, kLptDevice})
      if (DialogControl* c = model.Find(id)) c->invalid = false;
    if (rememberedCom >= 1 && rememberedCom <= kComCount) model.SetText(kComDevice, comDevice[rememberedCom]);
    if (rememberedLpt >= 1 && rememberedLpt <= kLptCount) model.SetText(kLptDevice, lptDevice[rememberedLpt]);
  }

  // A device text is a path or a device word ("sim"); never empty, never
  // with control characters, never longer than a path the settings keep.
  static bool DeviceTextOk(const std::string& text) {
    if (text.empty() || text.size() > kDevicePathChars) return false;
    return std::none_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; });
  }

  static std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  }

  // False, with the field marked, when the device text shown cannot be kept.
  bool DevicesOk() {
    bool ok = KeyFieldsOk();
    for (int id : {kComDevice, kLptDevice}) {
      const int n = id == kComDevice ? rememberedCom : rememberedLpt;
      const bool good = n < 1 || DeviceTextOk(Trim(model.Text(id)));
      if (DialogControl* c = model.Find(id)) c->invalid = !good;
      ok = ok && good;
    }
    return ok;
  }

  bool OnEvent(int id, int value) {
    if (id == kSerial || id == kParallel || id == kUsb || id == kGpio) {
      if (!value) return false;
      const int kind = id == kSerial ? kSerialPort : id == kParallel ? kParallelPort : id == kUsb ? kUsbPort : kGpioPort;
      type = PortKindPositionToInterfaceType(kind, model.Value(ComboOf(kind)));
      port = (kind == kUsbPort || kind == kGpioPort) ? kUsbPortNumber
             : kind == kParallelPort                 ? rememberedLpt
                                                     : rememberedCom;
      RefreshPortControls(false, kind);
      return false;
    }
    if (id == kComCombo || id == kLptCombo || id == kUsbCombo || id == kGpioCombo) {
      const int kind = id == kComCombo   ? kSerialPort
                       : id == kLptCombo ? kParallelPort
                       : id == kUsbCombo ? kUsbPort
                                         : kGpioPort;
      type = PortKindPositionToInterfaceType(kind, value);
      if (kind == kUsbPort || kind == kGpioPort) port = kUsbPortNumber;
      RefreshPortControls(false, kind);
      return false;
    }
    if (id > kComPorts && id <= kComPorts + kComCount) {
      if (value) {
        SetRadio(model, id);
        port = rememberedCom = id - kComPorts;
        ShowDevices();
      }
      return false;
    }
    if (id > kLptPorts && id <= kLptPorts + kLptCount) {
      if (value) {
        SetRadio(model, id);
        port = rememberedLpt = id - kLptPorts;
        ShowDevices();
      }
      return false;
    }
    for (const KeyField& f : kKeyFields) {
      if (id != f.id) continue;
      // Taken as typed; OK refuses a text the interface would refuse.
      keyText[f.id] = Trim(model.Text(id));
      if (DialogControl* c = model.Find(id)) c->invalid = false;
      return false;
    }
    if (id == kComDevice || id == kLptDevice) {
      const bool com = id == kComDevice;
      const int n = com ? rememberedCom : rememberedLpt;
      // Only a text that can be kept becomes the port's device; a bad one
      // stays marked in the field, and choosing another port drops it.
      const std::string text = Trim(model.Text(id));
      const bool good = DeviceTextOk(text);
      if (n >= 1 && n <= (com ? kComCount : kLptCount) && good) (com ? comDevice : lptDevice)[n] = text;
      if (DialogControl* c = model.Find(id)) c->invalid = !good;
      return false;
    }
    for (const PolarityBox& box : kPolarityBoxes) {
      if (id != box.id) continue;
      // At once, so that Probe uses it; Cancel does not undo it.
      const int polarity = app.GetPolarity();
      app.SetPolarity(value ? polarity | box.bit : polarity & ~box.bit);
      return false;
    }
    switch (id) {
      case kProbe: {
        std::string text;
        if (InterfaceTypeToPortKind(type) == kUsbPort) {
          std::string error;
          const auto found = GetPortFactory().ListFtdiDevices(keyText[kFtdiDevice], &error);
          text = FtdiDeviceListText(found, error) + "\n";
        }
        // A port the system refused says why; a board that did not answer has no reason.
        const Result tested = TestSelectedPort(0, false);
        text += tested.Ok() ? "Test Ok" : ProbeFailure(tested);
        if (InterfaceTypeToPortKind(type) == kGpioPort) text += "\n\n" + GpioChipsText();
        if (const std::string note = app.UsbSerialAdapterText(type, port); !note.empty()) text += "\n\n" + note;
        gui.Notice("Notice", text);
        return false;
      }
      case kOkId:
        return DevicesOk();
      case kCancelId:
        return true;
      default:
        return false;
    }
  }

  // False, with the field marked and the reason shown, when a USB or GPIO
  // setting is one its interface would refuse.
  bool KeyFieldsOk() {
    std::string why;
    for (const KeyField& f : kKeyFields) {
      const std::string& text = keyText[f.id];
      const std::string e = text.empty() ? "" : f.check(text);
      if (DialogControl* c = model.Find(f.id)) c->invalid = !e.empty();
      if (!e.empty()) why += (why.empty() ? "" : "\n") + std::string(f.key) + "=" + text + ": " + e;
    }
    if (!why.empty()) gui.Notice("Notice", why);
    return why.empty();
  }

  static int ComboOf(int kind) {
    return kind == kUsbPort ? kUsbCombo : kind == kGpioPort ? kGpioCombo : kind == kParallelPort ? kLptCombo : kComCombo;
  }

  void Apply() {
    // Everything the dialog stores reaches the settings file in one rewrite.
    Profile::ChangeSet changes(app);
    // A port whose device changed opens anew on the next operation.
    bool deviceChanged = false;
    for (int n = 1; n <= kComCount; ++n)
      if (comDevice[n] != app.GetCOMDevice(n)) {
        app.SetCOMDevice(n, comDevice[n]);
        deviceChanged = true;
      }
    for (int n = 1; n <= kLptCount; ++n)
      if (lptDevice[n] != app.GetLPTDevice(n)) {
        app.SetLPTDevice(n, lptDevice[n]);
        deviceChanged = true;
      }
    for (const KeyField& f : kKeyFields) {
      const char* stored = app.GetValue(f.key);
      if (keyText[f.id] == (stored ? stored : "")) continue;
      app.SetValue(f.key, keyText[f.id].c_str());
      deviceChanged = true;
    }
    if (app.GetInterfaceType() != type || deviceChanged)
      if (BusIO* bus = app.GetCurrentBus()) bus->CloseBus();
    if (app.GetInterfaceType() != type) app.SelectInterface(type);
    if (type != startType || port != startPort) app.SetPort(port);
    app.E2Profile::SetInterfaceType(type);
    app.SetPortNumber(port);
    app.SetPolarityControl(app.GetPolarity());
  }

  GuiBackend& gui;
  e2App& app;
  int type = kSerixApi;
  int port = 0;
  int startType = 0;
  int startPort = 0;
  int rememberedCom = 3;
  int rememberedLpt = 2;
  ListedPorts listed;
  std::array<std::string, kComCount + 1> comDevice;  // by port number; 0 unused
  std::array<std::string, kComCount + 1> lptDevice;
  std::map<int, std::string> keyText;  // by field id, as the kKeyFields list them
};

}  // namespace

void RunInterfaceSetup(GuiBackend& gui, e2App& app, const std::string& message) {
  SetupDialog dialog(gui, app);
  dialog.Run(message);
}
