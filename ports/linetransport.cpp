#include "ports/linetransport.h"

#include <algorithm>

#include "base/errors.h"

void ByteBatch::Reset(uint8_t s, int64_t period, int chunkBytes, Runner runner, Awaiter awaiter) {
  state = s;
  periodNs = period > 0 ? period : 1;
  chunk = chunkBytes > 0 ? chunkBytes : 1;
  run = std::move(runner);
  await = std::move(awaiter);
  queue.clear();
  sending.clear();
  sent = posted = 0;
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
  if (queue.size() >= static_cast<size_t>(chunk) * 64) Post();
}

void ByteBatch::Hold(int64_t us) {
  if (us <= 0) return;
  // Rounded up: a hold never comes out shorter than asked.
  const int64_t bytes = (us * 1000 + periodNs - 1) / periodNs;
  for (int64_t i = 0; i < bytes; ++i) {
    queue.push_back(state);
    if (queue.size() >= static_cast<size_t>(chunk) * 64) Post();
  }
}

int64_t ByteBatch::Sample() {
  const int64_t slot = posted + static_cast<int64_t>(queue.size());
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

int ByteBatch::Post() {
  if (error) return error;
  if (queue.empty()) return 0;
  Sending s;
  s.first = posted;
  s.out.swap(queue);
  s.in.resize(s.out.size());
  const int n = static_cast<int>(s.out.size());
  sending.push_back(std::move(s));
  Sending& on = sending.back();
  const int r = run ? run(on.out.data(), on.in.data(), n) : E2ERR_PORTNOTAVAILABLE;
  ++transfers;
  posted += n;
  if (r < 0) {
    error = r;
    return r;
  }
  // Without an awaiter the samples are in already.
  return await ? 0 : Await(posted);
}

int ByteBatch::Await(int64_t end) {
  if (error) return error;
  if (end > posted) end = posted;
  if (end <= sent) return 0;
  if (await) {
    // Whole sendings: the one that holds the last byte wanted, and all before it.
    int64_t upTo = sent;
    for (const Sending& s : sending) {
      upTo = s.first + static_cast<int64_t>(s.out.size());
      if (upTo >= end) break;
    }
    if (int r = await(upTo)) {
      error = r;
      return r;
    }
    end = upTo;
  }
  while (!sending.empty() && sending.front().first < end) {
    const Sending& s = sending.front();
    const int64_t last = s.first + static_cast<int64_t>(s.out.size());
    File(s, last);
    sent = last;
    sending.pop_front();
  }
  return 0;
}

void ByteBatch::File(const Sending& s, int64_t end) {
  while (firstUnread < wantedSlots.size() && wantedSlots[firstUnread] < end) {
    wantedValues[firstUnread] = s.in[static_cast<size_t>(wantedSlots[firstUnread] - s.first)];
    ++firstUnread;
  }
}

int ByteBatch::Flush() {
  if (int r = Post()) return r;
  return Await(posted);
}

int ByteBatch::Value(int64_t slot) {
  auto it = std::lower_bound(wantedSlots.begin(), wantedSlots.end(), slot);
  if (it == wantedSlots.end() || *it != slot) return E2ERR_PORTNOTAVAILABLE;
  const size_t i = static_cast<size_t>(it - wantedSlots.begin());
  if (wantedValues[i] < 0) {
    if (slot >= posted) {
      // The sample is the read-back of a byte not queued yet: the present
      // state once more gives it one.
      if (slot >= posted + static_cast<int64_t>(queue.size())) queue.push_back(state);
      if (int r = Post()) return r;
    }
    if (int r = Await(slot + 1)) return r;
  }
  return wantedValues[i] < 0 ? (error ? error : E2ERR_PORTNOTAVAILABLE) : wantedValues[i];
}
