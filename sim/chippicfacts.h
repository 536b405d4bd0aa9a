// Datasheet summary of every PIC part the simulator models, one record per
// part. Times are the datasheets' maxima for internally timed cycles (the
// longest a real chip may stay busy) and minima for externally timed ones,
// in microseconds; SetPicChipTimeDivisor scales all of them.
#pragma once

#include <span>

// The flash PIC16 parts.
struct Pic16Facts {
  const char* part;
  int programWords;
  int dataBytes;
  int deviceId;          // -1: no device id (0x2006 reads blank)
  bool programOnly;      // knows Begin Programming Only (0x18)
  int cpMask;            // code protection bits of the configuration word
  int cpdMask;           // data protection bits
  int eraseProgramUs;    // Begin Erase/Programming (0x08), internally timed
  int programOnlyUs;     // Begin Programming Only (0x18): busy time, or with
                         // rowWords the least time before End Programming
  int bulkEraseUs;       // bulk and chip erase
  int rowWords;          // 0: one word per cycle; else write latches, 0x18
                         // externally timed and ended by End Programming
  int dischargeUs;       // tDIS: End Programming to the next command
};

// The one-time-programmable PIC12 parts, 12-bit core (PIC12C5xx) or 14-bit
// core (PIC12C67x).
struct Pic12Facts {
  const char* part;
  int programWords;
  int calibration;       // factory MOVLW (12-bit) or RETLW (14-bit) in the last word
  bool core14;
  int cpMask;            // code protection bits; 0 in any of them protects
  int pulseUs;           // least programming pulse, Begin to End Programming
};

std::span<const Pic16Facts> Pic16ChipTable();
std::span<const Pic12Facts> Pic12ChipTable();
