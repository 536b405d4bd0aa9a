// The GUI layer as the core sees it: abstract services that the Qt backend
// and the headless backend both supply. No toolkit header may appear here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/hexedit.h"

enum class YesNoReply { Yes, No, Cancel };
enum class RetryReply { Abort = 0, Retry = 1, Ignore = 2 };

// ---------------------------------------------------------------------------
// Modal dialogs built from control tables.

enum class ControlKind {
  Label,         // static text; the dialog's message label shows DialogModel::message
  Frame,         // a titled group; controls name it as their parent
  TextField,     // editable one-line text (width in characters)
  ReadOnlyText,  // a text field that cannot be edited
  CheckBox,
  RadioButton,   // radio buttons with the same parent form one group
  ComboBox,      // items, value = selected index
  Button,        // closes the dialog with its id unless the event handler keeps it open
  OkButton,      // the default button; id kOkId
  CancelButton,  // id kCancelId
  Spacer,
  Icon,          // text = icon name
  MultiLineText,
  ProgressBar,   // value 0..100
};

struct DialogControl {
  int id = 0;
  ControlKind kind = ControlKind::Label;
  std::string title;  // label, frame title, button text (with & mnemonic)
  int parent = 0;     // id of the enclosing frame, 0 for the dialog itself
  int rightOf = 0;    // placement hints: beside or below another control
  int below = 0;
  int width = 0;      // characters, for text fields and labels
  std::string tip;
  std::string text;   // text field contents
  int value = 0;      // check state, radio on/off, combo index, progress
  std::vector<std::string> items;
  bool enabled = true;
  bool hidden = false;
  bool isMessage = false;  // this label shows DialogModel::message
  bool invalid = false;    // a field whose text was refused: shown marked
  bool editable = false;   // ComboBox: text is typed or picked from items
  bool selectText = false; // TextField: opens focused with its text selected, so typing replaces it
};

constexpr int kOkId = 1;
constexpr int kCancelId = 2;

struct DialogModel {
  std::string title;
  std::string message;
  std::vector<DialogControl> controls;
  // Called when the user changes a control (value = new state) or presses a
  // button; may change other controls. Returning true closes the dialog with
  // that id as its answer. Without a handler every button closes the dialog.
  std::function<bool(DialogModel&, int id, int value)> onEvent;

  DialogControl* Find(int id);
  const DialogControl* Find(int id) const;
  // Convenience accessors; a missing id reads as 0 / empty.
  int Value(int id) const;
  std::string Text(int id) const;
  void SetValue(int id, int value);
  void SetText(int id, const std::string& text);
  void SetEnabled(int id, bool enabled);
};

// ---------------------------------------------------------------------------
// File selection.

struct FileDialogRequest {
  std::string title;             // e.g. "Open device content file"
  bool save = false;
  std::string fileName;          // initial name (save dialogs)
  std::vector<std::string> filters;  // "*.e2p", "*.hex", ..., "*"
  // Shown instead of the patterns when given, one per filter:
  // "Intel HEX (*.hex *.ihx)".
  std::vector<std::string> filterLabels;
  int filterIndex = 0;           // in: initial filter; out: chosen filter
};

// ---------------------------------------------------------------------------
// The faces of a command window: menus by id, command bars, status fields,
// the text canvas of the hex view and the progress dialog.

// Colour attributes of the hex view's three pieces and the data-memory bytes.
enum class TextAttr { Address = 0xC0, ProgBytes = 0xA0, DataBytes = 0x90, Text = 0xD0 };

class TextCanvas {
 public:
  virtual ~TextCanvas() = default;
  virtual int Rows() const = 0;
  virtual void DrawText(int row, int column, const std::string& text, TextAttr attr) = 0;
  virtual void ClearRows(int fromRow) = 0;
  virtual void SetScrollBar(int shownPercent, int positionPercent) = 0;
  virtual void ShowScrollBar(bool show) = 0;
  virtual void ShowCursor(int row, int column) = 0;
  virtual void HideCursor() = 0;
  virtual void Flush() {}
  // Marks cells drawn before (kMark* bits); drawing text clears them.
  virtual void MarkCells(int row, int column, int count, int marks) {}
  // A line above this row where data memory begins; -1 for none.
  virtual void SetBoundaryRow(int row) {}
};

enum CellMark { kMarkSelected = 1, kMarkChanged = 2, kMarkCursorPair = 4 };

class CommandWindowFace {
 public:
  virtual ~CommandWindowFace() = default;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetMenuEnabled(int id, bool enabled) = 0;
  virtual void SetMenuChecked(int id, bool checked) = 0;
  virtual void SetMenuLabel(int id, const std::string& label) = 0;
  // A hidden entry takes no row; a separator just above it goes with it.
  virtual void SetMenuVisible(int id, bool visible) {}
  virtual void SetToolEnabled(int id, bool enabled) = 0;  // buttons and combo boxes
  virtual void SetToolVisible(int id, bool visible) = 0;
  virtual void SetComboItems(int id, const std::vector<std::string>& items) = 0;
  virtual void SetComboIndex(int id, int index) = 0;
  virtual void SetNoteText(const std::string& text) = 0;
  virtual void SetStatusField(int id, const std::string& text) = 0;
  virtual TextCanvas& Canvas() = 0;

  // The modeless "Status" progress dialog.
  virtual void ShowProgress(const std::string& message) = 0;
  virtual void SetProgress(int percent) = 0;
  virtual void CloseProgress() = 0;
  virtual bool IsProgressShowing() const = 0;

  virtual void CloseFace() = 0;  // the platform destroys the window

  // The window's log of operations and their results.
  virtual void AppendLog(const std::string& text, bool failure) {}
  // The undo history of this window; null lets the window keep its own.
  virtual EditHistory* History() { return nullptr; }
};

// Receives the events of a command window face (menus, bars, canvas, keys).
class CommandWindowLogic {
 public:
  virtual ~CommandWindowLogic() = default;
  virtual void WindowCommand(int id, int value) = 0;
  virtual void KeyPressed(int key) = 0;  // kKey* below
  virtual void CanvasResized(int rows) = 0;
  virtual void CanvasScroll(int step) = 0;
  virtual void CanvasScrollToPercent(int percent) = 0;
  virtual void CanvasClick(int row, int column) = 0;
  virtual void CanvasRedraw() = 0;
  virtual bool CloseRequested() = 0;  // true when the window may close
  // The hex editor: a press (with Shift: extend the selection), a drag with
  // the button down, and printable text typed at the cursor.
  virtual void CanvasPress(int row, int column, bool extend) {}
  virtual void CanvasDrag(int row, int column) {}
  virtual void TextTyped(const std::string& text) {}
  // The chip search field: the choices for the text typed so far, and the
  // text (typed, or one of the choices) confirmed with Return.
  virtual std::vector<std::string> ChipChoices(const std::string& text) { return {}; }
  // Tab (Shift+Tab backward) in the hex view: true when it moved between
  // the view's columns, false when the focus is to leave the view.
  virtual bool TabInView(bool backward) { return false; }
  // The view got the focus by Tab (backward: Shift+Tab): the column it enters on.
  virtual void ViewEnteredByTab(bool backward) {}
  virtual void ChipChosen(const std::string& text) {}
};

// Keys, with kKeyShift and kKeyCtrl or-ed in for the modifiers held.
enum Key {
  kKeyReturn = 1, kKeyHome, kKeyUp, kKeyDown, kKeyPageUp, kKeyPageDown, kKeyEnd,
  kKeyLeft, kKeyRight, kKeyTab, kKeyBackspace,
  // The scroll bar's page and end steps: the view moves, the cursor stays.
  kScrollPageUp, kScrollPageDown, kScrollTop, kScrollBottom,
};
constexpr int kKeyShift = 0x1000;
constexpr int kKeyCtrl = 0x2000;

// One page of a printout: rows of text at fixed line height.
struct PrintJob {
  std::string title = "No Name";  // the document's name: the printer's and the PDF's title
  std::vector<std::vector<std::string>> pages;
};

// ---------------------------------------------------------------------------

class GuiBackend {
 public:
  virtual ~GuiBackend() = default;

  // Runs the handlers of pending window events (abort clicks, close requests).
  virtual void ProcessPendingEvents() = 0;

  virtual void Notice(const std::string& title, const std::string& text) = 0;
  // A notice about a failure (shown with the error icon).
  virtual void Error(const std::string& title, const std::string& text) { Notice(title, text); }
  virtual YesNoReply YesNo(const std::string& text, bool withCancel) = 0;
  // A changed image before it would be lost: Yes saves, No discards, Cancel keeps it open.
  virtual YesNoReply SaveDiscardCancel(const std::string& text) { return YesNo(text, true); }
  // The "Alert" dialog with Abort, Retry and Ignore.
  virtual RetryReply Retry(const std::string& text) = 0;

  // Returns the id of the control that closed the dialog (kOkId, kCancelId, ...).
  virtual int RunModalDialog(DialogModel& dialog) { return kCancelId; }
  // False when cancelled; on true request.fileName holds the chosen path.
  virtual bool SelectFile(FileDialogRequest& request) { return false; }

  virtual std::unique_ptr<CommandWindowFace> CreateWindowFace(CommandWindowLogic* logic,
                                                              const std::string& title,
                                                              int width, int height) {
    return nullptr;
  }
  virtual bool HasDisplay() const { return false; }
  virtual int RunMessageLoop() { return 0; }
  virtual void QuitMessageLoop() {}
  virtual void OpenHelp(const std::string& path) {}
  virtual void PlaySound(const std::string& path) {}
  // False when the user cancelled the print dialog.
  virtual bool Print(const PrintJob& job) { return false; }
  // The clipboard: bytes go out as hex text and as raw bytes; coming in,
  // raw bytes are preferred (hasRaw) over the text.
  virtual void SetClipboard(const std::string& text, const std::vector<uint8_t>& raw) {
    clipText = text;
    clipRaw = raw;
  }
  virtual void GetClipboard(std::string& text, std::vector<uint8_t>& raw, bool& hasRaw) {
    text = clipText;
    raw = clipRaw;
    hasRaw = !clipRaw.empty();
  }

 private:
  std::string clipText;
  std::vector<uint8_t> clipRaw;
};
