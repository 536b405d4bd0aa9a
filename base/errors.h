// Result codes shared by every layer, and the message each one shows.
// Zero is success, negative is an error; a count travels beside its code
// (base/result.h).
#ifndef KORVANE_DOCUMENT_ERRORS_H
#define KORVANE_DOCUMENT_ERRORS_H

#include <cstddef>
#include <string>

// The result codes. The numbers are part of what the user sees (messages
// print them) and of what scripts answer (their exit codes), so they never
// change. A plain enum: a code is still the int that messages print.
enum E2Code : int {
  E2ERR_OK = 0,
  E2ERR_GENERIC = -1,            // generic failure, or "not found"
  E2ERR_BADPARAM = -2,
  E2ERR_FILENOTFOUND = -3,       // cannot open for reading
  E2ERR_CREATEFILE = -4,         // cannot create or open for writing
  E2ERR_BADFILEFORMAT = -5,
  E2ERR_FILECHECKSUM = -6,       // checksum or length check failed
  E2ERR_FILEWRITE = -7,
  E2ERR_EMPTYIMAGE = -8,         // image of size 0
  E2ERR_NOTSUPPORTED = -9,
  E2ERR_WRITETIMEOUT = -10,      // internal write not finished in time
  E2ERR_BUSBUSY = -11,           // bus busy or hardware error
  E2ERR_NOACK = -12,
  E2ERR_DEVICEMISSING = -13,
  E2ERR_LINEMISMATCH = -14,      // a line does not read back what is driven
  E2ERR_CLOCKHELD = -15,         // clock held low beyond the wait limit
  E2ERR_PORTNOTAVAILABLE = -16,
  E2ERR_IOACCESSDENIED = -17,
  E2ERR_BOARDNOTFOUND = -18,
  E2ERR_BUSTIMEOUT = -19,
  E2ERR_I2CSTOP = -20,
  E2ERR_WRITEERROR = -21,        // read-back differs
  E2ERR_BLANKCHECK = -22,
  E2ERR_BADDEVICE = -23,         // chip is not of the selected type
  E2ERR_DEVICENOTFOUND = -24,    // missing or unrecognised type
  E2ERR_PROBEFAILED = -25,       // bad device or device locked
  E2ERR_USERABORT = -26,
  // A device read, write or erase that processed nothing: the chip did
  // not answer, though no step of the bus failed.
  E2ERR_NORESPONSE = -27,
  E2ERR_FILERANGE = -30,         // file data beyond the image buffer
  E2ERR_OUTOFMEMORY = -31,
  E2ERR_FILEBELOWOFFSET = -32,   // record below the load relocation
  E2ERR_BUFFEREMPTY = -39,
  E2ERR_NOTHINGTOWRITE = -40,
  E2ERR_NOTHINGTOVERIFY = -41,
  E2ERR_NOTHINGTOLOAD = -42,
  E2ERR_NOTHINGTOSAVE = -43,
  E2ERR_WRITEFAILED = -44,       // verify after write found a difference
  E2ERR_VERIFYFAILED = -45,
  E2ERR_SCRIPT = -50,
};

// The port or its board failed: no answer of the chip can be read from it.
inline constexpr bool IsPortFailure(int code) {
  return code == E2ERR_PORTNOTAVAILABLE || code == E2ERR_BOARDNOTFOUND || code == E2ERR_IOACCESSDENIED;
}

// Answers of the retry question; a plain notice answers kRetryAbort.
inline constexpr int kRetryAbort = 0;
inline constexpr int kRetryRetry = 1;
inline constexpr int kRetryIgnore = 2;

// Messages longer than this are cut.
inline constexpr std::size_t kMaxErrorMessageLength = 255;

struct ErrorMessage {
    std::string text;
    bool retry;          // Abort / Retry / Ignore question instead of a notice
    std::string title;   // "Alert" for the question, "Notice" otherwise
};

// A code that a layer still returns as a plain int (zero or a count is
// success): the code it stands for.
inline constexpr E2Code CodeOf(int value) { return value >= 0 ? E2ERR_OK : static_cast<E2Code>(value); }

// The message shown for a result code. The fallback text, when given and not
// empty, stands for codes without a message of their own; it is shown
// literally.
ErrorMessage DescribeResult(int code, const char* fallback = nullptr);

#endif
