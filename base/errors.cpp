#include "base/errors.h"

#include <array>

namespace {

struct CodeMessage {
    int code;
    const char* format;   // "%d" stands for the code
    bool retry;
};

// The retry question is offered where the chip may simply be absent,
// misplaced or of another type, and for bad parameters.
constexpr std::array kMessages = {
    CodeMessage{0, "Device Not Responding", false},
    // A device call that processed nothing: said as the window always said it.
    CodeMessage{E2ERR_NORESPONSE, "Device Not Responding", false},
    CodeMessage{E2ERR_USERABORT, "User abort", false},
    CodeMessage{E2ERR_PROBEFAILED, "Unable to probe, bad device or device locked (%d)", true},
    CodeMessage{E2ERR_DEVICENOTFOUND, "Device missing or unknown device (%d)", true},
    CodeMessage{E2ERR_BADDEVICE, "Bad device, select the correct type (%d)", true},
    CodeMessage{E2ERR_BLANKCHECK, "Blank check error (%d)", false},
    CodeMessage{E2ERR_WRITEERROR, "Write error (%d)", false},
    CodeMessage{E2ERR_I2CSTOP, "I2CBus Stop condition error (bad timing?) (%d)", false},
    CodeMessage{E2ERR_BUSTIMEOUT, "Timeout on the bus (%d)", false},
    CodeMessage{E2ERR_BOARDNOTFOUND, "Programmer board not found (%d)", false},
    CodeMessage{E2ERR_IOACCESSDENIED, "I/O access denied. You must be root to perform I/O (%d)", false},
    CodeMessage{E2ERR_PORTNOTAVAILABLE, "Communication port not available (%d)", false},
    CodeMessage{E2ERR_CLOCKHELD, "Hardware error, is the board properly connected? (%d)", false},
    CodeMessage{E2ERR_LINEMISMATCH, "Hardware error, is the board properly connected? (%d)", false},
    CodeMessage{E2ERR_DEVICEMISSING, "Missing device (%d)", true},
    CodeMessage{E2ERR_NOACK, "Missing Acknowledge from the device (%d)", false},
    CodeMessage{E2ERR_BUSBUSY, "Bus busy or hardware error (%d)", false},
    CodeMessage{E2ERR_NOTSUPPORTED, "Operation not supported (%d)", false},
    CodeMessage{E2ERR_BADPARAM, "Bad parameters", true},
};

constexpr const char* kGenericFormat = "Error n.%d";

// Replaces the one "%d" of a table format by the code; the format never
// comes from outside.
std::string FormatWithCode(const char* format, int code)
{
    std::string text = format;
    const std::size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(code));
    return text;
}

// Cut to the limit without splitting a UTF-8 sequence.
void Truncate(std::string& text)
{
    if (text.size() <= kMaxErrorMessageLength)
        return;
    std::size_t cut = kMaxErrorMessageLength;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
}

}  // namespace

ErrorMessage DescribeResult(int code, const char* fallback)
{
    ErrorMessage message{{}, false, "Notice"};
    const CodeMessage* known = nullptr;
    for (const CodeMessage& m : kMessages)
        if (m.code == code)
            known = &m;

    if (known) {
        message.text = FormatWithCode(known->format, code);
        message.retry = known->retry;
    } else if (fallback && *fallback) {
        message.text = fallback;   // literal text: a '%' in it is not a format
    } else {
        message.text = FormatWithCode(kGenericFormat, code);
    }
    if (message.retry)
        message.title = "Alert";
    Truncate(message.text);
    return message;
}
