#include "ports/gpiochip.h"

#include <strings.h>

std::string ParseGpioBias(const std::string& text, GpioBias* out) {
  static const struct {
    const char* word;
    GpioBias bias;
  } kWords[] = {{"pull-up", GpioBias::kPullUp},
                {"pull-down", GpioBias::kPullDown},
                {"disabled", GpioBias::kDisabled},
                {"as-is", GpioBias::kAsIs}};
  if (text.empty()) {
    *out = GpioBias::kPullUp;
    return {};
  }
  for (const auto& w : kWords)
    if (strcasecmp(text.c_str(), w.word) == 0) {
      *out = w.bias;
      return {};
    }
  return "expected pull-up, pull-down, disabled or as-is";
}
