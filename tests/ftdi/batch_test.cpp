// The byte queue of a batching board against a device that records what it
// was sent and answers each byte with the pins it was given before it.
#include <gtest/gtest.h>

#include <vector>

#include "base/errors.h"
#include "ports/linetransport.h"

namespace batch_test {

// A synchronous bit-bang device with its pins looped back: the sample of
// byte k is the state byte k-1 set.
struct LoopDevice {
  std::vector<uint8_t> sent;
  std::vector<int> transfers;   // sizes
  uint8_t pins = 0;
  int failAfter = -1;
  ByteBatch::Runner Runner() {
    return [this](const uint8_t* out, uint8_t* in, int n) {
      if (failAfter >= 0 && static_cast<int>(transfers.size()) >= failAfter) return -5;
      transfers.push_back(n);
      for (int i = 0; i < n; ++i) {
        in[i] = pins;
        pins = out[i];
        sent.push_back(out[i]);
      }
      return 0;
    };
  }
};

TEST(ByteBatch, ChangesAreBytesInOrderAndHoldsRoundUp) {
  LoopDevice dev;
  ByteBatch b;
  b.Reset(0x00, 400, 128, dev.Runner());   // 400 ns per byte
  b.Set(0x01);
  b.Set(0x01);            // no change, no byte
  b.Hold(1);              // 1000 ns -> 3 bytes (1200 ns), never shorter
  b.Set(0x03);
  b.Hold(0);
  ASSERT_EQ(b.Flush(), 0);
  EXPECT_EQ(dev.sent, (std::vector<uint8_t>{0x01, 0x01, 0x01, 0x01, 0x03}));
  EXPECT_EQ(dev.transfers.size(), 1u) << "one sequence, one transfer";
}

TEST(ByteBatch, SampleIsThePinsAfterWhatWasQueuedAndWaitsForTheEngine) {
  LoopDevice dev;
  ByteBatch b;
  b.Reset(0x00, 1000, 128, dev.Runner());
  b.Set(0x10);
  const int64_t first = b.Sample();
  b.Set(0x20);
  b.Hold(2);
  const int64_t second = b.Sample();
  EXPECT_TRUE(dev.transfers.empty()) << "nothing goes out before a value is needed";
  EXPECT_EQ(b.Value(second), 0x20) << "a sample at the end gets a byte of its own";
  EXPECT_EQ(b.Value(first), 0x10);
  EXPECT_EQ(dev.transfers.size(), 1u);
  EXPECT_EQ(b.Value(first), 0x10) << "asked again: no new transfer";
  EXPECT_EQ(dev.transfers.size(), 1u);
}

TEST(ByteBatch, LongSequencesGoOutInPiecesAndAFailureSticks) {
  LoopDevice dev;
  ByteBatch b;
  b.Reset(0x00, 1000, 16, dev.Runner());
  int64_t slot = -1;
  for (int i = 0; i < 5000; ++i) {
    b.Set(static_cast<uint8_t>(i & 1 ? 0x01 : 0x02));
    if (i == 3000) slot = b.Sample();
  }
  EXPECT_GE(dev.transfers.size(), 4u) << "the queue is bounded";
  EXPECT_EQ(b.Value(slot), 0x02);   // i = 3000 set 0x02
  dev.failAfter = static_cast<int>(dev.transfers.size());
  b.Set(0x04);
  const int64_t lost = b.Sample();
  EXPECT_LT(b.Value(lost), 0);
  EXPECT_LT(b.Flush(), 0) << "a device that failed stays failed";
  EXPECT_EQ(b.Value(12345678), E2ERR_PORTNOTAVAILABLE) << "a slot never sampled";
}

// The same loop, its transfers overlapping: a post only starts one, and the
// samples of a post are in once an await has covered it.
struct PostingLoop {
  struct Post {
    std::vector<uint8_t> out;
    uint8_t* in;
  };
  std::vector<Post> posts;
  size_t done = 0;
  int64_t awaited = 0;   // bytes covered by the last await
  bool fail = false;
  uint8_t pins = 0;
  ByteBatch::Runner Runner() {
    return [this](const uint8_t* out, uint8_t* in, int n) {
      posts.push_back({std::vector<uint8_t>(out, out + n), in});
      return 0;
    };
  }
  ByteBatch::Awaiter Awaiter() {
    return [this](int64_t count) {
      if (fail) return -5;
      for (int64_t covered = awaited; done < posts.size() && covered < count; ++done) {
        Post& p = posts[done];
        for (size_t i = 0; i < p.out.size(); ++i) {
          p.in[i] = pins;
          pins = p.out[i];
        }
        covered += static_cast<int64_t>(p.out.size());
        awaited = covered;
      }
      return 0;
    };
  }
};

TEST(ByteBatch, APostedSampleWaitsOnlyForItsOwnPostAndAFailedWaitSticks) {
  PostingLoop dev;
  ByteBatch b;
  b.Reset(0x00, 1000, 128, dev.Runner(), dev.Awaiter());
  b.Set(0x01);
  const int64_t first = b.Sample();
  b.Set(0x02);
  ASSERT_EQ(b.Post(), 0);
  b.Set(0x03);
  const int64_t second = b.Sample();
  b.Set(0x04);
  ASSERT_EQ(b.Post(), 0);
  EXPECT_EQ(dev.posts.size(), 2u);
  EXPECT_EQ(dev.awaited, 0) << "a post does not wait for its samples";
  EXPECT_EQ(b.InFlight(), 4);
  EXPECT_EQ(b.Value(first), 0x01);
  EXPECT_EQ(dev.awaited, 2) << "the sample waited for the post after it";
  EXPECT_EQ(b.InFlight(), 2);
  EXPECT_EQ(b.Value(second), 0x03) << "samples keep their places across posts";
  dev.fail = true;
  b.Set(0x05);
  EXPECT_LT(b.Value(b.Sample()), 0);
  EXPECT_LT(b.Flush(), 0) << "a device that failed stays failed";
}

}  // namespace batch_test
