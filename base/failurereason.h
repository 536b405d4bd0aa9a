// What an engine or driver keeps of its last failure: its own words on why
// (what the chip or the adapter answered), for the document to carry up
// with the code once the call returns.
#pragma once

#include <string>
#include <utility>

class FailureReason {
 public:
  // Empty when the last failure gave no reason; cleared as it is taken.
  std::string TakeFailureReason() {
    std::string taken;
    taken.swap(reason);
    return taken;
  }

 protected:
  // Records why and answers code.
  int FailBecause(int code, std::string why) {
    reason = std::move(why);
    return code;
  }

 private:
  std::string reason;
};
