#include "ports/linetransport.h"

#include <algorithm>

#include "base/errors.h"

void ByteBatch::Reset(uint8_t s, int64_t period, int chunkBytes, Runner runner) {
  state = s;
  periodNs = period > 0 ? period : 1;
  chunk = chunkBytes > 0 ? chunkBytes : 1;
  run = std::move(runner);
  queue.clear();
  sent = 0;
  transfers = 0;
  error = 0;
  wantedSlots.clear();
  wantedValues.clear();
  firstUnread = 0;
}

void ByteBatch::Set(uint8_t s) {
  if (s == state) return;
  state = s;
  queue.push_back(s);
  if (queue.size() >= static_cast<size_t>(chunk) * 64) Flush();
}

void ByteBatch::Hold(int64_t us) {
  if (us <= 0) return;
  // Rounded up: a hold never comes out shorter than asked.
  const int64_t bytes = (us * 1000 + periodNs - 1) / periodNs;
  for (int64_t i = 0; i < bytes; ++i) {
    queue.push_back(state);
    if (queue.size() >= static_cast<size_t>(chunk) * 64) Flush();
  }
}

int64_t ByteBatch::Sample() {
  const int64_t slot = sent + static_cast<int64_t>(queue.size());
  if (wantedSlots.size() >= kMaxKeptSamples) {
    const size_t drop = wantedSlots.size() / 2;
    wantedSlots.erase(wantedSlots.begin(), wantedSlots.begin() + static_cast<long>(drop));
    wantedValues.erase(wantedValues.begin(), wantedValues.begin() + static_cast<long>(drop));
    firstUnread = firstUnread > drop ? firstUnread - drop : 0;
  }
  wantedSlots.push_back(slot);
  wantedValues.push_back(-1);
  return slot;
}

int ByteBatch::Flush() {
  if (error) return error;
  if (queue.empty()) return 0;
  readBack.resize(queue.size());
  int r = run ? run(queue.data(), readBack.data(), static_cast<int>(queue.size())) : E2ERR_PORTNOTAVAILABLE;
  ++transfers;
  if (r < 0) {
    error = r;
    queue.clear();
    return r;
  }
  const int64_t end = sent + static_cast<int64_t>(queue.size());
  while (firstUnread < wantedSlots.size() && wantedSlots[firstUnread] < end) {
    wantedValues[firstUnread] = readBack[static_cast<size_t>(wantedSlots[firstUnread] - sent)];
    ++firstUnread;
  }
  sent = end;
  queue.clear();
  return 0;
}

int ByteBatch::Value(int64_t slot) {
  auto it = std::lower_bound(wantedSlots.begin(), wantedSlots.end(), slot);
  if (it == wantedSlots.end() || *it != slot) return E2ERR_PORTNOTAVAILABLE;
  const size_t i = static_cast<size_t>(it - wantedSlots.begin());
  if (wantedValues[i] < 0) {
    // The sample is the read-back of a byte not queued yet: the present
    // state once more gives it one.
    if (slot >= sent + static_cast<int64_t>(queue.size())) queue.push_back(state);
    if (int r = Flush()) return r;
  }
  return wantedValues[i] < 0 ? (error ? error : E2ERR_PORTNOTAVAILABLE) : wantedValues[i];
}
