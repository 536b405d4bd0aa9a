// The AVRs whose program memory is written a page at a time: the page is
// loaded byte by byte, then written with one instruction, and completion is
// found by polling a programmed byte or by a fixed delay.
#pragma once

#include <cstdint>

#include "bus/at90sbus.h"

struct DeviceEntry;

class AtMegaBus : public At90sBus {
 public:
  // How long a page write is polled: past the slowest part's page (16 ms,
  // an ATmega323 at 2.7 V).
  static constexpr int kPagePollLimitMs = 50;

  // Not set up for a chip: program memory is refused until ConfigureFor.
  AtMegaBus() = default;
  ~AtMegaBus() override = default;

  // Program memory page by page, blank pages skipped; EEPROM byte by byte.
  // Answers the offset reached (whole pages), a short count on abort.
  int WriteBlock(int memory, const uint8_t* buffer, int count) override;

  // Loads n bytes (n < 1: the page size) into the page at A (aligned down)
  // and writes it. Answers 0; an unfinished page is found by the verify.
  int WriteProgramPage(int address, const uint8_t* data, int n, int limitMs);
  static bool PageIsBlank(const uint8_t* data, int count);

  // Takes the flash page and the completion mode of a paged type's entry;
  // false, and nothing changed, for any other entry.
  bool ConfigureFor(const DeviceEntry& entry);

  int GetPageSize() const { return pageSize; }
  void SetPageSize(int bytes) {
    if (bytes > 0 && (bytes & (bytes - 1)) == 0) pageSize = bytes;
  }
  int GetPollPage() const { return pollPage; }
  void SetPollPage(int poll) { pollPage = poll ? 1 : 0; }

 private:
  // Reads a programmed byte of the page until it is no longer 0xFF, for at most limitMs.
  void PollPage(int address, int limitMs);

  int pageSize = 0;
  int pollPage = 1;
};
