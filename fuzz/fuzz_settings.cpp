// Feeds arbitrary bytes to the settings reader, then reads and rewrites keys.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "settings/e2profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/korvane-fuzz-settings-" + std::to_string(getpid()) + ".ini";
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  E2Profile settings(path);
  settings.GetPortNumber();
  settings.GetI2CBusSpeed();
  settings.GetCOMPorts();
  int loadType = 0;
  settings.GetLastFile(loadType);
  settings.GetDeviceType();
  settings.GetPolarityControl();
  settings.GetProgramOptions();
  settings.StoredSettingProblem();
  settings.WriteStartupSettings();
  settings.SetPortNumber(2);
  settings.SetLastFile("/tmp/a.hex", 1);
  settings.GetValue("PortNumber");
  unlink(path.c_str());
  return 0;
}
