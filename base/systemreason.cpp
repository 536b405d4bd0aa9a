#include "base/systemreason.h"

#include <system_error>

namespace {
std::string& Reason() {
  static std::string reason;
  return reason;
}
}  // namespace

const std::string& LastSystemReason() { return Reason(); }

std::string TakeSystemReason() {
  std::string taken;
  taken.swap(Reason());
  return taken;
}

void ClearSystemReason() { Reason().clear(); }

void SetSystemReason(const std::string& devicePath, int errnoValue) {
  int e = errnoValue < 0 ? -errnoValue : errnoValue;
  if (e == 0) return;
  std::string text = std::generic_category().message(e);
  Reason() = devicePath.empty() ? text : devicePath + ": " + text;
}

void SetSystemReasonText(const std::string& text) { Reason() = text; }

int FailWithReason(int code, const std::string& why) {
  SetSystemReasonText(why);
  return code;
}
