#include "bus/at93cbus.h"

#include <algorithm>
#include <vector>

#include "base/errors.h"

bool At93cBus::TakeAddressBits(int selector) {
  if (selector > kMaxAddressBits) return false;
  if (selector > 0) addressBits = selector;
  return addressBits >= 1;
}

void At93cBus::Reselect() {
  SetCS(0);
  SetCS(1);
}

void At93cBus::SendInstruction(int code) { ShiftOutWord(code, 3, 0); }

void At93cBus::SendAddress(int address) { ShiftOutWord(address & ((1 << addressBits) - 1), addressBits, 0); }

// EWEN is 1 00 11xx..., EWDS 1 00 00xx...: all ones or all zeros here.
void At93cBus::WriteEnable() {
  SendInstruction(kPrefix00);
  SendAddress((1 << addressBits) - 1);
}

void At93cBus::WriteDisable() {
  SendInstruction(kPrefix00);
  SendAddress(0);
}

int At93cBus::ReadBlock(int selector, uint8_t* buffer, int length) {
  if (buffer == nullptr || length < 0 || !TakeAddressBits(selector)) return E2ERR_BADPARAM;
  if (interface && interface->Batches()) return ReadRuns(buffer, length);
  int count = 0;
  for (int i = 0; count < length; ++i) {
    Reselect();
    SendInstruction(kRead);
    SendAddress(i);
    const int word = ShiftInWord(organization, 0);
    if (word < 0) return word;
    PutWord(buffer, count, length, word, organization);
    // The word just read counts, so an abort at the first report still gives a short count.
    const bool abort = count % 4 == 0 && ReportProgress(count * 100 / length);
    count += organization == 16 ? 2 : 1;
    if (abort) break;
  }
  ReportProgress(100);
  return count < length ? count : length;
}

// Runs of word reads go out before any is read back: a round trip a run.
int At93cBus::ReadRuns(uint8_t* buffer, int length) {
  const int step = organization == 16 ? 2 : 1;
  const int words = (length + step - 1) / step;
  std::vector<LineSample> samples(static_cast<size_t>(std::min(words, kReadRunWords) * organization));
  int count = 0;
  for (int start = 0; start < words; start += kReadRunWords) {
    const int n = std::min(words - start, kReadRunWords);
    for (int i = 0; i < n; ++i) {
      Reselect();
      SendInstruction(kRead);
      SendAddress(start + i);
      QueueInWord(&samples[static_cast<size_t>(i * organization)], organization);
    }
    for (int i = 0; i < n; ++i) {
      const int word = WordOf(&samples[static_cast<size_t>(i * organization)], organization, 0);
      if (word < 0) return word;
      PutWord(buffer, count, length, word, organization);
      count += step;
    }
    if (ReportProgress(std::min(count, length) * 100 / length)) break;
  }
  ReportProgress(100);
  return count < length ? count : length;
}

int At93cBus::WriteBlock(int selector, const uint8_t* buffer, int length) {
  if (buffer == nullptr || length < 0 || !TakeAddressBits(selector)) return E2ERR_BADPARAM;
  Reselect();
  WriteEnable();
  Reselect();
  const int words = organization == 16 ? length / 2 : length;
  int written = 0;
  for (int i = 0; i < words; ++i) {
    const int value = organization == 16 ? buffer[2 * i] * 256 + buffer[2 * i + 1] : buffer[i];
    SendInstruction(kWrite);
    SendAddress(i);
    ShiftOutWord(value, organization, 0);
    // Deselecting starts the write cycle; the chip shows busy on DO until done.
    const int ready = WaitWriteReady(readyLimitMs);
    if (ready == E2ERR_WRITETIMEOUT) return 0;
    if (ready < 0) return ready;
    Reselect();
    written = i + 1;
    if ((i & 1) && ReportProgress(i * 100 / words)) break;
  }
  WriteDisable();
  ReportProgress(100);
  return organization == 16 ? written * 2 : written;
}

int At93cBus::EraseChip(int) {
  if (addressBits < 2) return E2ERR_BADPARAM;
  Reselect();
  WriteEnable();
  Reselect();
  SendInstruction(kEraseAll);
  SendAddress(2 << (addressBits - 2));
  // The chip takes no instruction while it erases (the EWDS below would be
  // lost), and a supply switched off by the end of the session would cut the
  // erase short: wait for ready first.
  const int ready = WaitWriteReady(kEraseAllReadyLimitMs);
  Reselect();
  WriteDisable();
  return ready == 0 ? 1 : ready;
}
