#include "gui/titles.h"

#include <string_view>

namespace {

struct Known {
  std::string_view start;  // the question begins so ...
  std::string_view has;    // ... and holds this (may be empty)
  const char* title;
};

constexpr Known kKnown[] = {
    {"Buffer ", "changed", "Save Changes"},
    {"Close last window", "", "Exit Korvane"},
    {"Are you sure you want to write", "", "Write the Device"},
    {"Are you sure you want to erase", "", "Erase the Device"},
    {"Write the security and configuration bits", "", "Write the Bits"},
    {"Run the program cycle", "", "Program the Device"},
    {"Clear the whole buffer", "", "Clear the Buffer"},
    {"Fill 0x", "", "Fill the Buffer"},
    {"Bus timing calibration", "", "Calibration"},
    {"The file \"", "already exists", "Replace the File"},
    {"", "is read-only.\nReplace it?", "Replace a Read-Only File"},
};

}  // namespace

std::string QuestionTitle(const std::string& question) {
  const std::string_view q = question;
  for (const Known& k : kKnown)
    if (q.substr(0, k.start.size()) == k.start && (k.has.empty() || q.find(k.has) != std::string_view::npos))
      return k.title;
  std::string_view line = q.substr(0, q.find('\n'));
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (line.empty()) return "Question";
  // A long first line reads as a title only up to its first sentence.
  constexpr size_t kLongest = 60;
  if (line.size() > kLongest) {
    const size_t stop = line.find_first_of(".?!");
    if (stop != std::string_view::npos && stop + 1 <= kLongest) line = line.substr(0, stop + 1);
  }
  return std::string(line);
}
