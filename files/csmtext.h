// CSM text files: a quoted header block, then one "offset value" pair of
// hex numbers per line. The reader and writer behind csmFileBuf.
#pragma once

#include <cstdint>
#include <string>

#include "files/linesource.h"
#include "files/textimage.h"

// Stores each pair as a byte: load type 7 at the offset, type 1 below the
// split (the whole buffer when split <= 0), type 2 at split + offset; other
// types and pairs outside those limits store nothing. Data start on the
// rest of the line that closes the header when that rest is a pair (the
// files we write), else on the second line after it (the files of other
// tools). A line that is no pair ends the data.
// Success: the last offset read, at least 1. Errors: -5 when there is no CSM
// header within the first 128 lines (a long line or a NUL byte before it
// ends the search), so another format may be tried; with a header, -6 when no pair
// follows it or a value does not fit a byte; -3 when the file could not be
// read. target.image may hold any bytes on failure; target.origin is unused.
TextLoadResult ReadCsm(LineSource& src, const LoadTarget& target, long split, int loadType);

// The quoted header block, the closing quote joined to the first pair, and
// one "%x %x" line per byte with offsets from 0.
std::string WriteCsm(const uint8_t* data, long length);
