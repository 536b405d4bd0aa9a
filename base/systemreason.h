// The operating system's reason for the last failed port access. Result
// codes are plain integers; the caller that shows one fetches the reason
// right after the failing call and puts it on a second line, e.g.
// "Communication port not available (-16)" then "/dev/ttyS2: Permission denied".
#pragma once

#include <string>

// "<device>: <reason>", or empty when the last access gave no reason.
const std::string& LastSystemReason();
void ClearSystemReason();
// devicePath and errno (a negative errno is taken as its magnitude).
void SetSystemReason(const std::string& devicePath, int errnoValue);
// A reason that is not an errno, e.g. "SimChip=24C99: no chip model of that name".
void SetSystemReasonText(const std::string& text);
// Records why and answers code, for a failure whose reason is our own words.
int FailWithReason(int code, const std::string& why);
// The message with the last reason on a second line, or the message alone.
std::string WithLastSystemReason(const std::string& message);
