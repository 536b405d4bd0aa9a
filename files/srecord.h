// Motorola S-records: the reader and writer behind MotorolaSFileBuf, as pure
// functions over lines and bytes.
#pragma once

#include <cstdint>
#include <string>

#include "files/linesource.h"
#include "files/textimage.h"

// Stores the S1, S2 and S3 data of src at target.origin + address. When some
// data would land past the image buffer, the whole file is placed again
// moved down to its lowest record address, starting over from
// target.pristine, and result.shift says from where to where. Blank lines
// are passed over; reading stops at the first other line that is no
// S-record. Success: the offset of the highest stored byte from the origin,
// plus 1 (1 when nothing was stored), with missingEnd set when the file has
// no S7, S8 or S9 end record. Errors: -5 when the file holds no record before
// its first line that is none (errorLine names that line), so that another
// format may be tried; in a file that holds records, -6 for a later line
// that is no well-formed S-record with a good checksum, -30 (at the line
// that made the span too wide) when the data do not fit even moved, -32 for a
// record below the address the file was moved by (a file that changed
// between the two readings), -3 when the file could not be read.
// target.image may hold any bytes on failure.
TextLoadResult ReadSRecord(LineSource& src, const LoadTarget& target);

// S0 header, S1, S2 or S3 data records (by length) of 16 bytes except
// all-0xFF ones, and the matching S9, S8 or S7 end record.
std::string WriteSRecord(const uint8_t* data, long length);
