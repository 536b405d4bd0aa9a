#include "bus/x2444bus.h"

#include <vector>

#include "base/errors.h"

void X2444Bus::SetOrganization(int bits) {
  if (bits == 8 || bits == 16) organization = bits;
}

int X2444Bus::GetOrganization() { return organization; }

void X2444Bus::Select() {
  SetCS(0);
  DelayMicroseconds(bitDelay);
  SetCS(1);
}

void X2444Bus::SendCommandByte(int instruction, int wordAddress) {
  ShiftOutWord(CommandByte(instruction, wordAddress), 8, 0);
}

int X2444Bus::ReadBlock(int, uint8_t* buffer, int length) {
  if (buffer == nullptr || length < 0) return E2ERR_BADPARAM;
  Select();
  SendCommandByte(kRecall, kNoAddress);
  if (interface && interface->Batches()) return ReadQueued(buffer, length);
  int count = 0;
  for (int i = 0; count < length; ++i) {
    Select();
    SendCommandByte(kRead, WordAddress(i));
    const int word = ShiftInWordEarly(organization, 1);
    if (word < 0) {
      SetCS(0);
      return word;
    }
    PutWord(buffer, count, length, word, organization);
    DelayMicroseconds(1);
    const bool abort = (i & 1) && ReportProgress(count * 100 / length);
    count += organization == 16 ? 2 : 1;
    if (abort) break;
  }
  ReportProgress(100);
  SetCS(0);
  return count < length ? count : length;
}

// Every word is clocked in before any is read back: one round trip.
int X2444Bus::ReadQueued(uint8_t* buffer, int length) {
  const int step = organization == 16 ? 2 : 1;
  const int words = (length + step - 1) / step;
  std::vector<LineSample> samples(static_cast<size_t>(words * organization));
  for (int i = 0; i < words; ++i) {
    Select();
    SendCommandByte(kRead, WordAddress(i));
    QueueInWord(&samples[static_cast<size_t>(i * organization)], organization, true);
    DelayMicroseconds(1);
  }
  SetCS(0);
  ReportProgress(100);
  for (int i = 0, count = 0; i < words; ++i, count += step) {
    const int word = WordOf(&samples[static_cast<size_t>(i * organization)], organization, 1);
    if (word < 0) return word;
    PutWord(buffer, count, length, word, organization);
  }
  return length;
}

int X2444Bus::WriteBlock(int, const uint8_t* buffer, int length) {
  if (buffer == nullptr || length < 0) return E2ERR_BADPARAM;
  // Recalled first, so that words beyond the image keep the chip's content
  // when the store commits the whole RAM.
  Select();
  SendCommandByte(kRecall, kNoAddress);
  Select();
  SendCommandByte(kWren, kNoAddress);
  Select();
  const int words = organization == 16 ? length / 2 : length;
  int written = 0;
  for (int i = 0; i < words; ++i) {
    const int value = organization == 16 ? buffer[2 * i] * 256 + buffer[2 * i + 1] : buffer[i];
    SendCommandByte(kWrite, WordAddress(i));
    ShiftOutWord(value, organization, 1);
    DelayMicroseconds(bitDelay);
    SetCS(0);
    DelayMicroseconds(bitDelay);
    SetCS(1);
    written = i + 1;
    if ((i & 1) && ReportProgress(i * 100 / words)) break;
  }
  SendCommandByte(kStore, kNoAddress);
  SetCS(0);
  DelayMilliseconds(kStoreWaitMs);
  ReportProgress(100);
  return organization == 16 ? written * 2 : written;
}
