// The answers of the bytes a queueing board has sent, by slot: slots count
// every answer since the port opened, so that an engine reads its run's
// answers after later bytes went out. The oldest are forgotten past a
// million.
#pragma once

#include <cstdint>
#include <vector>

#include "base/errors.h"

class AnswerLog {
 public:
  void Clear() {
    answers.clear();
    from = 0;
  }
  // The slot the next answer gets.
  int64_t End() const { return from + static_cast<int64_t>(answers.size()); }
  void Append(const std::vector<uint8_t>& in) {
    if (answers.size() > kKept) {
      const size_t drop = answers.size() - kKept / 2;
      answers.erase(answers.begin(), answers.begin() + static_cast<std::ptrdiff_t>(drop));
      from += static_cast<int64_t>(drop);
    }
    answers.insert(answers.end(), in.begin(), in.end());
  }
  // 0..255, or E2ERR_BADPARAM for a slot not kept (or not sent yet).
  int At(int64_t slot) const {
    if (slot < from || slot >= End()) return E2ERR_BADPARAM;
    return answers[static_cast<size_t>(slot - from)];
  }

 private:
  static constexpr size_t kKept = size_t{1} << 20;
  std::vector<uint8_t> answers;
  int64_t from = 0;
};
