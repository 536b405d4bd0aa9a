// The round trip every board's family tests make: a random image written
// and verified in one run, the chip file holding it byte for byte, and
// read back into a cleared image in a second run.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/harness/simrun.h"

namespace harness {

struct RoundTripCase {
  const char* part;
  int32_t type;
  int mem;              // what is written and read
  const char* memory;   // in the chip file
  int size;             // bytes of that memory compared
};

// RunT(folder, setup) is a run of the family's fixture.
template <class RunT, class SetupT>
void WriteVerifyReadBack(const std::string& folder, const SetupT& s, const RoundTripCase& c) {
  const std::vector<uint8_t> image = RandomBytes(static_cast<size_t>(c.size), static_cast<unsigned>(c.type));
  {
    RunT run(folder, s);
    run.Select(c.type);
    ASSERT_GE(run.doc->GetSize(), c.size);
    memset(run.Image(), 0xFF, static_cast<size_t>(run.doc->GetSize()));
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_TRUE(Done(run.doc->WriteDevice(c.mem)));
    EXPECT_EQ(run.doc->VerifyDevice(c.mem).Code(), E2ERR_OK);
  }
  SimChipFile file(folder + "/chips.txt");
  std::vector<uint8_t> chip;
  if (file.Load() == 0) file.Get(c.part, c.memory, chip);
  ASSERT_GE(chip.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin())) << "the chip does not hold the image";
  {
    RunT run(folder, s);
    run.Select(c.type);
    run.doc->ClearBuffer(kAllMem);
    ASSERT_TRUE(Done(run.doc->ReadDevice(c.mem)));
    EXPECT_EQ(memcmp(run.Image(), image.data(), image.size()), 0);
  }
}

}  // namespace harness
