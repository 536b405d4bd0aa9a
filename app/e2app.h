// The application object: settings store, keeper of the programmer hardware
// (interfaces, the twenty bus engines, busy/abort/ignore flags), owner of the
// windows. Every other part reaches it through GetE2App().
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "boards/interfaceset.h"
#include "bus/busengines.h"
#include "bus/operationcontext.h"
#include "document/e2appwininfo.h"
#include "operations/session.h"
#include "settings/e2profile.h"
#include "ports/portfactory.h"
#include "sim/simports.h"

class BusIO;
class BusInterface;
class GuiBackend;
class e2CmdWindow;

// Window commands broadcast to every window.
enum WindowCommandId {
  kCmdSaveBeforeExit = 100,
  kCmdCloseProgress = 101,
  kCmdEnableControls = 102,
  kCmdSettingsShown = 103,   // an application-wide setting a window shows changed
  kCmdProgress = 378,
};

// What the application needs of a command window to broadcast to it.
class WindowCommandSink {
 public:
  virtual ~WindowCommandSink() = default;
  virtual void WindowCommand(int id, int value) = 0;
};

constexpr int kInterfaceCount = kInterfaceSlots;

// The application hands itself down as the observer of every operation,
// the registry of the engines and the settings source of the ports and the
// simulator; nothing below it calls up.
class e2App : public E2Profile,
              private OperationObserver,
              private EngineRegistry,
              private PortSettings,
              private SimSettings,
              public DocumentServices,
              public SessionServices {
 public:
  explicit e2App(GuiBackend* gui);
  ~e2App() override;
  e2App(const e2App&) = delete;
  e2App& operator=(const e2App&) = delete;

  // Start-up: settings file, locale, interface and port, settings written back.
  // The command-line and window steps come with the window logic.
  void ApplyStartupSettings(const std::string& programPath);
  // A first start's port: one this machine has (PortNumber not set yet).
  void DefaultToAnExistingPort();

  // Hardware holdings.
  void SelectInterface(int type);
  void SetPort(int port);
  int GetPort() const { return port; }
  // Failures carry the reason the port, board or settings gave.
  Result OpenBusSession(BusIO* bus);
  Result CloseBusSession();
  Result TestPortAccess(int port);
  Result TestInterface(int port, bool tryOnly);
  // What the setup dialog shows, tested before it is stored: the devices of
  // the COM and LPT ports by number (index 0 unused; empty keeps the stored
  // one) and the USB and GPIO programmers' keys.
  struct ShownPorts {
    std::array<std::string, 5> com, lpt;
    std::vector<std::pair<std::string, std::string>> values;
  };
  Result TestInterface(int port, bool tryOnly, const ShownPorts& shown);
  // When a serial interface type's COM port is a USB-serial adapter: that
  // toggling its modem lines is slow, and the FTDI type for the board when
  // the adapter is an FTDI chip. Empty otherwise.
  std::string UsbSerialAdapterText(int type, int comPort);

  void SetBusy();
  void ClearBusy();
  bool IsIdle() const { return busy == 0; }

  void RequestAbort() { abortRequested = 1; }
  int TakeAbortRequest();
  void SetIgnoreErrors() { ignoreErrors = 1; }
  void ClearIgnoreErrors() { ignoreErrors = 0; }
  bool IgnoreErrors() const { return ignoreErrors != 0; }

  void BroadcastProgress(int percent) { SendWindowCommandAll(kCmdProgress, percent); }
  void RaiseProgrammedAddress(int address) { context.RaiseProgrammedAddress(address); }
  int GetProgrammedAddress() const { return context.GetProgrammedAddress(); }
  void ClearProgrammedAddress() { context.ClearProgrammedAddress(); }
  // The context the engines and drivers work in; its bus settings are read
  // again from the settings at every bus session.
  OperationContext& Context() { return context; }
  void ReadBusSettings();

  int RunCalibration();
  void StartPortDriver();

  int GetInterfaceType() const { return interfaceType; }
  BusInterface* GetCurrentInterface() const { return currentInterface; }
  // The interface object for a type id (1..9), null outside the table.
  BusInterface* GetInterfaceObject(int type) const;
  // Puts another board object in a type's slot (a test's recording fake);
  // the current interface is selected again when it was that type.
  void InstallInterface(int type, std::unique_ptr<BusInterface> iface);
  int GetPolarity() const { return polarityFlags; }
  void SetPolarity(int flags);
  BusIO* GetCurrentBus() const { return currentBus; }
  void SetCurrentBus(BusIO* bus) { currentBus = bus; }
  // The twenty bus engine slots; a slot without an engine yet holds null.
  BusIO* GetBus(int index) const;
  BusIO* const* GetBusArray() const { return busArray.data(); }
  // Puts an engine into an empty slot (a test's fake, or an engine built
  // later); it gets the current interface. An occupied slot is left alone.
  void InstallBus(int index, std::unique_ptr<BusIO> bus);

  // GUI services.
  GuiBackend* Gui() const { return gui; }
  void SetGui(GuiBackend* g) { gui = g; }
  void ProcessPendingEvents();
  void RegisterWindow(WindowCommandSink* w);
  void UnregisterWindow(WindowCommandSink* w);
  void SendWindowCommandAll(int id, int value);
  int GetWindowCount() const { return static_cast<int>(windows.size()); }

  // Start-up, command line and window lifecycle (app/startup.cpp).
  // The start hook: settings, command line, the first window, and in script
  // mode the script. A non-zero result is the process exit code at once;
  // 0 lets the message loop run (or ends the program in script mode).
  int RunStartup(int argc, const char* const* argv);
  // A command window with its document for the file (may be empty); sizes
  // of 0 mean the platform's default.
  e2CmdWindow* OpenWindow(const std::string& fileName, int width = 0, int height = 0);
  // The request to close one window (menu Close, the window's close box);
  // true when it closed. A closed window's face has been asked to close;
  // the window object itself lives on until ReapClosedWindows.
  bool CloseWindow(e2CmdWindow* window);
  // Menu Exit, the end of a script, platform shutdown.
  void ExitApplication();
  void OpenDroppedFile(const std::string& fileName);
  // Destroys the windows closed so far. The platform calls it once control
  // is back in its event loop, where no closed window is on the stack.
  void ReapClosedWindows();
  std::vector<e2CmdWindow*> OpenWindows() const;
  int GetOpenWindowCount() const { return windowCount; }
  bool IsExiting() const { return exiting; }

  // Start-up fields.
  bool IsScriptMode() const { return scriptMode; }
  void SetScriptMode(bool on) { scriptMode = on; }
  int GetScriptResult() const { return scriptResult; }
  void SetScriptResult(int r) { scriptResult = r; }
  const std::string& GetScriptFile() const { return scriptFile; }
  void SetScriptFile(const std::string& f) { scriptFile = f; }
  const std::string& GetHelpFile() const { return helpFile; }
  const std::string& GetOkSound() const { return okSound; }
  const std::string& GetLocaleName() const { return localeName; }

 protected:
  void SettingsNotStored(const std::string& reason) override;

 private:
  // OperationObserver
  void ShowProgress(int percent) override;
  bool TakeAbort() override { return TakeAbortRequest() != 0; }
  bool IgnoreIdentityErrors() const override { return IgnoreErrors(); }
  void KeepSetting(KeptSetting key) override;
  // EngineRegistry
  BusIO* Engine(int slot) const override { return GetBus(slot); }
  // PortSettings
  std::string SerialDevice(int n) override {
    return tested && n >= 1 && n <= 4 && !tested->com[n].empty() ? tested->com[n] : GetCOMDevice(n);
  }
  std::string ParallelDevice(int n) override {
    return tested && n >= 1 && n <= 4 && !tested->lpt[n].empty() ? tested->lpt[n] : GetLPTDevice(n);
  }
  std::array<int, 4> SerialAddresses() override { return GetCOMPorts(); }
  std::array<int, 3> ParallelAddresses() override { return GetLPTPorts(); }
  bool AutoDetectPorts() override { return GetAutoDetectPorts(); }
  void StoreAddresses(const std::array<int, 4>& serial, const std::array<int, 3>& parallel) override;
  std::string Value(const char* key) override {
    if (tested)
      for (const auto& [k, v] : tested->values)
        if (k == key) return v;
    const char* v = GetValue(key);
    return v ? std::string(v) : std::string();
  }
  // SimSettings
  std::string SimChip() override { return GetSimChip(); }
  std::string SimChipFile() override { return GetSimChipFile(); }
  std::string SimTraceFile() override { return GetSimTraceFile(); }
  int SelectedInterfaceType() override { return interfaceType; }
 public:
  // DocumentServices
  BusIO* const* Engines() const override { return busArray.data(); }
  Result OpenSession(BusIO* bus) override { return OpenBusSession(bus); }
  Result CloseSession() override { return CloseBusSession(); }
  void PumpEvents() override { ProcessPendingEvents(); }
  int32_t StartDeviceType() override { return GetDeviceType(); }
  int StartFileType() override { return GetDefaultFileType(); }
  bool ClearBeforeRead() override { return GetClearBufferBeforeRead(); }
  bool ClearBeforeLoad() override { return GetClearBufferBeforeLoad(); }
  void RecordLastFile(const std::string& name, int memType) override { RecordRecentFile(name, memType); }
  std::string SessionPlace() override;
  // SessionServices
  E2Profile& Settings() override { return *this; }
  void RelaxIdentityChecks(bool relax) override { ignoreErrors = relax ? 1 : 0; }
  int CalibrateDelays() override { return RunCalibration(); }
  bool RunsScriptOnly() const override { return scriptMode; }

 private:

  OperationContext context;
  GuiBackend* gui;
  std::vector<WindowCommandSink*> windows;

  int port = 3;
  bool usbAdapterNoted = false;   // the adapter note is given once a run
  int abortRequested = 0;
  int ignoreErrors = 0;
  int interfaceType = 1;
  BusInterface* currentInterface = nullptr;
  const ShownPorts* tested = nullptr;  // while TestInterface tests what is not stored
  int polarityFlags = 0;
  int busy = 0;
  BusIO* currentBus = nullptr;
  bool sessionPowered = false;   // the open session switched the power on

  std::array<std::unique_ptr<BusInterface>, kInterfaceCount> interfaces;
  std::array<std::unique_ptr<BusIO>, kBusCount> buses;
  std::array<BusIO*, kBusCount> busArray{};

  // Closes every window at once, without questions.
  void DestroyWindows();
  // Close and exit requests during an operation first ask it to abort;
  // true when it has stopped.
  bool StopRunningOperation();

  int windowCount = 0;
  bool exiting = false;
  std::vector<std::unique_ptr<e2CmdWindow>> openWindows;
  std::vector<std::unique_ptr<e2CmdWindow>> closedWindows;

  bool scriptMode = false;
  int scriptResult = 0;
  std::string scriptFile;
  std::string helpFile;
  std::string okSound;
  std::string localeName;
};

// What the command line asks for: a script (one argument ending in ".e2s",
// or "-s" / "--script" and the script's path), or an image file to open.
struct CommandLine {
  bool scriptMode = false;
  std::string scriptFile;
  std::string imageFile;
};
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The one application object of the process (null before it exists).
e2App* GetE2App();
