// Intel HEX records: the reader and writer behind IntelFileBuf, as pure
// functions over lines and bytes.
#pragma once

#include <cstdint>
#include <string>

#include "files/linesource.h"
#include "files/textimage.h"

// Stores the data records of src at target.origin + record address.
// Success: the end offset (from the image start) of the last data record,
// at least 1. Errors: -5 when no line of src is an Intel HEX record, so that
// another format may be tried; in a file that holds records, -6 for a record
// with a bad checksum or a malformed record (bad digit, wrong length, bad
// extended address record), -30 for data past the image buffer, -3 when the
// file could not be read. target.image may hold any bytes on failure.
TextLoadResult ReadIntelHex(LineSource& src, const LoadTarget& target);

// The records for length bytes (at most 1 MiB, the reach of segment
// addresses) with addresses from 0: extended segment
// records at each 64 KiB step, 16-byte data records except all-0xFF ones,
// the end-of-file record.
std::string WriteIntelHex(const uint8_t* data, long length);
