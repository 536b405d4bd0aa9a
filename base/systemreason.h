// Why the last call of the line layers failed. Ports, boards, engines,
// drivers and the simulator answer plain int codes on every line call, so
// they record the reason here as they fail; the document and the
// application take it, once, into the Result they hand up, and nothing
// above them reads it.
#pragma once

#include <string>

// "<device>: <reason>", or empty when the last access gave no reason.
const std::string& LastSystemReason();
// The reason, which is cleared: it belongs to one failure only.
std::string TakeSystemReason();
void ClearSystemReason();
// devicePath and errno (a negative errno is taken as its magnitude).
void SetSystemReason(const std::string& devicePath, int errnoValue);
// A reason that is not an errno, e.g. "SimChip=24C99: no chip model of that name".
void SetSystemReasonText(const std::string& text);
// Records why and answers code, for a failure whose reason is our own words.
int FailWithReason(int code, const std::string& why);
