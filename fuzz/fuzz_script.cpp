// Feeds arbitrary bytes to the script reader: the tokenizer, and a whole
// check pass in a headless window (which executes nothing).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "app/e2app.h"
#include "operations/script.h"
#include "fuzzinput.h"
#include "ui/e2cmdwindow.h"
#include "ui/headless/headlessgui.h"

namespace {

struct Harness {
  Harness() {
    settings = "/tmp/korvane-fuzz-script-" + std::to_string(getpid()) + ".ini";
    if (FILE* f = std::fopen(settings.c_str(), "wb")) {
      // Calibrated and set up, on a port with nothing on it.
      std::fputs("BogoMipsX1000=1000\nPortNumber=1\nCOM1Device=sim:none\n", f);
      std::fclose(f);
    }
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(settings);
    window = app->OpenWindow("");
  }
  std::string settings;
  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  e2CmdWindow* window = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* h = new Harness;
  TokenizeScriptLine(std::string(reinterpret_cast<const char*>(data), size));
  fuzzinput::File().Set(data, size);
  h->app->SetScriptFile(fuzzinput::File().Path());
  h->window->RunScript(true);
  h->gui.ClearTexts();
  return 0;
}
