// The error display of a session: the message of a result code as a
// notice, or as the Abort / Retry / Ignore question where the chip may
// simply be absent, misplaced or of another type.
#include "base/errors.h"
#include "base/result.h"
#include "operations/session.h"

namespace {
// A stored setting the program may not use: no retry mends it, the reason
// names the key and value to fix.
bool SettingRefused(const Result& r) { return r.Code() == E2ERR_BADPARAM && !r.Reason().empty(); }

// What to look at when no chip of the selected type answers.
constexpr const char* kCheckTheChip =
    "\nCheck that the chip sits in the socket the right way round, that the board is "
    "connected and powered, and that the selected type is the chip's.";
}  // namespace

int OperationSession::ShowError(const Result& result, const char* fallback) {
  const int code = result.Value();
  if (code == E2ERR_USERABORT) {
    // The user's own choice: said, not reported as a failure.
    observer.Report("Aborted by the user", false);
    observer.Notice("Aborted by the user");
    return kRetryAbort;
  }
  ErrorMessage message = DescribeResult(code, fallback);
  if (SettingRefused(result)) {
    message.retry = false;
    message.title = "Notice";
  }
  if (code == E2ERR_DEVICENOTFOUND) message.text += kCheckTheChip;
  // The port's reason, or the driver's own words on what the chip answered
  // (another chip's id, the protection bits that refuse a write).
  message.text = result.WithReason(message.text);
  observer.Report(message.text, true);
  if (message.retry) return static_cast<int>(observer.AskRetry(message.text));
  observer.Failure(message.text);
  return kRetryAbort;
}
