#include "base/result.h"

#include <system_error>

Result Result::FromErrno(E2Code code, const std::string& path, int errnoValue) {
  const int e = errnoValue < 0 ? -errnoValue : errnoValue;
  if (e == 0) return Result(code);
  const std::string text = std::generic_category().message(e);
  return Result(code, path.empty() ? text : path + ": " + text);
}

std::string Result::WithReason(const std::string& message) const {
  return reason.empty() ? message : message + "\n" + reason;
}
