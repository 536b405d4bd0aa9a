// The main command window's logic, without a toolkit: it owns its document,
// its hex view and its face (the toolkit's window), turns menu, tool-bar and
// key events into the device, file and script operations, and keeps the
// device controls, title and status line in step with the document.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "app/e2app.h"
#include "document/e2appwininfo.h"
#include "ui/dialogs.h"
#include "gui/gui.h"
#include "ui/hexview.h"

// Message levels of a window.
constexpr int kLevelErrorsOnly = 1;
constexpr int kLevelInteractive = 2;

// The filters of every image file dialog; the first five are the formats,
// the last one every name a format is known by (Open starts on it).
constexpr int kImageFilterCount = 9;
constexpr int kFilterAllFiles = 7;
constexpr int kFilterAllSupported = 8;
inline constexpr const char* kAllSupportedFilter =
    "*.e2p *.hex *.ihx *.mot *.s19 *.s28 *.s37 *.srec *.bin *.csm *.rom *.eep";
extern const char* const kImageFileFilters[kImageFilterCount];
// What the dialogs show for each filter: the format's name and every
// extension it is known by.
extern const char* const kImageFilterLabels[kImageFilterCount];
// The file format a name's extension stands for (case ignored); -1 when none.
int FileFormatOfName(const std::string& path);
// The File menu entry of recent file index (0 the last).
int RecentFileMenuId(int index);

// The security and configuration bits dialog of a device type: 0 cancel,
// 1 OK, 2 write, 3 read; lock and fuse values in/out.
using BitsDialogFn = std::function<int(GuiBackend& gui, int32_t type, uint32_t& lock, uint32_t& fuse)>;

class e2CmdWindow : public CommandWindowLogic, public WindowCommandSink, public DocumentHost {
 public:
  // Creates the face and registers with the application; the document
  // follows with CreateDocument.
  e2CmdWindow(e2App& app, const std::string& title, int width = 0, int height = 0);
  ~e2CmdWindow() override;
  e2CmdWindow(const e2CmdWindow&) = delete;
  e2CmdWindow& operator=(const e2CmdWindow&) = delete;

  // Creates the document for the file (empty: none); the document's
  // construction runs the first-window tasks and the window's initialisation.
  void CreateDocument(const std::string& fileName);

  e2AppWinInfo* GetDocument() const { return document; }
  CommandWindowFace& Face() { return *face; }
  HexView& View() { return *view; }
  e2App& App() { return app; }
  GuiBackend& Gui() { return gui; }
  int GetMessageLevel() const { return messageLevel; }
  void SetMessageLevel(int level) { messageLevel = level; }
  int GetMarkedMenuId() const { return markedMenuId; }

  // Events of the face, and broadcasts of the application.
  void WindowCommand(int id, int value) override;
  void KeyPressed(int key) override;
  void CanvasResized(int rows) override;
  void CanvasScroll(int step) override;
  void CanvasScrollToPercent(int percent) override;
  void CanvasClick(int row, int column) override;
  void CanvasRedraw() override;
  bool CloseRequested() override;
  void CanvasPress(int row, int column, bool extend) override;
  void CanvasDrag(int row, int column) override;
  void TextTyped(const std::string& text) override;
  std::vector<std::string> ChipChoices(const std::string& text) override;
  bool TabInView(bool backward) override;
  void ViewEnteredByTab(bool backward) override;
  void ChipChosen(const std::string& text) override;

  // Hooks of the document's construction.
  void FirstWindowTasks(e2AppWinInfo* doc, bool fileGiven) override;
  void AttachDocument(e2AppWinInfo* doc) override;
  void InitialiseWindow(e2AppWinInfo* doc) override;

  // Device type controls, status line and title.
  void SelectDeviceType(int32_t type);
  // A type the user chose from the menu or the combo boxes: selected and logged.
  void SelectChosenType(int32_t type);
  void UpdateTypeControls(int32_t type = 0);
  void RefreshStatus();
  void RefreshTitle();
  // The status line's word on the board the selected chip needs.
  void UpdateInterfaceHint();
  void DrawHexView(int rows = 0);
  void InitAfterDocument();
  // Window command 102: the controls that must not be used during an operation.
  void EnableOperationControls(bool enable);

  // Device operations: 0 success, negative a result code.
  int DoRead(int type);
  int DoWrite(int type, bool verify);
  int DoVerify(int type);
  int DoErase(int type);
  int DoProgram();
  int DoEditBits();
  int DoReadBits(bool showDialog);
  int DoWriteBits();
  int DoReadLock();
  int DoWriteLock();
  int DoReadFuse();
  int DoWriteFuse();
  int DoReadCalibration(int calibrationAddress);
  int DoSerialNumber();
  int DoReset();
  int DoCalibration();
  int DoClearBuffer();
  int DoFillBuffer();
  int DoByteSwap();
  int DoDoubleBank();
  int DoEditNote();

  // Edit menu of the hex editor.
  void DoUndo();
  void DoRedo();
  void DoCopy();
  void DoCut();
  void DoPaste();
  void DoFind();
  void DoFindNext();
  void DoGoTo();
  EditHistory& History() { return *history; }

  // File commands: 0 success, negative a result code.
  int DoOpen(int type, const char* name = nullptr, int relocation = 0);
  int DoSave(int type, const char* name = nullptr);
  int DoSaveAs(int type);
  int DoReload();
  int DoReloadLast();
  int DoReloadPrevious();
  void UpdateFileMenus();
  int PrintImage();

  // Scripts: the application's script file, checked only or run.
  int RunScript(bool checkOnly);
  // Script menu: choose, check and run a script; run the last one.
  int LoadAndRunScript();
  int RunLastScript();

  // Saves the whole image to its file, or through Save As without one.
  int SaveWholeImage();
  // Before a changed image is closed: Save, Discard or Cancel. True when the
  // window may go (saved or discarded), false on Cancel or a failed save.
  bool SaveChangesBeforeClosing(const std::string& question);
  // Window command 100: asks to save a changed buffer before the exit;
  // false when the user cancelled.
  bool SaveBeforeExit();

  // Shows the message of a result code; 0 Abort (and every notice), 1 Retry, 2 Ignore.
  int ShowError(int code, const char* fallback = nullptr);

  // The bits dialog; without one the bits command answers "Operation not supported".
  static void SetBitsDialog(BitsDialogFn dialog);
  // Values of the Fill Buffer dialog, shared by every window for the whole run.
  static FillValues& SharedFillValues();

 private:
  // The image bytes before an operation that may change them.
  struct ImageSnapshot {
    std::vector<uint8_t> bytes;
    bool Differs(const e2AppWinInfo& doc) const;
  };
  ImageSnapshot TakeSnapshot() const;
  // What every save does first: 0, or why there is nothing to save.
  int BeginSave(int type);
  void DispatchCommand(int id, int value);
  bool AskYes(const std::string& text);
  void Notice(const std::string& text);
  // A result: success into the log; a failure also as an error notice.
  void Report(const std::string& text);
  void Fail(const std::string& text);
  std::string WithDuration(const std::string& text) const;
  std::string WithDifference(const std::string& text, int type);
  bool AskWriteBits(int32_t type, uint32_t lock, uint32_t fuse);
  long FillLimit() const;
  bool RangeHoldsData(long from, long length, int value) const;
  static std::string FillQuestion(const FillValues& values);
  bool SaveTargetAgreed(const std::string& path);
  static BitsDialogFn& BitsDialogSlot();
  void ShowProgressText(const char* text);
  void ResetView();
  int OpenImageFile(const char* name);
  int SaveImageFile(bool ask);
  // Loads a recent file again: 0 the last, 1 the previous, up to 7.
  int ReloadRecent(int index);
  int32_t CurrentType() const;
  // Edit menu entries that depend on the history and on editing being on.
  void UpdateEditMenu();
  bool EditingOn();
  // Commands that replace the image: the image before, recorded after.
  void RunRecorded(int id, const std::function<void()>& run);

  e2App& app;
  GuiBackend& gui;
  std::unique_ptr<CommandWindowFace> face;
  std::unique_ptr<HexView> view;
  std::unique_ptr<e2AppWinInfo> ownedDocument;
  e2AppWinInfo* document = nullptr;  // set as soon as its construction starts
  int markedMenuId = -1;
  int familyComboIndex = 0;
  int messageLevel = kLevelInteractive;
  SimpleEditHistory ownHistory;
  EditHistory* history = &ownHistory;
  std::vector<uint8_t> findPattern;
  bool findText = false;
  std::string findTyped;
  int storedSeen = 0;
  bool typingOffNoticed = false;
  // While a long operation from the menus or the bars runs: when it started.
  std::optional<std::chrono::steady_clock::time_point> commandStart;
};
