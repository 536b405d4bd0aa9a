// How a chip's security (lock) and configuration (fuse) bits are laid out:
// four lock and four fuse byte groups, each with the mask of its
// selectable bits and the names of its eight bits.
#pragma once

#include <cstdint>

// One byte of a lock or fuse value. Group 0 holds bits 31-24, group 3 bits 7-0.
struct BitGroup {
  uint8_t mask = 0;                   // a set bit makes its box selectable; 0 hides the group
  const char* labels[8] = {};         // bit 7 first; nullptr shows the bit number
};

struct BitLayout {
  BitGroup lock[4];
  BitGroup fuse[4];
};
