// OS port seam, GPIO kind: the lines of one GPIO chip requested together.
// The real one is the kernel's character device (/dev/gpiochipN); the
// simulated programmer and the tests stand in for it. Bit i of every mask
// is the i-th requested line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What holds an input line when nothing drives it.
enum class GpioBias { kAsIs, kPullUp, kPullDown, kDisabled };

// Parses the GPIOBias setting: "", "pull-up", "pull-down", "disabled",
// "as-is". Empty text on success, else what is wrong.
std::string ParseGpioBias(const std::string& text, GpioBias* out);

struct GpioChipInfo {
  std::string path, name, label;
  int lines = 0;
  std::vector<std::string> lineNames;   // empty names where the chip gives none
  std::vector<std::string> consumers;   // who holds each line, empty when free
};

class GpioChip {
 public:
  virtual ~GpioChip() = default;
  // Opens the chip: 0 or -errno (the reason in LastError).
  virtual int Open(const std::string& path) = 0;
  // The lines given back (inputs again); nothing when closed.
  virtual void Close() = 0;
  // Lines of the open chip.
  virtual int LineCount() const = 0;
  // Requests the lines at these offsets: those in `outputs` drive `values`,
  // the rest are inputs with the bias. 0 or -errno.
  virtual int Request(const std::vector<int>& offsets, uint64_t outputs, uint64_t values, GpioBias bias) = 0;
  // New directions for the requested lines, as for Request: 0 or -errno.
  virtual int SetDirections(uint64_t outputs, uint64_t values) = 0;
  // Sets the output lines in mask to bits: 0 or -errno.
  virtual int SetValues(uint64_t bits, uint64_t mask) = 0;
  // Reads the lines in mask into *bits: 0 or -errno.
  virtual int GetValues(uint64_t mask, uint64_t* bits) = 0;
  // The host waits with the lines as they are.
  virtual void Idle(long us) = 0;
  virtual std::string LastError() const = 0;
};
