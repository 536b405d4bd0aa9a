// The face of a command window on Qt: a QMainWindow with the menu bar, both
// command bars and the status bar built from the menu tables, the hex view
// pane, and the modeless "Status" progress dialog.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QUndoStack>
#include <map>
#include <string>

#include "gui/gui.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolBar;
class HexCanvasWidget;
class QtGui;

class ProgressDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ProgressDialog(QWidget* parent);
  void ShowMessage(const QString& text);
  void SetPercent(int percent);
  int Percent() const;
  QString Message() const;
  QPushButton* AbortButton() const { return abortButton; }

 protected:
  void reject() override;  // Abort, Escape and the close box all ask to abort

 private:
  QLabel* label;
  QProgressBar* bar;
  QPushButton* abortButton;
};

// The settings key of the last window's place: "x,y,width,height".
inline constexpr const char* kGeometryKey = "WindowGeometry";

class KorvaneMainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit KorvaneMainWindow(CommandWindowLogic* logic);
  void ForgetLogic() { logic = nullptr; }
  void CloseByFace();
  // The window's place and size into the settings, for the next window.
  void StoreGeometry();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  CommandWindowLogic* logic;
  bool closingByFace = false;
};

// The window's edit history on Qt's undo framework.
class QtEditHistory : public EditHistory {
 public:
  QtEditHistory();
  void SetApply(Apply a) override { apply = std::move(a); }
  void Push(ImageChange change) override;
  void Undo() override { stack.undo(); }
  void Redo() override { stack.redo(); }
  bool CanUndo() const override { return stack.canUndo(); }
  bool CanRedo() const override { return stack.canRedo(); }
  void Clear() override { stack.clear(); }
  QUndoStack& Stack() { return stack; }

 private:
  Apply apply;
  QUndoStack stack;
};

class QtWindowFace : public CommandWindowFace {
 public:
  QtWindowFace(QtGui* gui, CommandWindowLogic* logic, const std::string& title, int width,
               int height);
  ~QtWindowFace() override;

  void SetTitle(const std::string& title) override;
  void SetMenuEnabled(int id, bool enabled) override;
  void SetMenuChecked(int id, bool checked) override;
  void SetMenuLabel(int id, const std::string& label) override;
  void SetMenuVisible(int id, bool visible) override;
  void SetToolEnabled(int id, bool enabled) override;
  void SetToolVisible(int id, bool visible) override;
  void SetComboItems(int id, const std::vector<std::string>& items) override;
  void SetComboIndex(int id, int index) override;
  void SetNoteText(const std::string& text) override;
  void SetStatusField(int id, const std::string& text) override;
  TextCanvas& Canvas() override;
  void ShowProgress(const std::string& message) override;
  void SetProgress(int percent) override;
  void CloseProgress() override;
  bool IsProgressShowing() const override;
  void CloseFace() override;
  void AppendLog(const std::string& text, bool failure) override;
  EditHistory* History() override { return &history; }

  // For tests and the benchmark.
  KorvaneMainWindow* Window() const { return window; }
  HexCanvasWidget* HexCanvas() const { return canvas; }
  ProgressDialog* Progress() const { return progress; }
  QAction* MenuAction(int id) const;
  QMenu* Menu(int id) const;  // a family submenu by its id
  QAction* ToolAction(int id) const;
  QWidget* ToolWidget(int id) const;  // combo boxes and the note field
  QLabel* StatusLabel(int id) const;
  class QPlainTextEdit* LogView() const { return logView; }

 private:
  void BuildMenus();
  void BuildCommandBar(int bar, QToolBar* toolBar);
  void BuildStatusBar();
  // The stored place and size of the last window; false without a good one.
  bool RestoreGeometry();

  QtGui* gui;
  CommandWindowLogic* logic;
  QPointer<KorvaneMainWindow> window;
  HexCanvasWidget* canvas = nullptr;
  ProgressDialog* progress = nullptr;
  class QPlainTextEdit* logView = nullptr;
  QString geometryProblem;  // told in the log once it is there
  std::map<int, QAction*> menuActions;
  std::map<int, QMenu*> submenus;
  std::map<int, QAction*> toolActions;  // buttons, and the actions holding combos and the note
  std::map<int, QWidget*> toolWidgets;
  std::map<int, QLabel*> statusLabels;
  QtEditHistory history;
};
