// The error display of a command window: the message of a result code as a
// notice, or as the Abort / Retry / Ignore question where the chip may
// simply be absent, misplaced or of another type.
#include "base/errors.h"
#include "base/systemreason.h"
#include "ui/e2cmdwindow.h"

namespace {
// Codes of the port layer, where the system's reason (or the simulator's)
// tells the user what to fix.
bool PortCode(int code) {
  return code == E2ERR_PORTNOTAVAILABLE || code == E2ERR_IOACCESSDENIED || code == E2ERR_BOARDNOTFOUND;
}
// A stored setting the program may not use: no retry mends it, the reason
// names the key and value to fix.
bool SettingRefused(int code) { return code == E2ERR_BADPARAM && !LastSystemReason().empty(); }
}  // namespace

int e2CmdWindow::ShowError(int code, const char* fallback) {
  ErrorMessage message = DescribeResult(code, fallback);
  if (SettingRefused(code)) {
    message.retry = false;
    message.title = "Notice";
  }
  if (PortCode(code) || SettingRefused(code)) {
    message.text = WithLastSystemReason(message.text);
    ClearSystemReason();
  }
  face->AppendLog(message.text, true);
  if (message.retry) return static_cast<int>(gui.Retry(message.text));
  gui.Error(message.title, message.text);
  return kRetryAbort;
}
