// The five bus speed words the user chooses per bus family, and the per-bit
// delay each group of bus engines gives them.
#pragma once

#include <array>
#include <string_view>

// Ordered from slowest to fastest; the numbers are what the settings hold.
enum class BusSpeed : int { VERYSLOW = 0, SLOW = 1, NORMAL = 2, FAST = 3, TURBO = 4 };

constexpr int kBusSpeedCount = 5;

// The word compared without regard to case; any other word means NORMAL.
BusSpeed ParseBusSpeed(std::string_view word);
// The upper-case word, e.g. "VERYSLOW".
const char* BusSpeedWord(BusSpeed speed);
// The upper-case word for 0..4, nullptr for any other number.
const char* BusSpeedWord(int speed);
// 0..4 as a speed; any other number means NORMAL.
BusSpeed BusSpeedFromNumber(int speed);

// Per-bit delay in microseconds, indexed by BusSpeed (VERYSLOW first).
using BitDelayTable = std::array<int, kBusSpeedCount>;

constexpr int BitDelayUs(const BitDelayTable& table, BusSpeed speed) {
  const int i = static_cast<int>(speed);
  return (i >= 0 && i < kBusSpeedCount) ? table[i] : table[static_cast<int>(BusSpeed::NORMAL)];
}

//                                          VERYSLOW SLOW NORMAL FAST TURBO
// I2CBus (key I2CBusSpeed)
inline constexpr BitDelayTable kI2CBitDelayUs = {100, 20, 5, 2, 0};
// SPIBus, At90sBus, AtMegaBus, Avr1200Bus, At250Bus, At250BigBus (SPIBusSpeed)
inline constexpr BitDelayTable kSpiBitDelayUs = {80, 10, 5, 1, 0};
// At89sBus reads SPIBusSpeed too, with its own slower table
inline constexpr BitDelayTable kAt89sBitDelayUs = {100, 30, 15, 5, 1};
// MicroWireBus, At93cBus, X2444Bus (MicroWireBusSpeed)
inline constexpr BitDelayTable kMicroWireBitDelayUs = {80, 10, 5, 1, 0};
// PicBus, PicBusNew (PICBusSpeed)
inline constexpr BitDelayTable kPicBitDelayUs = {150, 20, 6, 2, 1};
// Pic12Bus (PICBusSpeed)
inline constexpr BitDelayTable kPic12BitDelayUs = {100, 20, 8, 3, 1};
// Sde2506Bus (SDEBusSpeed)
inline constexpr BitDelayTable kSde2506BitDelayUs = {100, 30, 10, 5, 1};
// IMBus (IMBusSpeed)
inline constexpr BitDelayTable kIMBitDelayUs = {80, 18, 5, 3, 1};
// SxBus and the BusIO default: no speed key
inline constexpr BitDelayTable kDefaultBitDelayUs = {5, 5, 5, 5, 5};
