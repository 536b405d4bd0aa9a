// Intel HEX records: the reader and writer behind IntelFileBuf, as pure
// functions over lines and bytes.
#pragma once

#include <cstdint>
#include <string>

#include "files/linesource.h"
#include "files/textimage.h"

// Stores the data records of src at target.origin + record address. Blank
// lines are passed over; every other line must be a record (leading blanks
// allowed), and reading stops at the first that is not. Success: the end
// offset (from the image start) of the last data record, at least 1, with
// missingEnd set when the file has no end-of-file record. Errors: -5 when the
// file holds no record before its first line that is none (errorLine names
// that line, 0 for a file without lines), so that another format may be
// tried; in a file that holds records, -6 for any later line that is no
// well-formed record with a good checksum (bad digit, wrong length, bad
// extended address record, text), -30 for data past the image buffer, -3
// when the file could not be read. target.image may hold any bytes on failure.
TextLoadResult ReadIntelHex(LineSource& src, const LoadTarget& target);

// The records for length bytes (at most 1 MiB, the reach of segment
// addresses) with addresses from 0: extended segment
// records at each 64 KiB step, 16-byte data records except all-0xFF ones,
// the end-of-file record.
std::string WriteIntelHex(const uint8_t* data, long length);
