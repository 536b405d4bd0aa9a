#include "app/e2app.h"

#include <algorithm>
#include <clocale>
#include <strings.h>

#include "bus/busengines.h"
#include "bus/busio.h"
#include "ports/portdiscovery.h"
#include "ports/wait.h"
#include "base/errors.h"
#include "base/systemreason.h"
#include "settings/settingspath.h"
#include "boards/businterface.h"
#include "boards/interfaceset.h"
#include "ui/e2cmdwindow.h"
#include "gui/gui.h"

namespace {
e2App* theApp = nullptr;

std::string ReplaceExtension(const std::string& path, const char* ext) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + "." + ext;
  return path.substr(0, dot + 1) + ext;
}
}  // namespace

e2App* GetE2App() { return theApp; }

e2App::e2App(GuiBackend* gui) : E2Profile("e2p.ini"), gui(gui) {
  theApp = this;
  context.observer = this;
  context.engines = this;
  SetPortSettings(this);
  RegisterSimulatedProgrammer(this);
  CreateInterfaces(interfaces);
  CreateBusEngines(buses);
  for (int i = 0; i < kBusCount; ++i) {
    busArray[i] = buses[i].get();
    if (busArray[i]) busArray[i]->SetContext(&context);
  }
  SelectInterface(kSerixApi);
}

e2App::~e2App() {
  // Windows first: their documents' drivers point at the engines below.
  DestroyWindows();
  if (currentBus) currentBus->CloseBus();
  for (auto& iface : interfaces)
    if (iface) iface->ClosePort();
  if (theApp == this) {
    theApp = nullptr;
    SetPortSettings(nullptr);
    RegisterSimulatedProgrammer(nullptr);
  }
}

void e2App::ShowProgress(int percent) {
  BroadcastProgress(percent);
  ProcessPendingEvents();
}

void e2App::KeepSetting(KeptSetting key) {
  // A driver made while settings wait to be written adds its key to them;
  // alone it is stored at once, which costs nothing once the file has it.
  const bool join = !InChangeSet() && ChangesPending();
  if (join) BeginChanges();
  switch (key) {
    case KeptSetting::kI2CBaseAddress: KeepNumberSetting("I2CBaseAddress"); break;
    case KeptSetting::kI2CBusPageWrite: KeepNumberSetting("I2CBusPageWrite"); break;
    case KeptSetting::kMdaWriteDelay: KeepNumberSetting("MDAWriteDelay"); break;
    case KeptSetting::kNvmWriteDelay: KeepNumberSetting("NVMWriteDelay"); break;
  }
  if (join) PostponeChanges();
}

void e2App::StoreAddresses(const std::array<int, 4>& serial, const std::array<int, 3>& parallel) {
  SetCOMPorts(serial);
  SetLPTPorts(parallel);
}

void e2App::ReadBusSettings() {
  BusSettings& s = context.settings;
  s.i2cSpeed = GetI2CBusSpeed();
  s.spiSpeed = GetSPIBusSpeed();
  s.microwireSpeed = GetMicroWireBusSpeed();
  s.picSpeed = GetPICBusSpeed();
  s.sdeSpeed = GetSDEBusSpeed();
  s.imSpeed = GetIMBusSpeed();
  s.avrEraseDelayMs = GetAVREraseDelay();
  s.avrByteWriteDelayMs = GetAVRByteWriteDelay();
  s.avrDelayAfterResetMs = GetAVRDelayAfterReset();
  s.atmegaPageWriteDelayMs = GetATMegaPageWriteDelay();
  s.at89DelayAfterResetMs = GetAT89DelayAfterReset();
  s.spiResetPulseMs = GetSPIResetPulse();
  s.spiDelayAfterResetMs = GetSPIDelayAfterReset();
  s.bigSpiPageWrite = GetBigSPIPageWrite();
  s.i2cBaseAddress = GetI2CBaseAddress();
  s.i2cPageWrite = GetI2CBusPageWrite();
  s.mdaWriteDelayMs = GetMDAWriteDelay();
  s.nvmWriteDelayMs = GetNVMWriteDelay();
}

void e2App::ApplyStartupSettings(const std::string& programPath) {
  helpFile = ReplaceExtension(programPath, "html");
  SetFileName(SettingsFilePath(programPath));
  size_t slash = programPath.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
  okSound = (dir + "oksound.wav").substr(0, 259);
  // Everything written back here reaches the file in one rewrite.
  ChangeSet changeSet(*this);

  std::string language = GetLanguageCode();
  SetLanguageCode(language);
  if (strcasecmp(language.c_str(), "default") == 0)
    localeName.clear();
  else if (strcasecmp(language.c_str(), "locale") == 0)
    localeName = "english";
  else
    localeName = language;
  // A locale the system does not have leaves the C locale in place.
  setlocale(LC_ALL, localeName.c_str());

  SelectInterface(E2Profile::GetInterfaceType());
  if (GetPortNumber() < 0)
    DefaultToAnExistingPort();
  else
    SetPort(GetPortNumber());
  WriteStartupSettings();
  SetPolarity(GetPolarityControl());
  Wait::SetCalibration(GetBogoMips());
}

// Before the first interface setup: the first port number whose device
// exists; when none does and no device was ever named, the first port of
// the interface's kind that this machine has becomes port 1. The setup is
// still asked for; its dialog opens on this port.
void e2App::DefaultToAnExistingPort() {
  const int kind = InterfaceTypeToPortKind(interfaceType);
  // The USB and GPIO types name their device by their own settings.
  if (kind != kSerialPort && kind != kParallelPort) return;
  const ListedPorts found = ListSystemPorts(PortDiscoveryRoot());
  const bool lpt = kind == kParallelPort;
  const std::vector<std::string>& ports = lpt ? found.parallel : found.serial;
  if (ports.empty()) return;
  const char* defaultPrefix = lpt ? "/dev/parport" : "/dev/ttyS";
  bool allDefault = true;
  for (int n = 1; n <= 4; ++n) {
    const std::string device = lpt ? GetLPTDevice(n) : GetCOMDevice(n);
    if (std::find(ports.begin(), ports.end(), device) != ports.end()) {
      SetPort(n);
      return;
    }
    allDefault = allDefault && device == defaultPrefix + std::to_string(n - 1);
  }
  if (!allDefault) return;
  if (lpt)
    SetLPTDevice(1, ports.front());
  else
    SetCOMDevice(1, ports.front());
  SetPort(1);
}

void e2App::SettingsNotStored(const std::string& reason) {
  if (gui) gui->Notice("Notice", "Settings not saved to " + GetFileName() + ": " + reason);
}

void e2App::SelectInterface(int type) {
  if (type < 1 || type > kInterfaceCount) type = kSerixApi;
  interfaceType = type;
  currentInterface = interfaces[type - 1].get();
  PrepareSelectedInterface(currentInterface, type, GetJDMCmd2CmdDelay());
  for (BusIO* bus : busArray)
    if (bus) bus->SetInterface(currentInterface);
}

void e2App::SetPolarity(int flags) {
  polarityFlags = flags & 0x0F;
  for (auto& iface : interfaces)
    if (iface) iface->SetPolarity(polarityFlags);
}

BusInterface* e2App::GetInterfaceObject(int type) const {
  if (type < 1 || type > kInterfaceCount) return nullptr;
  return interfaces[type - 1].get();
}

void e2App::InstallInterface(int type, std::unique_ptr<BusInterface> iface) {
  if (type < 1 || type > kInterfaceCount || !iface) return;
  interfaces[type - 1] = std::move(iface);
  interfaces[type - 1]->SetPolarity(polarityFlags);
  if (interfaceType == type) SelectInterface(type);
}

void e2App::InstallBus(int index, std::unique_ptr<BusIO> bus) {
  if (index < 0 || index >= kBusCount || !bus || busArray[index] != nullptr) return;
  buses[index] = std::move(bus);
  busArray[index] = buses[index].get();
  busArray[index]->SetInterface(currentInterface);
  busArray[index]->SetContext(&context);
}

BusIO* e2App::GetBus(int index) const {
  if (index < 0 || index >= kBusCount) return nullptr;
  return busArray[index];
}

void e2App::SetPort(int p) {
  if (p > 0) port = p;
}

namespace {
// A board's code with the reason it recorded as it failed.
Result BoardResult(int code) {
  if (code >= 0) {
    ClearSystemReason();
    return {};
  }
  return Result(CodeOf(code), TakeSystemReason());
}
}  // namespace

Result e2App::OpenBusSession(BusIO* bus) {
  if (currentBus) currentBus->CloseBus();
  currentBus = bus;
  if (currentBus == nullptr) return E2ERR_NOTSUPPORTED;
  // Nothing runs on a stored value the program may not use.
  if (const std::string problem = StoredSettingProblem(); !problem.empty()) return Result(E2ERR_BADPARAM, problem);
  ReadBusSettings();
  if (!usbAdapterNoted) {
    // Before the first operation through such a port, once a run.
    const std::string note = UsbSerialAdapterText(GetInterfaceType(), port);
    if (!note.empty()) {
      usbAdapterNoted = true;
      if (gui) gui->Notice("Notice", note);
    }
  }
  if (Result opened = currentBus->OpenBus(port); opened.Failed()) return opened;
  sessionPowered = true;
  Result powered = currentInterface ? BoardResult(currentInterface->SetTargetPower(1)) : E2ERR_BOARDNOTFOUND;
  currentBus->DelayMilliseconds(GetPowerUpDelay());
  currentBus->ResetBus();
  return powered;
}

std::string e2App::SessionPlace() {
  const char* name = InterfaceTypeToName(interfaceType);
  std::string place = std::string(name ? name : "?") + " port " + std::to_string(port) + " ";
  switch (InterfaceTypeToPortKind(interfaceType)) {
    case kSerialPort: return place + SerialDevice(port);
    case kParallelPort: return place + ParallelDevice(port);
    default: break;
  }
  // The USB and kernel devices are named by their own settings.
  for (const char* key : {"FTDIDevice", "GPIODevice", "I2CDevice", "SPIDevice", "CH341Device"}) place += Value(key) + " ";
  return place;
}

Result e2App::CloseBusSession() {
  if (currentBus == nullptr) return {};
  // The chip settles before its power goes; a bus that was only opened (the
  // port test at start) never had power to settle.
  if (sessionPowered) currentBus->DelayMilliseconds(5);
  sessionPowered = false;
  if (currentInterface) currentInterface->SetTargetPower(0);
  return CodeOf(currentBus->CloseBus());
}

std::string e2App::UsbSerialAdapterText(int type, int comPort) {
  if (InterfaceTypeToPortKind(type) != kSerialPort || comPort < 1 || comPort > 4) return {};
  const UsbSerialAdapter adapter = FindUsbSerialAdapter(PortDiscoveryRoot(), GetCOMDevice(comPort));
  const int ftdiType = type == kJdmApi ? kFtdiJdm : kFtdiSerix;
  return UsbSerialAdapterNote(adapter, "COM" + std::to_string(comPort), InterfaceTypeToName(ftdiType));
}

Result e2App::TestPortAccess(int p) {
  if (p != 0) SetPort(p);
  if (currentBus == nullptr) return E2ERR_NOTSUPPORTED;
  currentBus->CloseBus();
  return currentBus->OpenBus(port);
}

Result e2App::TestInterface(int p, bool tryOnly) {
  if (currentInterface == nullptr) return E2ERR_BOARDNOTFOUND;
  ClearSystemReason();
  return BoardResult(tryOnly ? currentInterface->TryPort(p) : currentInterface->TestHardware(p));
}

Result e2App::TestInterface(int p, bool tryOnly, const ShownPorts& shown) {
  tested = &shown;
  Result result = TestInterface(p, tryOnly);
  tested = nullptr;
  // A port the test left open is on a device that may not be kept: the
  // next operation opens the stored one.
  if (currentInterface) currentInterface->ClosePort();
  return result;
}

void e2App::SetBusy() {
  busy = 1;
  SendWindowCommandAll(kCmdEnableControls, 0);
}

void e2App::ClearBusy() {
  busy = 0;
  SendWindowCommandAll(kCmdEnableControls, 1);
}

int e2App::TakeAbortRequest() {
  ProcessPendingEvents();
  int a = abortRequested;
  abortRequested = 0;
  return a;
}

int e2App::RunCalibration() {
  // Every value tried is stored at once, so an interrupted run keeps the last one.
  long value = Wait::CalibrateDelayLoop(SettingsFolder(GetFileName()),
                                        [this](long tried) { SetBogoMips(static_cast<int>(tried)); });
  SetBogoMips(static_cast<int>(value));
  return 0;
}

void e2App::StartPortDriver() {
  // Linux needs no driver service: direct I/O only needs the right to ioperm().
}

void e2App::ProcessPendingEvents() {
  if (gui) gui->ProcessPendingEvents();
}

void e2App::RegisterWindow(WindowCommandSink* w) {
  if (w && std::find(windows.begin(), windows.end(), w) == windows.end()) windows.push_back(w);
}

void e2App::UnregisterWindow(WindowCommandSink* w) {
  windows.erase(std::remove(windows.begin(), windows.end(), w), windows.end());
}

void e2App::SendWindowCommandAll(int id, int value) {
  // A handler may close a window; work on a copy of the list.
  std::vector<WindowCommandSink*> targets = windows;
  for (WindowCommandSink* w : targets) w->WindowCommand(id, value);
}
