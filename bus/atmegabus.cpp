#include "bus/atmegabus.h"

#include <array>
#include <cstring>
#include <deque>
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
  std::vector<Frame> frames;
  frames.reserve(static_cast<size_t>(n) + 1);
  for (int i = 0; i < n; ++i) {
    frames.push_back({{static_cast<uint8_t>((i & 1) ? kLoadPageHigh : kLoadPageLow), static_cast<uint8_t>(i >> 9),
                       static_cast<uint8_t>(i >> 1), data[i]},
                      false});
    if (data[i] != 0xFF) {
      if (pollAddress < 0) pollAddress = address + i;
      lastProgrammed = address + i;
    }
  }
  frames.push_back({{kWritePage, static_cast<uint8_t>(address >> 9), static_cast<uint8_t>(address >> 1), 0x00}, false});
  QueueFrames(frames, nullptr);
  if (lastProgrammed >= 0) RaiseProgrammed(lastProgrammed);
  if (pollPage && pollAddress >= 0) {
    PollPage(pollAddress, limitMs);
  } else {
    DelayMilliseconds(Settings().atmegaPageWriteDelayMs);
  }
  return 0;
}

// A byte of a page being written reads 0xFF until the page is done. On a
// board that overlaps its transfers the next polls are on the way while the
// answer of one comes back, so the chip is read again at once instead of a
// round trip later; the polls still on the way when one answers read a
// finished page.
void AtMegaBus::PollPage(int address, int limitMs) {
  if (interface == nullptr) return;
  const PollDeadline deadline(limitMs);
  const std::vector<Frame> poll = {ProgramReadFrame(address)};
  std::deque<std::array<LineSample, 8>> onTheWay;
  for (;;) {
    const bool last = deadline.Passed();
    do {
      QueueFrames(poll, onTheWay.emplace_back().data());
      interface->PostLines();
    } while (!last && interface->WantsLead(onTheWay.front()[7]));
    const int r = ByteOf(onTheWay.front().data());
    onTheWay.pop_front();
    if (r < 0 || r != 0xFF || last) break;
  }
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
