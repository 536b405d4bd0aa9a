// QtGui: the GUI layer on Qt Widgets. Message boxes, control-table dialogs,
// file dialogs, window faces, printing, help and sound.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui.h"

class QApplication;
class QWidget;
class QtWindowFace;

class QtGui : public GuiBackend {
 public:
  // Builds the QApplication unless one exists already (tests make their own).
  QtGui(int& argc, char** argv);
  ~QtGui() override;

  void ProcessPendingEvents() override;
  void Notice(const std::string& title, const std::string& text) override;
  void Error(const std::string& title, const std::string& text) override;
  YesNoReply YesNo(const std::string& text, bool withCancel) override;
  RetryReply Retry(const std::string& text) override;
  YesNoReply SaveDiscardCancel(const std::string& text) override;
  int RunModalDialog(DialogModel& dialog) override;
  bool SelectFile(FileDialogRequest& request) override;
  std::unique_ptr<CommandWindowFace> CreateWindowFace(CommandWindowLogic* logic,
                                                      const std::string& title, int width,
                                                      int height) override;
  bool HasDisplay() const override { return true; }
  int RunMessageLoop() override;
  void QuitMessageLoop() override;
  void OpenHelp(const std::string& path) override;
  void PlaySound(const std::string& path) override;
  bool Print(const PrintJob& job) override;
  void SetClipboard(const std::string& text, const std::vector<uint8_t>& raw) override;
  void GetClipboard(std::string& text, std::vector<uint8_t>& raw, bool& hasRaw) override;

  // Prints every later job to this PDF file without asking (empty: ask again).
  void PrintToPdfWithoutDialog(const QString& path) { pdfWithoutDialog = path; }

  // Destroys the application's closed windows once no event handler of
  // theirs can be running: back in the outermost event loop.
  static void ScheduleReap(int delayMs = 0);

  // The open window faces, oldest first.
  const std::vector<QtWindowFace*>& Faces() const { return faces; }
  void FaceClosed(QtWindowFace* face);

  // The guide that Help opens: the given path when it exists, else the
  // installed or the source copy of the user guide; empty when none exists.
  static QString ResolveHelpFile(const std::string& path);
  // The guide in a window of our own, for a desktop without a viewer.
  void ShowHelpWindow(const QString& file);
  QDialog* HelpWindow() const { return helpWindow; }

 private:
  QWidget* DialogParent() const;

  std::unique_ptr<QApplication> ownApp;
  std::vector<QtWindowFace*> faces;
  QString pdfWithoutDialog;
  QPointer<QDialog> helpWindow;
  static int pumpDepth;
};

// Paints the pages of a job on a printer that is already set up; false when
// the printer cannot be opened.
class QPrinter;
bool PaintPrintJob(const PrintJob& job, QPrinter& printer);
// Prints a job straight to a PDF file.
bool PrintJobToPdf(const PrintJob& job, const QString& path);
