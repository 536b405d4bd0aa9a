// Line activity as sequences: set lines, hold, sample. An immediate board
// runs each step as it comes (one system call per change, host delays); a
// batching board queues the steps as pin states on its device's byte clock
// and sends them in as few transfers as it can. An engine asks for a
// sample's value only where the protocol decides on it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// A line read at one point of a sequence. slot < 0: value holds the level
// (or a negative code) at once; otherwise the level is still on the device.
struct LineSample {
  int value = 0;
  int64_t slot = -1;
};

// The queue of a batching board: one byte per period of the device's byte
// clock, each byte the state of its eight pins. In synchronous bit-bang the
// device reads the pins just before it applies each byte written, so a
// sample taken now is the read-back of the next byte queued.
class ByteBatch {
 public:
  // Writes n bytes and reads the n samples back: 0 or a negative code.
  using Runner = std::function<int(const uint8_t* out, uint8_t* in, int n)>;
  // With an awaiter the runner only starts sending (both buffers kept until
  // the samples are in), and the awaiter waits until the samples of the
  // first `count` bytes sent since Reset are in: 0 or a negative code.
  using Awaiter = std::function<int(int64_t count)>;

  ByteBatch() = default;
  void Reset(uint8_t state, int64_t periodNs, int chunkBytes, Runner runner, Awaiter awaiter = {});

  uint8_t State() const { return state; }
  // A change of pins is one byte: changes keep their order and each lasts
  // at least one period. A state equal to the present one adds nothing.
  void Set(uint8_t newState);
  // The present state held at least `us` longer.
  void Hold(int64_t us);
  // The pins as they will be read right after what is queued so far.
  int64_t Sample();
  // The pins at a slot: sends what is queued first when it is still queued,
  // and waits for no sample after the slot's own sending. The byte, or a
  // negative code.
  int Value(int64_t slot);
  // Sends what is queued without waiting for its samples (with an
  // awaiter; else as Flush): 0 or a negative code (kept until Reset).
  int Post();
  // Sends everything queued and waits for every sample: 0 or a negative code.
  int Flush();
  int64_t Queued() const { return static_cast<int64_t>(queue.size()); }
  // Bytes sent whose samples are not in yet.
  int64_t InFlight() const { return posted - sent; }
  int64_t Sent() const { return sent; }
  int64_t Transfers() const { return transfers; }

  // Samples kept at most (the oldest are forgotten beyond it).
  static constexpr size_t kMaxKeptSamples = size_t{1} << 22;

 private:
  // Bytes on their way and the buffer their samples land in.
  struct Sending {
    int64_t first;
    std::vector<uint8_t> out, in;
  };
  // Waits for the samples of every byte before `end` and files the wanted ones.
  int Await(int64_t end);
  void File(const Sending& s, int64_t end);

  uint8_t state = 0;
  int64_t periodNs = 1000;
  int chunk = 128;
  Runner run;
  Awaiter await;
  std::vector<uint8_t> queue;
  std::deque<Sending> sending;
  int64_t sent = 0;              // bytes whose samples are in
  int64_t posted = 0;            // bytes sent before queue[0]
  int64_t transfers = 0;
  int error = 0;
  // Wanted slots and their values once read; index = slot - firstWanted.
  std::vector<int64_t> wantedSlots;   // ascending
  std::vector<int16_t> wantedValues;  // -1 not read yet
  size_t firstUnread = 0;
};
