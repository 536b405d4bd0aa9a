// GUI backend without a display: for tests (answers are queued, every text is
// recorded) and for script mode on a terminal (texts go to stderr).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/gui.h"

class HeadlessGui : public GuiBackend {
 public:
  // With echo, every shown text also goes to stderr; with askTerminal, yes/no
  // questions without a queued answer are asked on the terminal when stdin is one.
  explicit HeadlessGui(bool echo = false, bool askTerminal = false);

  void ProcessPendingEvents() override;
  void Notice(const std::string& title, const std::string& text) override;
  YesNoReply YesNo(const std::string& text, bool withCancel) override;
  RetryReply Retry(const std::string& text) override;

  // Test controls.
  void QueueYesNo(YesNoReply reply) { yesNoAnswers.push_back(reply); }
  void QueueRetry(RetryReply reply) { retryAnswers.push_back(reply); }
  // Called on each event pump; a test uses it to click Abort mid-operation.
  void OnPendingEvents(std::function<void()> hook) { eventHook = std::move(hook); }

  struct Shown {
    std::string kind;  // "notice", "yesno", "retry"
    std::string title;
    std::string text;
  };
  const std::vector<Shown>& Texts() const { return shown; }
  void ClearTexts() { shown.clear(); }
  int EventPumps() const { return pumps; }

 private:
  void Record(const char* kind, const std::string& title, const std::string& text);

  bool echo;
  bool askTerminal;
  std::deque<YesNoReply> yesNoAnswers;
  std::deque<RetryReply> retryAnswers;
  std::function<void()> eventHook;
  std::vector<Shown> shown;
  int pumps = 0;
};
