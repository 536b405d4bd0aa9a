// GUI backend without a display: for tests (answers are queued, every text is
// recorded, window faces keep their state for inspection) and for script mode
// on a terminal (texts go to stderr).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/gui.h"

class HeadlessCanvas : public TextCanvas {
 public:
  explicit HeadlessCanvas(int rows = 24) : rows(rows) { cells.resize(rows); }
  int Rows() const override { return rows; }
  void SetRows(int r);
  void DrawText(int row, int column, const std::string& text, TextAttr attr) override;
  void ClearRows(int fromRow) override;
  void SetScrollBar(int shown, int position) override { shownPercent = shown; positionPercent = position; }
  void ShowScrollBar(bool show) override { scrollBarVisible = show; }
  void ShowCursor(int row, int column) override { cursorRow = row; cursorColumn = column; cursorVisible = true; }
  void HideCursor() override { cursorVisible = false; }
  void MarkCells(int row, int column, int count, int marks) override;
  void SetBoundaryRow(int row) override { boundaryRow = row; }

  // kMark* bits of a cell.
  int MarksAt(int row, int column) const;
  int boundaryRow = -1;

  // The text of a row, and the attribute of a cell (-1 when nothing drawn).
  std::string Row(int row) const;
  int AttrAt(int row, int column) const;

  int shownPercent = 0, positionPercent = 0;
  bool scrollBarVisible = false;
  bool cursorVisible = false;
  int cursorRow = 0, cursorColumn = 0;

 private:
  struct Cell { char ch = ' '; int attr = -1; int marks = 0; };
  int rows;
  std::vector<std::vector<Cell>> cells;
};

class HeadlessWindowFace : public CommandWindowFace {
 public:
  void SetTitle(const std::string& t) override { title = t; }
  void SetMenuEnabled(int id, bool e) override { menuEnabled[id] = e; }
  void SetMenuChecked(int id, bool c) override { menuChecked[id] = c; }
  void SetMenuLabel(int id, const std::string& l) override { menuLabel[id] = l; }
  void SetMenuVisible(int id, bool v) override { menuVisible[id] = v; }
  void SetToolEnabled(int id, bool e) override { toolEnabled[id] = e; }
  void SetToolVisible(int id, bool v) override { toolVisible[id] = v; }
  void SetComboItems(int id, const std::vector<std::string>& items) override { comboItems[id] = items; }
  void SetComboIndex(int id, int index) override { comboIndex[id] = index; }
  void SetNoteText(const std::string& t) override { note = t; }
  void SetStatusField(int id, const std::string& t) override { status[id] = t; }
  TextCanvas& Canvas() override { return canvas; }
  void ShowProgress(const std::string& message) override;
  void SetProgress(int percent) override;
  void CloseProgress() override { progressShowing = false; }
  bool IsProgressShowing() const override { return progressShowing; }
  void CloseFace() override { closed = true; }
  void AppendLog(const std::string& text, bool failure) override;

  // State for tests; ids never set read as enabled/visible/unchecked.
  bool MenuEnabled(int id) const;
  bool MenuChecked(int id) const;
  bool ToolEnabled(int id) const;
  bool ToolVisible(int id) const;

  std::string title;
  std::map<int, bool> menuEnabled, menuChecked, menuVisible, toolEnabled, toolVisible;
  std::map<int, std::string> menuLabel, status;
  std::map<int, std::vector<std::string>> comboItems;
  std::map<int, int> comboIndex;
  std::string note;
  HeadlessCanvas canvas;
  bool progressShowing = false;
  std::vector<std::string> progressMessages;
  std::vector<int> progressValues;
  bool closed = false;
  // The log pane's lines; a failure starts with "Error: ".
  std::vector<std::string> log;
  // Set by the backend that made the face: log lines are recorded there too.
  class HeadlessGui* owner = nullptr;
};

class HeadlessGui : public GuiBackend {
 public:
  // With echo, every shown text also goes to stderr; with askTerminal, yes/no
  // questions without a queued answer are asked on the terminal when stdin is one.
  explicit HeadlessGui(bool echo = false, bool askTerminal = false);

  void ProcessPendingEvents() override;
  void Notice(const std::string& title, const std::string& text) override;
  void Error(const std::string& title, const std::string& text) override;
  // A log line of a window, recorded as "log" (scripts on a terminal see it on stderr).
  void LogLine(const std::string& text, bool failure);
  YesNoReply YesNo(const std::string& text, bool withCancel) override;
  RetryReply Retry(const std::string& text) override;
  int RunModalDialog(DialogModel& dialog) override;
  bool SelectFile(FileDialogRequest& request) override;
  std::unique_ptr<CommandWindowFace> CreateWindowFace(CommandWindowLogic* logic,
                                                      const std::string& title, int width,
                                                      int height) override;
  void OpenHelp(const std::string& path) override { helpOpened.push_back(path); }
  void PlaySound(const std::string& path) override { soundsPlayed.push_back(path); }
  bool Print(const PrintJob& job) override;
  bool HasDisplay() const override { return display; }

  // Test controls.
  // Answers as a desktop would: commands that ask through a dialog may run.
  void PretendDisplay(bool on) { display = on; }
  void QueueYesNo(YesNoReply reply) { yesNoAnswers.push_back(reply); }
  void QueueRetry(RetryReply reply) { retryAnswers.push_back(reply); }
  // A dialog answer fills in the model (and may call its onEvent) and returns the closing id.
  using DialogAnswer = std::function<int(DialogModel&)>;
  void QueueDialog(DialogAnswer answer) { dialogAnswers.push_back(std::move(answer)); }
  // A file answer: the chosen path and filter index; an empty path cancels.
  void QueueFile(const std::string& path, int filterIndex = -1) { fileAnswers.push_back({path, filterIndex}); }
  void QueuePrint(bool accept) { printAnswers.push_back(accept); }
  // Called on each event pump; a test uses it to click Abort mid-operation.
  void OnPendingEvents(std::function<void()> hook) { eventHook = std::move(hook); }

  struct Shown {
    std::string kind;  // "notice", "yesno", "retry", "dialog", "file", "log"
    std::string title;
    std::string text;
    bool error = false;  // a notice about a failure (the error icon)
  };
  const std::vector<Shown>& Texts() const { return shown; }
  void ClearTexts() { shown.clear(); }
  // The texts of one kind, in order.
  std::vector<std::string> TextsOf(const std::string& kind) const;
  int EventPumps() const { return pumps; }
  const std::vector<HeadlessWindowFace*>& Faces() const { return faces; }
  std::vector<std::string> helpOpened, soundsPlayed;
  std::vector<PrintJob> printed;
  // Every file dialog as it was asked for (filters and starting filter).
  std::vector<FileDialogRequest> fileRequests;

 private:
  void Record(const char* kind, const std::string& title, const std::string& text);

  bool echo;
  bool askTerminal;
  bool display = false;
  std::deque<YesNoReply> yesNoAnswers;
  std::deque<RetryReply> retryAnswers;
  std::deque<DialogAnswer> dialogAnswers;
  std::deque<std::pair<std::string, int>> fileAnswers;
  std::deque<bool> printAnswers;
  std::function<void()> eventHook;
  std::vector<Shown> shown;
  std::vector<HeadlessWindowFace*> faces;  // owned by their windows
  int pumps = 0;
};
