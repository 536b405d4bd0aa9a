// Korvane entry point: picks the GUI backend (the desktop one when it is
// built in, there is a display and no script to run; headless otherwise),
// builds the application object and runs start-up and the message loop.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "files/settingspath.h"
#include "ui/headless/headlessgui.h"
#ifdef KORVANE_HAVE_QT
#include "ui/qt/qtgui.h"
#endif

namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

bool Readable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

[[maybe_unused]] bool HaveDisplay() {
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string programPath = ExecutablePath(argc > 0 ? argv[0] : nullptr);
  auto arguments = [&] {
    std::vector<const char*> args(argv, argv + argc);
    if (args.empty()) args.push_back(nullptr);
    args[0] = programPath.c_str();
    return args;
  };
  const CommandLine line = ParseCommandLine(argc, arguments().data());

  std::unique_ptr<GuiBackend> gui;
#ifdef KORVANE_HAVE_QT
  // Qt takes its own options off the command line.
  if (!line.scriptMode && HaveDisplay()) gui = CreateQtGui(argc, argv);
#endif
  if (!gui) {
    if (!line.scriptMode) {
      std::fprintf(stderr,
                   "korvane: no display to open a window on.\n"
                   "To run a script without one: korvane -s JOB.e2s (or korvane JOB.e2s)\n");
      return 1;
    }
    // Script mode: messages to stderr, questions on the terminal when there is one.
    gui = std::make_unique<HeadlessGui>(/*echo=*/true, /*askTerminal=*/true);
  }

  e2App app(gui.get());
  std::vector<const char*> args = arguments();
  int result = app.RunStartup(static_cast<int>(args.size()), args.data());
  if (result != 0) {
    // -3 is also what a command gives for a file it cannot open.
    if (result == -3 && line.scriptMode && !Readable(line.scriptFile))
      std::fprintf(stderr, "korvane: cannot read the script file %s\n", line.scriptFile.c_str());
    return result;
  }
  if (!app.IsScriptMode()) result = gui->RunMessageLoop();
  app.ReapClosedWindows();
  return result;
}
