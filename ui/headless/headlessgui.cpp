#include "ui/headless/headlessgui.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

HeadlessGui::HeadlessGui(bool echo, bool askTerminal) : echo(echo), askTerminal(askTerminal) {}

void HeadlessGui::ProcessPendingEvents() {
  ++pumps;
  if (eventHook) eventHook();
}

void HeadlessGui::Record(const char* kind, const std::string& title, const std::string& text) {
  shown.push_back({kind, title, text});
  if (echo) std::cerr << text << std::endl;
}

void HeadlessGui::Notice(const std::string& title, const std::string& text) {
  Record("notice", title, text);
}

YesNoReply HeadlessGui::YesNo(const std::string& text, bool withCancel) {
  Record("yesno", "Yes or No", text);
  if (!yesNoAnswers.empty()) {
    YesNoReply r = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return r;
  }
  if (!askTerminal || !isatty(STDIN_FILENO)) return YesNoReply::No;
  std::cerr << (withCancel ? "[y/n/c] " : "[y/n] ") << std::flush;
  std::string line;
  if (!std::getline(std::cin, line) || line.empty()) return YesNoReply::No;
  char c = static_cast<char>(line[0] | 0x20);
  if (c == 'y') return YesNoReply::Yes;
  if (c == 'c' && withCancel) return YesNoReply::Cancel;
  return YesNoReply::No;
}

RetryReply HeadlessGui::Retry(const std::string& text) {
  Record("retry", "Alert", text);
  if (!retryAnswers.empty()) {
    RetryReply r = retryAnswers.front();
    retryAnswers.pop_front();
    return r;
  }
  return RetryReply::Abort;
}
