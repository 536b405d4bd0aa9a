// A device operation's answer in one number, for tables whose cases expect
// a count or a code: the count of a success, else the failure's code.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/result.h"

inline int Answer(const Counted& c) { return c.result.Failed() ? c.result.Value() : c.count; }

// A device operation that did something; a failure names its code and reason.
inline ::testing::AssertionResult Done(const Counted& c) {
  if (c.result.Ok() && c.count > 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "code " << c.result.Value() << ", count " << c.count << ": "
                                       << c.result.Reason();
}

// A device operation that went through with exactly count; a failure names
// its code and reason.
inline ::testing::AssertionResult Counts(const Counted& c, int count) {
  if (c.result.Ok() && c.count == count) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "code " << c.result.Value() << ", count " << c.count << " (want " << count
                                       << "): " << c.result.Reason();
}
