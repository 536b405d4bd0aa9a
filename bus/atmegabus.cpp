#include "bus/atmegabus.h"

#include <cstring>
#include <vector>

#include "base/errors.h"
#include "catalogue/catalogue.h"

namespace {
constexpr int kLoadPageLow = 0x40, kLoadPageHigh = 0x48, kWritePage = 0x4C;
}

bool AtMegaBus::ConfigureFor(const DeviceEntry& entry) {
  if (entry.avrEngine != AvrEngine::kAtMega) return false;
  SetPageSize(entry.pageBytes);
  SetPollPage(entry.completion == PageCompletion::kPoll ? 1 : 0);
  return true;
}

bool AtMegaBus::PageIsBlank(const uint8_t* data, int count) {
  for (int i = 0; i < count; ++i)
    if (data[i] != 0xFF) return false;
  return true;
}

int AtMegaBus::WriteProgramPage(int address, const uint8_t* data, int n, int limitMs) {
  if (n < 1) n = pageSize;
  if (data == nullptr || n < 1 || (n & (n - 1)) != 0) return E2ERR_BADPARAM;
  address &= ~(n - 1);
  int pollAddress = -1, lastProgrammed = -1;
  for (int i = 0; i < n; ++i) {
    SendInstruction((i & 1) ? kLoadPageHigh : kLoadPageLow, i >> 9, i >> 1, data[i]);
    if (data[i] != 0xFF) {
      if (pollAddress < 0) pollAddress = address + i;
      lastProgrammed = address + i;
    }
  }
  SendInstruction(kWritePage, address >> 9, address >> 1, 0x00);
  if (lastProgrammed >= 0) RaiseProgrammed(lastProgrammed);
  if (pollPage && pollAddress >= 0) {
    // A byte of a page being written reads 0xFF until the page is done.
    const PollDeadline deadline(limitMs);
    for (;;) {
      const bool last = deadline.Passed();
      const int r = ReadProgramByte(pollAddress);
      if (r < 0 || r != 0xFF || last) break;
    }
  } else {
    DelayMilliseconds(Settings().atmegaPageWriteDelayMs);
  }
  return 0;
}

int AtMegaBus::WriteBlock(int memory, const uint8_t* buffer, int count) {
  if (memory != 0) return At90sBus::WriteBlock(memory, buffer, count);
  if (buffer == nullptr || count < 0 || pageSize < 1) return E2ERR_BADPARAM;
  std::vector<uint8_t> tail;
  int offset = 0;
  for (; offset < count; offset += pageSize) {
    const uint8_t* page = buffer + offset;
    if (count - offset < pageSize) {
      // A last partial page is filled with blank bytes rather than read past the caller's data.
      tail.assign(static_cast<size_t>(pageSize), 0xFF);
      memcpy(tail.data(), page, static_cast<size_t>(count - offset));
      page = tail.data();
    }
    if (!PageIsBlank(page, pageSize)) WriteProgramPage(offset, page, pageSize, kPagePollLimitMs);
    if (ReportProgress(offset * 100 / count)) return offset;
  }
  ReportProgress(100);
  return offset;
}
