// Start-up, the command line, and the lifecycle of the command windows.
#include <strings.h>

#include <algorithm>

#include "app/e2app.h"
#include "document/e2appwininfo.h"
#include "ui/e2cmdwindow.h"
#include "gui/gui.h"

namespace {

// Drops one leading double quote and cuts the text at the next one, so a
// quoted path without blanks reads as the path.
std::string StripQuotes(const char* arg) {
  std::string text = arg ? arg : "";
  if (!text.empty() && text[0] == '"') text.erase(0, 1);
  size_t quote = text.find('"');
  if (quote != std::string::npos) text.resize(quote);
  return text;
}

bool HasScriptExtension(const std::string& text) {
  size_t dot = text.find_last_of('.');
  return dot != std::string::npos && strcasecmp(text.c_str() + dot, ".e2s") == 0;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  if (argc < 2 || argv[1] == nullptr || argv[1][0] == '\0') return line;
  std::string first = StripQuotes(argv[1]);
  if (HasScriptExtension(first)) {
    line.scriptMode = true;
    line.scriptFile = first;
  } else if ((strcasecmp(first.c_str(), "-s") == 0 || strcasecmp(first.c_str(), "--script") == 0) &&
             argc >= 3 && argv[2] != nullptr && argv[2][0] != '\0') {
    line.scriptMode = true;
    line.scriptFile = StripQuotes(argv[2]);
  } else {
    // Also a lone "-s": it names an image file that will not load.
    line.imageFile = first;
  }
  return line;
}

int e2App::RunStartup(int argc, const char* const* argv) {
  // The settings written back at start-up, those the first document's
  // drivers keep and those of the script's check reach the file in one
  // rewrite. A script's own changes are stored as they are made, and its
  // first one takes the start-up settings with it.
  BeginChanges();
  ApplyStartupSettings(argc > 0 && argv[0] ? argv[0] : "korvane");

  scriptMode = false;
  scriptResult = 0;
  scriptFile.clear();
  CommandLine line = ParseCommandLine(argc, argv);
  scriptMode = line.scriptMode;
  scriptFile = line.scriptFile;

  e2CmdWindow* window = OpenWindow(line.imageFile, 0, 0);
  if (!scriptMode || window == nullptr) {
    EndChanges();
    return 0;
  }

  // The whole script is checked first, so a mistake on any line stops it
  // before anything has been done to the chip.
  int result = window->RunScript(true);
  PostponeChanges();
  if (result == 0) result = window->RunScript(false);
  WriteChanges();
  scriptResult = result;
  if (result != 0) return result;
  ExitApplication();
  ReapClosedWindows();
  return 0;
}

e2CmdWindow* e2App::OpenWindow(const std::string& fileName, int width, int height) {
  const std::string title = fileName.empty() ? "No Name" : fileName;
  ++windowCount;
  auto window = std::make_unique<e2CmdWindow>(*this, title, width, height);
  e2CmdWindow* w = window.get();
  openWindows.push_back(std::move(window));
  w->CreateDocument(fileName);
  return w;
}

void e2App::OpenDroppedFile(const std::string& fileName) {
  if (!fileName.empty()) OpenWindow(fileName, 0, 0);
}

bool e2App::StopRunningOperation() {
  if (IsIdle()) return true;
  RequestAbort();
  SendWindowCommandAll(kCmdCloseProgress, 0);
  ProcessPendingEvents();
  return IsIdle();
}

bool e2App::CloseWindow(e2CmdWindow* window) {
  if (!StopRunningOperation()) return false;
  auto it = std::find_if(openWindows.begin(), openWindows.end(),
                         [window](const std::unique_ptr<e2CmdWindow>& w) { return w.get() == window; });
  if (it == openWindows.end()) return false;

  // One question each close: the last window's save question is also the
  // question whether to exit.
  const bool last = windowCount <= 1;
  const bool changed = window->GetDocument() && window->GetDocument()->IsModified();
  if (!exiting && changed &&
      !window->SaveChangesBeforeClosing(last ? "Buffer changed. Save it before exiting?"
                                             : "Buffer changed. Save it before closing?"))
    return false;

  if (!exiting && last && !changed &&
      gui->YesNo("Close last window: do you want to exit?", false) != YesNoReply::Yes)
    return false;

  // The list may have changed during the questions.
  it = std::find_if(openWindows.begin(), openWindows.end(),
                    [window](const std::unique_ptr<e2CmdWindow>& w) { return w.get() == window; });
  if (it == openWindows.end()) return false;
  --windowCount;
  UnregisterWindow(window);
  window->Face().CloseFace();
  closedWindows.push_back(std::move(*it));
  openWindows.erase(it);
  if (windowCount == 0 && gui) gui->QuitMessageLoop();
  return true;
}

void e2App::ExitApplication() {
  if (!StopRunningOperation()) return;
  // Any window's Cancel (or a save that did not happen) calls the exit off.
  if (!scriptMode)
    for (e2CmdWindow* w : OpenWindows())
      if (!w->SaveBeforeExit()) return;
  exiting = true;
  for (e2CmdWindow* w : OpenWindows()) CloseWindow(w);
  if (gui) gui->QuitMessageLoop();
}

void e2App::ReapClosedWindows() { closedWindows.clear(); }

std::vector<e2CmdWindow*> e2App::OpenWindows() const {
  std::vector<e2CmdWindow*> list;
  for (const auto& w : openWindows) list.push_back(w.get());
  return list;
}

void e2App::DestroyWindows() {
  closedWindows.clear();
  openWindows.clear();
  windowCount = 0;
}
