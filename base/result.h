// The result of an operation: its code and, for a failure, the reason the
// layer that found it gave (the system's errno text, a library's own text,
// or our words naming the setting or file), carried up to the notice.
// Zero is success; a count travels beside the result, never inside it.
#pragma once

#include <string>
#include <utility>

#include "base/errors.h"

class Result {
 public:
  Result() = default;
  // Implicit, so that a layer returns a bare code as it always did.
  Result(E2Code code) : code(code) {}
  Result(E2Code code, std::string reason) : code(code), reason(std::move(reason)) {}
  // code with "<path>: <the system's text for errno>" (the path may be
  // empty; a negative errno is taken as its magnitude; 0 adds no reason).
  static Result FromErrno(E2Code code, const std::string& path, int errnoValue);

  bool Ok() const { return code == E2ERR_OK; }
  bool Failed() const { return code != E2ERR_OK; }
  E2Code Code() const { return code; }
  // The number messages print and scripts answer.
  int Value() const { return code; }
  // Empty when the layer that failed had nothing to add to the code.
  const std::string& Reason() const { return reason; }
  // The message with the reason on a second line, or the message alone.
  std::string WithReason(const std::string& message) const;

  friend bool operator==(const Result& r, E2Code c) { return r.code == c; }

 private:
  E2Code code = E2ERR_OK;
  std::string reason;
};

// A count (bytes read, written, erased) beside the result that says
// whether the operation succeeded.
struct Counted {
  Result result;
  int count = 0;
};
