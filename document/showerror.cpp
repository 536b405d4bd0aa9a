// The error display of a command window: the message of a result code as a
// notice, or as the Abort / Retry / Ignore question where the chip may
// simply be absent, misplaced or of another type.
#include "document/errors.h"
#include "ui/e2cmdwindow.h"

int e2CmdWindow::ShowError(int code, const char* fallback) {
  ErrorMessage message = DescribeResult(code, fallback);
  if (message.retry) return static_cast<int>(gui.Retry(message.text));
  gui.Notice(message.title, message.text);
  return kRetryAbort;
}
