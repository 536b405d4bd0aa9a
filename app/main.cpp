// Korvane entry point: builds the application object on the GUI backend that
// fits (headless for scripts and when there is no display), runs start-up.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/e2app.h"
#include "ui/headless/headlessgui.h"

namespace {

std::string ProgramPath(const char* argv0) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  return argv0 ? argv0 : "korvane";
}

}  // namespace

int main(int argc, char** argv) {
  HeadlessGui gui(/*echo=*/true, /*askTerminal=*/true);
  e2App app(&gui);
  app.ApplyStartupSettings(ProgramPath(argc > 0 ? argv[0] : nullptr));
  return 0;
}
