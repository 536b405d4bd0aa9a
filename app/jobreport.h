// How a job tells what it does: what each step did and every message on
// stderr (data on stdout), a progress bar when stderr is a terminal, or one
// JSON object per line on stdout; and the job's side of the application's
// notices and of the operations.
#pragma once

#include <chrono>
#include <string>

#include "app/e2app.h"
#include "document/e2appwininfo.h"
#include "gui/gui.h"
#include "operations/session.h"

// The text as a JSON string, quotes included.
std::string JsonText(const std::string& text);

class Reporter {
 public:
  explicit Reporter(bool json);
  void Message(const std::string& text);
  // What a step did, on stderr (a JSON "step" line).
  void Done(const std::string& text);
  // The job's end; a failure's text goes to stderr unless it was said already.
  void Result(int code, const std::string& text, bool unsaid = true);
  void BeginProgress(const std::string& label, long bytes);
  void Progress(int percent);
  void EndProgress();

 private:
  void EndBar();

  bool json, bar;
  bool barShown = false;
  std::string progressLabel;
  long progressBytes = 0;
  int lastPercent = -1;
  std::chrono::steady_clock::time_point started;
};

// The application's own notices (settings not stored, an adapter note).
class JobGui : public GuiBackend {
 public:
  explicit JobGui(Reporter& out) : out(out) {}
  void ProcessPendingEvents() override {}
  void Notice(const std::string&, const std::string& text) override { out.Message(text); }
  YesNoReply YesNo(const std::string&, bool) override { return YesNoReply::No; }
  RetryReply Retry(const std::string& text) override;

 private:
  Reporter& out;
};

// The job's side of the operations: no questions (a retry is an abort),
// failures as messages, progress as a bar or JSON lines.
class JobObserver : public SessionObserver, public WindowCommandSink {
 public:
  JobObserver(Reporter& out, const e2AppWinInfo& doc) : out(out), doc(doc) {}
  bool AskYes(const std::string&) override { return false; }
  // Nothing is lost unasked: an image that would be, stays.
  YesNoReply AskSaveDiscardCancel(const std::string&) override { return YesNoReply::Cancel; }
  RetryReply AskRetry(const std::string& text) override;
  bool SelectFile(FileDialogRequest&) override { return false; }
  bool HasDisplay() const override { return false; }
  void Notice(const std::string& text) override { out.Message(text); }
  void Failure(const std::string& text) override { out.Message(text); }
  // Each step says itself what it did.
  void Report(const std::string&, bool) override {}
  void ShowProgress(const char* text) override;
  void CloseProgress() override;
  bool IsProgressShowing() const override { return showing; }
  void WindowCommand(int id, int value) override;

 private:
  Reporter& out;
  const e2AppWinInfo& doc;
  bool showing = false;
};
