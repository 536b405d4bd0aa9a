#include "ui/e2cmdwindow.h"

#include <cstdio>
#include <utility>

#include "catalogue/catalogue.h"
#include "devices/device.h"
#include "base/errors.h"
#include "ui/bitsdialog.h"
#include "ui/chipsearch.h"
#include "ui/headless/headlessgui.h"
#include "ui/menutable.h"
#include "ui/printlayout.h"

BitsDialogFn& e2CmdWindow::BitsDialogSlot() {
  static BitsDialogFn dialog = RunBitsDialog;
  return dialog;
}

void e2CmdWindow::SetBitsDialog(BitsDialogFn dialog) { BitsDialogSlot() = std::move(dialog); }

FillValues& e2CmdWindow::SharedFillValues() {
  static FillValues values;
  return values;
}

// ---------------------------------------------------------------------------
// Construction

e2CmdWindow::e2CmdWindow(e2App& application, const std::string& title, int width, int height)
    : app(application), gui(*application.Gui()), ops(application, *this) {
  face = gui.CreateWindowFace(this, title, width, height);
  // A backend without window faces still gets a working window.
  if (!face) face = std::make_unique<HeadlessWindowFace>();
  face->SetTitle(title);
  view = std::make_unique<HexView>(face->Canvas(), gui, [this] {
    RefreshStatus();
    UpdateEditMenu();
  });
  view->SetOnRefused([this](const std::string& why) { face->AppendLog(why, true); });
  view->SetOnDrawn([this] { face->SetStatusField(kStatusCursor, view ? view->CursorText() : std::string()); });
  if (EditHistory* h = face->History()) history = h;
  history->SetApply([this](const ImageChange& change, bool undo) {
    if (view) view->ApplyChange(change, undo);
  });
  view->SetHistory(history);
  app.RegisterWindow(this);

  face->SetComboItems(kToolFamilyCombo, FamilyComboItems());
  face->SetMenuChecked(kMenuEditBuffer, false);
  face->SetMenuChecked(kMenuVerifyAfterWrite, app.GetVerifyAfterWrite());
  markedMenuId = -1;
  UpdateTypeControls(app.GetDeviceType());
  face->Canvas().HideCursor();
  UpdateEditMenu();
}

e2CmdWindow::~e2CmdWindow() {
  app.UnregisterWindow(this);
  history->SetApply(nullptr);
  if (view) view->SetDocument(nullptr);
  ownedDocument.reset();
}

void e2CmdWindow::CreateDocument(const std::string& fileName) {
  ownedDocument = std::make_unique<e2AppWinInfo>(nullptr, &app);
  document = ownedDocument.get();
  view->SetDocument(document);
  ops.SetDocument(document);
  // The window registered before its document: one registered window is the first.
  if (app.GetWindowCount() <= 1)
    FirstWindowTasks(fileName);
  else
    document->LoadStartFile(fileName.c_str());
  InitAfterDocument();
}

void e2CmdWindow::FirstWindowTasks(const std::string& fileName) {
  // The About box opens from the Help menu only, never in the way at start.
  app.StartPortDriver();
  if (Device* dev = document->GetCurrentDevice()) app.SetCurrentBus(dev->GetBus());
  if (!fileName.empty()) {
    // A file that does not load leaves an empty window, without a message.
    document->LoadStartFile(fileName.c_str());
  } else {
    if (const Result access = app.TestPortAccess(0); access == E2ERR_IOACCESSDENIED) {
      // What the system refused tells a Linux user what to fix.
      Fail(access.WithReason("I/O access denied. Driver not found, try to install the software again"));
    }
    app.CloseBusSession();
  }
}

void e2CmdWindow::InitAfterDocument() {
  if (!document) return;
  face->SetNoteText(document->GetNote());
  RefreshTitle();
  ResetView();
  DrawHexView();
  UpdateTypeControls(0);
  const char* name = GetTypeName(document->GetDeviceFamily(), document->GetDeviceSubtype());
  document->SetDeviceName(name ? name : "");
  RefreshStatus();
  UpdateFileMenus();

  if (app.GetBogoMips() <= 0)
    Notice("You need to run Setup > Calibration\nbefore any read/write operations");
  if (app.GetPortNumber() < 0)
    Notice("You need to run Setup > Interface Setup...\nbefore any read/write operations");
}

// ---------------------------------------------------------------------------
// Small services

bool e2CmdWindow::AskYes(const std::string& text) { return gui.YesNo(text, false) == YesNoReply::Yes; }

void e2CmdWindow::Notice(const std::string& text) { gui.Notice("Notice", text); }

void e2CmdWindow::ImageChanged(bool fromStart) {
  if (fromStart) ResetView();
  DrawHexView();
}

void e2CmdWindow::NoteChanged() {
  if (document) face->SetNoteText(document->GetNote());
}

void e2CmdWindow::ResetView() {
  if (!view) return;
  view->SetFirstLine(0);
  view->SetCursorByte(0);
}

void e2CmdWindow::DrawHexView(int rows) {
  if (view) view->Draw(rows);
}

int32_t e2CmdWindow::CurrentType() const {
  if (!document) return app.GetDeviceType();
  return MakeDeviceType(document->GetDeviceFamily(), document->GetDeviceSubtype());
}

// ---------------------------------------------------------------------------
// Device type controls, status line, title

void e2CmdWindow::UpdateTypeControls(int32_t type) {
  if (type == 0) type = CurrentType();

  if (markedMenuId >= 0) face->SetMenuChecked(markedMenuId, false);
  markedMenuId = -1;
  const DeviceMenuRow* row = FindDeviceRowByType(type);
  if (row) {
    face->SetMenuChecked(row->id, true);
    markedMenuId = row->id;
  }
  if (row && row->familyIndex >= 0 && row->position >= 0) {
    familyComboIndex = row->familyIndex;
    face->SetComboIndex(kToolFamilyCombo, row->familyIndex);
    face->SetComboItems(kToolTypeCombo, TypeComboItems(row->familyIndex));
    face->SetComboIndex(kToolTypeCombo, row->position);
  }

  // Only families whose chips have an erase instruction offer one; the
  // others would only answer "Operation not supported".
  const int family = GetFamily(type);
  bool erase = family == 0x03 || family == 0x0A || family == 0x04 || family == 0x0D || family == 0x05 ||
               family == 0x0B;
  face->SetMenuEnabled(kMenuErase, erase);
  face->SetToolVisible(kToolErase, erase);
  // The bits button is one of the busy controls, which come back enabled
  // after every operation: it is hidden, as Erase is.
  const bool bits = TypeHasBits(type);
  face->SetMenuEnabled(kMenuBits, bits);
  face->SetToolVisible(kToolBits, bits);
  face->SetMenuEnabled(kMenuReadCalibration, TypeHasCalibration(type));

  int split, size;
  if (document) {
    split = document->GetSplit();
    size = document->GetImageSize();
  } else {
    split = GetTypeProgSize(GetFamily(type), GetSubtype(type));
    size = GetTypeSize(GetFamily(type), GetSubtype(type)) * GetTypeBlockSize(GetFamily(type), GetSubtype(type));
  }
  bool separate = split > 0 && split < size;
  for (int id : SplitMenuEntries()) face->SetMenuEnabled(id, separate);
  for (int id : SplitToolButtons()) face->SetToolVisible(id, separate);
  UpdateInterfaceHint();
}

void e2CmdWindow::UpdateInterfaceHint() {
  face->SetStatusField(kStatusHint, InterfaceHint(app.GetInterfaceType(), CurrentType()));
}

std::vector<std::string> e2CmdWindow::ChipChoices(const std::string& text) {
  std::vector<std::string> labels;
  for (const ChipChoice& c : SearchChips(text)) labels.push_back(c.label);
  return labels;
}

void e2CmdWindow::ChipChosen(const std::string& text) {
  if (!document || !app.IsIdle()) return;
  // A choice from the list selects its own type; typed text its best match.
  std::vector<ChipChoice> choices;
  for (const ChipChoice& c : SearchChips(text.substr(0, text.find("  ("))))
    if (c.label == text)
      choices.insert(choices.begin(), c);
    else
      choices.push_back(c);
  if (choices.empty()) {
    face->AppendLog("No catalogued chip is marked \"" + text + "\"", true);
    return;
  }
  SelectDeviceType(choices[0].type);
  std::string line = "Selected " + choices[0].label;
  if (choices.size() > 1 && choices[0].label != text) {
    line += "; \"" + text + "\" also fits";
    for (size_t i = 1; i < choices.size() && i < 4; ++i) line += (i > 1 ? ", " : " ") + choices[i].label;
    if (choices.size() > 4) line += ", ...";
  }
  face->AppendLog(line, false);
}

void e2CmdWindow::RefreshStatus() {
  if (!document) return;
  char text[96];
  std::snprintf(text, sizeof text, "    Size %5ld Bytes     CRC  %04Xh     %c",
                static_cast<long>(document->GetSize()), static_cast<unsigned>(document->GetCrc()),
                document->IsModified() ? '*' : ' ');
  face->SetStatusField(kStatusSize, text);
  face->SetStatusField(kStatusDevice, document->GetDeviceName());
}

void e2CmdWindow::RefreshTitle() {
  const char* name = document ? document->GetImageFileName() : nullptr;
  if (name == nullptr || *name == '\0') {
    face->SetTitle("No Name");
    return;
  }
  std::string n = name;
  if (n.size() > 215) n = n.substr(n.size() - 215);
  face->SetTitle(n);
}

void e2CmdWindow::EnableOperationControls(bool enable) {
  for (int id : BusyControls()) face->SetToolEnabled(id, enable);
}

// ---------------------------------------------------------------------------
// Events

// The face may send events while it is being built, before the hex view
// exists, and while it is taken down.
void e2CmdWindow::KeyPressed(int key) {
  if (!view) return;
  using M = HexView::Move;
  const bool shift = key & kKeyShift, ctrl = key & kKeyCtrl;
  switch (key & ~(kKeyShift | kKeyCtrl)) {
    case kKeyReturn: view->EditAtCell(-1, -1); break;
    case kKeyHome: view->MoveCursor(ctrl ? M::Start : M::LineStart, shift); break;
    case kKeyEnd: view->MoveCursor(ctrl ? M::End : M::LineEnd, shift); break;
    case kKeyUp:
      if (ctrl) view->ScrollLineUp(); else view->MoveCursor(M::Up, shift);
      break;
    case kKeyDown:
      if (ctrl) view->ScrollLineDown(); else view->MoveCursor(M::Down, shift);
      break;
    case kKeyPageUp: view->MoveCursor(M::PageUp, shift); break;
    case kKeyPageDown: view->MoveCursor(M::PageDown, shift); break;
    case kKeyLeft: case kKeyBackspace: view->MoveCursor(M::Left, shift); break;
    case kKeyRight: view->MoveCursor(M::Right, shift); break;
    case kKeyTab: view->ToggleColumn(); break;
    case kScrollPageUp: view->ScrollPageUp(); break;
    case kScrollPageDown: view->ScrollPageDown(); break;
    case kScrollTop: view->ScrollToTop(); break;
    case kScrollBottom: view->ScrollToBottom(); break;
    default: break;
  }
  UpdateEditMenu();
}

// Tab goes from the digits to the characters, then on out of the view, so
// that the rest of the window is reached from the keyboard; Shift+Tab back.
bool e2CmdWindow::TabInView(bool backward) {
  if (!view || view->InTextColumn() != backward) return false;
  view->ToggleColumn();
  return true;
}

// Tab comes in on the digits, Shift+Tab on the characters.
void e2CmdWindow::ViewEnteredByTab(bool backward) {
  if (view && view->InTextColumn() != backward) view->ToggleColumn();
}

void e2CmdWindow::CanvasPress(int row, int column, bool extend) {
  if (view) view->PressAt(row, column, extend);
}

void e2CmdWindow::CanvasDrag(int row, int column) {
  if (view) view->DragTo(row, column);
}

void e2CmdWindow::TextTyped(const std::string& text) {
  if (!view || !document || text.empty()) return;
  if (!view->IsEditEnabled()) {
    // Said once per window: a notice on every key would bury the user.
    if (!typingOffNoticed) EditingOn();
    typingOffNoticed = true;
    return;
  }
  view->TypeText(text);
}

void e2CmdWindow::CanvasResized(int rows) {
  if (view) view->Draw(rows);
}

void e2CmdWindow::CanvasScroll(int step) {
  if (!view) return;
  if (step <= 0)
    view->ScrollLineUp();
  else
    view->ScrollLineDown();
}

void e2CmdWindow::CanvasScrollToPercent(int percent) {
  if (view) view->ScrollToPercent(percent);
}

void e2CmdWindow::CanvasClick(int row, int column) {
  if (view) view->EditAtCell(row, column);
}

void e2CmdWindow::CanvasRedraw() {
  if (view) view->Draw();
}

bool e2CmdWindow::CloseRequested() { return app.CloseWindow(this); }

bool e2CmdWindow::SaveBeforeExit() {
  if (!document || !document->IsModified()) return true;
  const char* name = document->GetImageFileName();
  const char* shown = (name && *name) ? name : "No Name";
  const char* templ = "Buffer \"%s\" changed. Save it before closing?";
  std::string question = templ;
  std::string formatted = "Buffer \"" + std::string(shown) + "\" changed. Save it before closing?";
  if (formatted.size() <= 515) question = formatted;
  return SaveChangesBeforeClosing(question);
}

void e2CmdWindow::WindowCommand(int id, int value) {
  switch (id) {
    case kCmdSaveBeforeExit: SaveBeforeExit(); return;
    case kCmdCloseProgress: face->CloseProgress(); return;
    case kCmdEnableControls: EnableOperationControls(value != 0); return;
    case kCmdProgress: face->SetProgress(value); return;
    case kCmdSettingsShown:
      UpdateInterfaceHint();
      face->SetMenuChecked(kMenuVerifyAfterWrite, app.GetVerifyAfterWrite());
      return;
    case kMenuClose: app.CloseWindow(this); return;
    case kMenuExit: app.ExitApplication(); return;
    case kMenuEditBuffer:
      if (!view) return;
      view->SetEditEnabled(!view->IsEditEnabled());
      face->SetMenuChecked(kMenuEditBuffer, view->IsEditEnabled());
      DrawHexView();
      return;
    default: break;
  }
  if (!app.IsIdle()) return;
  switch (id) {
    case kMenuUndo: DoUndo(); return;
    case kMenuRedo: DoRedo(); return;
    case kMenuCut: DoCut(); return;
    case kMenuCopy: DoCopy(); return;
    case kMenuPaste: DoPaste(); return;
    case kMenuSelectAll: if (view) view->SelectAll(); return;
    case kMenuFind: DoFind(); return;
    case kMenuFindNext: DoFindNext(); return;
    case kMenuGoTo: DoGoTo(); return;
    case kMenuWordView:
      if (!view) return;
      view->SetWordView(!view->IsWordView());
      face->SetMenuChecked(kMenuWordView, view->IsWordView());
      DrawHexView();
      return;
    default: break;
  }
  RunRecorded(id, [&] { DispatchCommand(id, value); });
}

namespace {
// The long operations run between SetBusy and ClearBusy.
class BusyBracket {
 public:
  explicit BusyBracket(e2App& a) : app(a) { app.SetBusy(); }
  ~BusyBracket() { app.ClearBusy(); }
  BusyBracket(const BusyBracket&) = delete;
  BusyBracket& operator=(const BusyBracket&) = delete;

 private:
  e2App& app;
};
}  // namespace

void e2CmdWindow::DispatchCommand(int id, int value) {
  // The long operations' results tell how long they took.
  auto busy = [this](auto&& op) {
    BusyBracket bracket(app);
    commandStart = std::chrono::steady_clock::now();
    op();
    commandStart.reset();
  };
  switch (id) {
    case kMenuNewWindow: case kToolNew: app.OpenWindow(std::string(), 0, 0); break;
    case kMenuOpen: case kToolOpen: ops.DoOpen(kAllMem); break;
    case kMenuOpenProg: case kToolOpenProg: ops.DoOpen(kProgMem); break;
    case kMenuOpenData: case kToolOpenData: ops.DoOpen(kDataMem); break;
    case kMenuSave: case kToolSave: ops.DoSave(kAllMem); break;
    case kMenuSaveAs: ops.DoSaveAs(kAllMem); break;
    case kMenuSaveProgAs: case kToolSaveProg: ops.DoSaveAs(kProgMem); break;
    case kMenuSaveDataAs: case kToolSaveData: ops.DoSaveAs(kDataMem); break;
    case kMenuReload: case kToolReload: ops.DoReload(); break;
    case kMenuLastFile: ops.DoReloadLast(); break;
    case kMenuPreviousFile: ops.DoReloadPrevious(); break;
    case kMenuRecentFile3: case kMenuRecentFile3 + 1: case kMenuRecentFile3 + 2:
    case kMenuRecentFile3 + 3: case kMenuRecentFile3 + 4: case kMenuRecentFile8:
      ops.ReloadRecent(id - kMenuRecentFile3 + 2);
      break;
    case kMenuPrint: case kToolPrint: PrintImage(); break;

    case kMenuReadAll: case kToolReadAll: busy([&] { ops.DoRead(kAllMem); }); break;
    case kMenuReadProg: case kToolReadProg: busy([&] { ops.DoRead(kProgMem); }); break;
    case kMenuReadData: case kToolReadData: busy([&] { ops.DoRead(kDataMem); }); break;
    case kMenuWriteAll: case kToolWrite: busy([&] { ops.DoWrite(kAllMem, app.GetVerifyAfterWrite()); }); break;
    case kMenuWriteProg: case kToolWriteProg: busy([&] { ops.DoWrite(kProgMem, app.GetVerifyAfterWrite()); }); break;
    case kMenuWriteData: case kToolWriteData: busy([&] { ops.DoWrite(kDataMem, app.GetVerifyAfterWrite()); }); break;
    case kMenuVerifyAll: busy([&] { ops.DoVerify(kAllMem); }); break;
    case kMenuVerifyProg: busy([&] { ops.DoVerify(kProgMem); }); break;
    case kMenuVerifyData: busy([&] { ops.DoVerify(kDataMem); }); break;
    case kMenuErase: case kToolErase: busy([&] { ops.DoErase(kAllMem); }); break;
    case kMenuProgram: case kToolProgram: busy([&] { ops.DoProgram(); }); break;
    case kMenuCalibration: busy([&] { ops.DoCalibration(); }); break;
    case kMenuLoadAndRun: case kToolScript: busy([&] { LoadAndRunScript(); }); break;
    case kMenuRunScript: busy([&] { RunLastScript(); }); break;

    case kMenuReset: ops.DoReset(); break;
    case kMenuBits: case kToolBits: DoEditBits(); break;
    case kMenuSerialNumber: case kToolSerialNumber: ops.DoSerialNumber(); break;
    case kMenuReadCalibration: ops.DoReadCalibration(0); break;
    case kMenuClearBuffer: ops.DoClearBuffer(); break;
    case kMenuFillBuffer: DoFillBuffer(); break;
    case kMenuDoubleBank: DoDoubleBank(); break;
    case kMenuByteSwap: ops.DoByteSwap(); break;
    case kMenuEditNote: case kToolEditNote: DoEditNote(); break;

    case kMenuInterfaceSetup: case kToolSetup:
      RunInterfaceSetup(gui, app, "I/O port setup");
      app.SendWindowCommandAll(kCmdSettingsShown, 0);   // every window shows the interface
      break;
    case kMenuProgramOptions: AskProgramOptions(gui, app, CurrentType()); break;
    case kMenuBusSpeed: AskBusSpeed(gui, app, CurrentType()); break;
    case kMenuVerifyAfterWrite:
      app.SetVerifyAfterWrite(!app.GetVerifyAfterWrite());
      app.SendWindowCommandAll(kCmdSettingsShown, 0);
      break;
    case kMenuSerialNumberConfig: {
      SerialNumberValues v;
      v.value = static_cast<long>(app.GetSerialNumberVal());
      std::string why;
      if (app.GetSerialNumAddress(v.address, v.size, v.dataMemory, &why) != 0)
        Notice("Settings: " + why + ".\nThe dialog shows the default in its place.");
      v.autoIncrement = app.GetSerialNumAutoIncrement();
      v.byteOrder = app.GetSerialNumberFormat();
      if (AskSerialNumber(gui, v)) {
        app.SetSerialNumAddress(v.address, v.size, v.dataMemory);
        app.SetSerialNumberVal(static_cast<uint32_t>(v.value));
        app.SetSerialNumberFormat(v.byteOrder);
        app.SetSerialNumAutoIncrement(v.autoIncrement);
      }
      break;
    }
    case kMenuCalibrationOptions: {
      CalibrationValues c;
      int size = 1;
      std::string why;
      if (app.GetOscCalibrationAddress(c.address, size, c.dataMemory, &why) != 0)
        Notice("Settings: " + why + ".\nThe dialog shows the default in its place.");
      // A read that fails says why; the field keeps its value.
      c.readByte = [this] {
        int byte = -1;
        const Result read = document ? document->ReadOscCalibration(0, byte) : Result(E2ERR_NOTSUPPORTED);
        if (read.Failed()) ops.ShowError(read, "Read failed");
        return read.Failed() ? read.Value() : byte;
      };
      if (AskOscCalibration(gui, c)) app.SetOscCalibrationAddress(c.address, size, c.dataMemory);
      break;
    }
    case kMenuAbout: case kToolHelp:
      if (app.GetSoundEnabled()) gui.PlaySound(app.GetOkSound());
      if (AskAbout(gui, app) == 2) gui.OpenHelp(app.GetHelpFile());
      break;
    case kMenuHelp: gui.OpenHelp(app.GetHelpFile()); break;

    case kToolFamilyCombo:
      if (const DeviceMenuRow* row = FindDeviceRow(value, 0)) {
        familyComboIndex = value;
        SelectChosenType(row->type);
      }
      break;
    case kToolTypeCombo:
      if (const DeviceMenuRow* row = FindDeviceRow(familyComboIndex, value)) SelectChosenType(row->type);
      break;
    default:
      if (const DeviceMenuRow* row = FindDeviceRowById(id)) SelectChosenType(row->type);
      break;
  }
}

void e2CmdWindow::SelectChosenType(int32_t type) {
  SelectDeviceType(type);
  const char* name = GetTypeName(GetFamily(type), GetSubtype(type));
  face->AppendLog(std::string("Selected ") + (name ? name : "?"), false);
}

// ---------------------------------------------------------------------------
// Notes and printing

int e2CmdWindow::DoEditNote() {
  if (!document) return 0;
  std::string name = document->GetDeviceName();
  std::string note = document->GetNote();
  if (AskNotes(gui, name, note)) {
    document->SetDeviceName(name.c_str());
    document->SetNote(note.c_str());
    face->SetNoteText(document->GetNote());
    RefreshStatus();
  }
  return 0;
}

int e2CmdWindow::PrintImage() {
  if (!document || !document->IsBufferValid()) {
    Notice("Nothing to print");
    return 0;
  }
  gui.Print(BuildPrintJob(*document));
  return 0;
}
