// Korvane entry point: picks the GUI backend (the desktop one when there is
// a display and "--headless" was not given; headless otherwise), builds the
// application object and runs start-up and the message loop. Built without
// Qt it is the program itself, which starts the window's program (this
// entry point built with Qt) when a window is to be shown.
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/e2app.h"
#include "operations/script.h"
#include "settings/settingspath.h"
#include "ui/headless/headlessgui.h"
#ifdef KORVANE_HAVE_QT
#include "ui/qt/qtgui.h"
#endif

namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

[[maybe_unused]] bool HaveDisplay() {
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
}

// Whether a local display server answers at this socket path.
bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// A script shows its dialogs only where someone can answer them: on a
// display that is there, never on Qt's invisible platforms. A stale DISPLAY
// (a closed remote session, a job started by cron) runs it on the terminal.
[[maybe_unused]] bool DisplayForScript() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && (strcasecmp(platform, "offscreen") == 0 || strcasecmp(platform, "minimal") == 0)) return false;
  if (Set("WAYLAND_DISPLAY")) {
    std::string name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (name[0] != '/' && runtime) name = std::string(runtime) + "/" + name;
    if (SocketAnswers(name)) return true;
  }
  if (Set("DISPLAY")) {
    const std::string display = std::getenv("DISPLAY");
    size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    // A display on another host (or forwarded over TCP) is Qt's to reach.
    if (!host.empty() && host != "unix") return true;
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    return SocketAnswers("/tmp/.X11-unix/X" + number);
  }
  return false;
}

// Takes "--headless" off the command line wherever it stands.
bool TakeHeadlessSwitch(int& argc, char** argv) {
  bool found = false;
  int kept = argc > 0 ? 1 : 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0)
      found = true;
    else
      argv[kept++] = argv[i];
  }
  if (argc > 0) {
    argc = kept;
    argv[argc] = nullptr;
  }
  return found;
}

// The program the user started: the window's program runs on its settings
// and beside its files.
constexpr const char* kProgramVariable = "KORVANE_PROGRAM";

std::string ProgramPath(const char* argv0) {
#ifdef KORVANE_HAVE_QT
  if (const char* started = std::getenv(kProgramVariable); started && *started) {
    std::string path = started;
    // Not inherited by what a script's CALL starts.
    unsetenv(kProgramVariable);
    return path;
  }
#endif
  return ExecutablePath(argv0);
}

#ifdef KORVANE_WINDOW_PROGRAM
// Replaces this process with the window's program; returns only when it
// cannot be started.
void StartWindowProgram(const std::string& programPath, char** argv) {
  const size_t slash = programPath.find_last_of('/');
  const std::string beside = slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
  setenv(kProgramVariable, programPath.c_str(), 1);
  for (const std::string& candidate : {beside + KORVANE_WINDOW_PROGRAM,
                                       beside + KORVANE_WINDOW_RELATIVE_DIR "/" KORVANE_WINDOW_PROGRAM,
                                       std::string(KORVANE_WINDOW_INSTALL_DIR "/" KORVANE_WINDOW_PROGRAM)})
    execv(candidate.c_str(), argv);
  unsetenv(kProgramVariable);
  std::fprintf(stderr, "korvane: the window's program %s cannot be started: %s\n", KORVANE_WINDOW_PROGRAM,
               std::strerror(errno));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const bool headless = TakeHeadlessSwitch(argc, argv);
  const std::string programPath = ProgramPath(argc > 0 ? argv[0] : nullptr);
  auto arguments = [&] {
    std::vector<const char*> args(argv, argv + argc);
    if (args.empty()) args.push_back(nullptr);
    args[0] = programPath.c_str();
    return args;
  };
  // One job in the option style never needs a window.
  if (IsJobCommandLine(argc, arguments().data())) return RunJobCommandLine(argc, arguments().data(), programPath);
  const CommandLine line = ParseCommandLine(argc, arguments().data());

  std::unique_ptr<GuiBackend> gui;
#if defined(KORVANE_HAVE_QT) || defined(KORVANE_WINDOW_PROGRAM)
  // With a display a script shows its questions, notices and dialogs as
  // the window's own.
  const bool window = !headless && (line.scriptMode ? DisplayForScript() : HaveDisplay());
#endif
#ifdef KORVANE_HAVE_QT
  // Qt takes its own options off the command line.
  if (window) gui = CreateQtGui(argc, argv);
#elif defined(KORVANE_WINDOW_PROGRAM)
  if (window) StartWindowProgram(programPath, argv);
#endif
  if (!gui) {
    if (!line.scriptMode && headless) {
      std::fprintf(stderr, "korvane: --headless only runs a script: korvane --headless -s JOB.e2s\n");
      return 1;
    }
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
    if (result == -3 && line.scriptMode) {
      const std::string problem = ScriptFileProblem(line.scriptFile);
      if (!problem.empty())
        std::fprintf(stderr, "korvane: cannot read the script file %s: %s\n", line.scriptFile.c_str(),
                     problem.c_str());
    }
    return result;
  }
  if (!app.IsScriptMode()) result = gui->RunMessageLoop();
  app.ReapClosedWindows();
  return result;
}
