#include "base/systemreason.h"

#include <system_error>

namespace {
std::string& Reason() {
  static std::string reason;
  return reason;
}
}  // namespace

const std::string& LastSystemReason() { return Reason(); }

void ClearSystemReason() { Reason().clear(); }

void SetSystemReason(const std::string& devicePath, int errnoValue) {
  int e = errnoValue < 0 ? -errnoValue : errnoValue;
  if (e == 0) return;
  std::string text = std::generic_category().message(e);
  Reason() = devicePath.empty() ? text : devicePath + ": " + text;
}

void SetSystemReasonText(const std::string& text) { Reason() = text; }

std::string WithLastSystemReason(const std::string& message) {
  return Reason().empty() ? message : message + "\n" + Reason();
}

int FailWithReason(int code, const std::string& why) {
  SetSystemReasonText(why);
  return code;
}
