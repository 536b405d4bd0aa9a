#include "ui/headless/headlessgui.h"

#include "gui/titles.h"

#include <unistd.h>

#include <iostream>

// --- canvas ---------------------------------------------------------------

void HeadlessCanvas::SetRows(int r) {
  rows = r > 0 ? r : 1;
  cells.resize(rows);
}

void HeadlessCanvas::DrawText(int row, int column, const std::string& text, TextAttr attr) {
  if (row < 0 || row >= rows || column < 0) return;
  auto& line = cells[row];
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') break;
    size_t col = static_cast<size_t>(column) + i;
    if (line.size() <= col) line.resize(col + 1);
    line[col] = {text[i], static_cast<int>(attr), 0};
  }
}

void HeadlessCanvas::MarkCells(int row, int column, int count, int marks) {
  if (row < 0 || row >= rows || column < 0) return;
  auto& line = cells[row];
  for (int c = column; c < column + count; ++c) {
    if (line.size() <= static_cast<size_t>(c)) line.resize(c + 1);
    line[c].marks |= marks;
  }
}

int HeadlessCanvas::MarksAt(int row, int column) const {
  if (row < 0 || row >= rows || column < 0) return 0;
  const auto& line = cells[row];
  return static_cast<size_t>(column) < line.size() ? line[column].marks : 0;
}

void HeadlessCanvas::ClearRows(int fromRow) {
  for (int r = fromRow < 0 ? 0 : fromRow; r < rows; ++r) cells[r].clear();
}

std::string HeadlessCanvas::Row(int row) const {
  if (row < 0 || row >= rows) return {};
  std::string s;
  for (const Cell& c : cells[row]) s += c.ch;
  return s;
}

int HeadlessCanvas::AttrAt(int row, int column) const {
  if (row < 0 || row >= rows || column < 0) return -1;
  const auto& line = cells[row];
  return static_cast<size_t>(column) < line.size() ? line[column].attr : -1;
}

// --- window face ------------------------------------------------------------

void HeadlessWindowFace::ShowProgress(const std::string& message) {
  progressShowing = true;
  progressMessages.push_back(message);
}

void HeadlessWindowFace::SetProgress(int percent) { progressValues.push_back(percent); }

void HeadlessWindowFace::AppendLog(const std::string& text, bool failure) {
  log.push_back(failure ? "Error: " + text : text);
  if (owner) owner->LogLine(text, failure);
}

namespace {
bool Lookup(const std::map<int, bool>& m, int id, bool absent) {
  auto it = m.find(id);
  return it == m.end() ? absent : it->second;
}
}  // namespace

bool HeadlessWindowFace::MenuEnabled(int id) const { return Lookup(menuEnabled, id, true); }
bool HeadlessWindowFace::MenuChecked(int id) const { return Lookup(menuChecked, id, false); }
bool HeadlessWindowFace::ToolEnabled(int id) const { return Lookup(toolEnabled, id, true); }
bool HeadlessWindowFace::ToolVisible(int id) const { return Lookup(toolVisible, id, true); }

// --- backend ----------------------------------------------------------------

HeadlessGui::HeadlessGui(bool echo, bool askTerminal) : echo(echo), askTerminal(askTerminal) {}

void HeadlessGui::ProcessPendingEvents() {
  ++pumps;
  if (eventHook) eventHook();
}

void HeadlessGui::Record(const char* kind, const std::string& title, const std::string& text) {
  shown.push_back({kind, title, text});
  if (echo) std::cerr << text << std::endl;
}

std::vector<std::string> HeadlessGui::TextsOf(const std::string& kind) const {
  std::vector<std::string> out;
  for (const Shown& s : shown)
    if (s.kind == kind) out.push_back(s.text);
  return out;
}

void HeadlessGui::Notice(const std::string& title, const std::string& text) {
  Record("notice", title, text);
}

void HeadlessGui::Error(const std::string& title, const std::string& text) {
  Record("notice", title, text);
  shown.back().error = true;
}

void HeadlessGui::LogLine(const std::string& text, bool failure) {
  // Not echoed: a terminal sees failures as notices, and successes were
  // never printed there.
  shown.push_back({"log", failure ? "Error" : "Log", text});
}

YesNoReply HeadlessGui::YesNo(const std::string& text, bool withCancel) {
  Record("yesno", QuestionTitle(text), text);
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

int HeadlessGui::RunModalDialog(DialogModel& dialog) {
  Record("dialog", dialog.title, dialog.message);
  if (dialogAnswers.empty()) return kCancelId;
  DialogAnswer answer = std::move(dialogAnswers.front());
  dialogAnswers.pop_front();
  return answer(dialog);
}

bool HeadlessGui::SelectFile(FileDialogRequest& request) {
  Record("file", request.title, request.fileName);
  fileRequests.push_back(request);
  if (fileAnswers.empty()) return false;
  auto [path, filter] = fileAnswers.front();
  fileAnswers.pop_front();
  if (path.empty()) return false;
  request.fileName = path;
  if (filter >= 0) request.filterIndex = filter;
  return true;
}

std::unique_ptr<CommandWindowFace> HeadlessGui::CreateWindowFace(CommandWindowLogic*,
                                                                 const std::string& title, int,
                                                                 int) {
  auto face = std::make_unique<HeadlessWindowFace>();
  face->title = title;
  face->owner = this;
  faces.push_back(face.get());
  return face;
}

bool HeadlessGui::Print(const PrintJob& job) {
  bool accept = true;
  if (!printAnswers.empty()) {
    accept = printAnswers.front();
    printAnswers.pop_front();
  }
  if (accept) printed.push_back(job);
  return accept;
}
