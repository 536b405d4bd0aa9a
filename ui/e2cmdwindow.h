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
#include "operations/session.h"
#include "ui/hexview.h"

// The File menu entry of recent file index (0 the last).
int RecentFileMenuId(int index);

// The security and configuration bits dialog of a device type: 0 cancel,
// 1 OK, 2 write, 3 read; lock and fuse values in/out.
using BitsDialogFn = std::function<int(GuiBackend& gui, int32_t type, uint32_t& lock, uint32_t& fuse)>;

class e2CmdWindow : public CommandWindowLogic, public WindowCommandSink, private SessionObserver {
 public:
  // Creates the face and registers with the application; the document
  // follows with CreateDocument.
  e2CmdWindow(e2App& app, const std::string& title, int width = 0, int height = 0);
  ~e2CmdWindow() override;
  e2CmdWindow(const e2CmdWindow&) = delete;
  e2CmdWindow& operator=(const e2CmdWindow&) = delete;

  // Creates the document, then runs the first window's start-up tasks (they
  // load a given file) or loads the file, and the window's initialisation.
  void CreateDocument(const std::string& fileName);

  e2AppWinInfo* GetDocument() const { return document; }
  CommandWindowFace& Face() { return *face; }
  HexView& View() { return *view; }
  e2App& App() { return app; }
  GuiBackend& Gui() { return gui; }
  // The operations on the window's document.
  OperationSession& Ops() { return ops; }
  int GetMessageLevel() const { return ops.GetMessageLevel(); }
  void SetMessageLevel(int level) { ops.SetMessageLevel(level); }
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


  // Device type controls, status line and title.
  void SelectDeviceType(int32_t type) { ops.SelectDeviceType(type); }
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

  // The operations that run a dialog of the window: 0 success, negative a result code.
  int DoEditBits();
  int DoFillBuffer();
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

  void UpdateFileMenus();
  int PrintImage();

  // Scripts: the application's script file, checked only or run.
  int RunScript(bool checkOnly);
  // Script menu: choose, check and run a script; run the last one.
  int LoadAndRunScript();
  int RunLastScript();

  // Before a changed image is closed: Save, Discard or Cancel. True when the
  // window may go (saved or discarded), false on Cancel or a failed save.
  bool SaveChangesBeforeClosing(const std::string& question) { return ops.SaveChangesBeforeClosing(question); }
  // Window command 100: asks to save a changed buffer before the exit;
  // false when the user cancelled.
  bool SaveBeforeExit();

  // The bits dialog; without one the bits command answers "Operation not supported".
  static void SetBitsDialog(BitsDialogFn dialog);
  // Values of the Fill Buffer dialog, shared by every window for the whole run.
  static FillValues& SharedFillValues();

 private:
  // SessionObserver: the window's dialogs, log, progress and views.
  bool AskYes(const std::string& question) override;
  YesNoReply AskSaveDiscardCancel(const std::string& question) override { return gui.SaveDiscardCancel(question); }
  RetryReply AskRetry(const std::string& text) override { return gui.Retry(text); }
  bool SelectFile(FileDialogRequest& request) override { return gui.SelectFile(request); }
  bool HasDisplay() const override { return gui.HasDisplay(); }
  void Notice(const std::string& text) override;
  void Failure(const std::string& text) override { gui.Error("Notice", text); }
  // Results into the log, a long command's with the time it took.
  void Report(const std::string& text, bool failure) override;
  void ShowProgress(const char* text) override { face->ShowProgress(text); }
  void CloseProgress() override { face->CloseProgress(); }
  bool IsProgressShowing() const override { return face->IsProgressShowing(); }
  void ImageChanged(bool fromStart) override;
  void StatusChanged() override { RefreshStatus(); }
  void TitleChanged() override { RefreshTitle(); }
  void NoteChanged() override;
  void TypeChanged(int32_t type) override { UpdateTypeControls(type); }
  void FilesChanged() override { UpdateFileMenus(); }
  int EditBits() override { return DoEditBits(); }
  int FillBufferDialog() override { return DoFillBuffer(); }

  // A failure: into the log and as an error notice.
  void Fail(const std::string& text);
  std::string WithDuration(const std::string& text) const;
  // The first window's start-up tasks; they load a given file.
  void FirstWindowTasks(const std::string& fileName);
  void DispatchCommand(int id, int value);
  bool AskWriteBits(int32_t type, uint32_t lock, uint32_t fuse);
  long FillLimit() const;
  bool RangeHoldsData(long from, long length, int value) const;
  static std::string FillQuestion(const FillValues& values);
  static BitsDialogFn& BitsDialogSlot();
  void ResetView();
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
  e2AppWinInfo* document = nullptr;
  OperationSession ops;
  int markedMenuId = -1;
  int familyComboIndex = 0;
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
