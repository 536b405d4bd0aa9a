// A device operation's answer in one number, for tables whose cases expect
// a count or a code: the count of a success, else the failure's code.
#pragma once

#include "base/result.h"

inline int Answer(const Counted& c) { return c.result.Failed() ? c.result.Value() : c.count; }
