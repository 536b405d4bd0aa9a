#include "boards/transportsettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "boards/ftdilines.h"
#include "boards/gpiolines.h"
#include "ports/portfactory.h"

namespace {
constexpr size_t kMaxGpioDeviceText = 255;
}  // namespace

std::string ParseFtdiRow(const std::string& text, BoardRow* out) {
  BoardRow row;
  row.lines = DefaultFtdiPinMap();
  if (!text.empty())
    if (std::string e = ParsePinMap(text, true, 7, &row.lines); !e.empty()) return e;
  *out = row;
  return {};
}

std::string ParseGpioRow(const std::string& text, BoardRow* out) {
  BoardRow row;
  if (std::string e = ParsePinMap(text.empty() ? GpioLines::kDefaultPins : text, false, GpioLines::kMaxLine, &row.lines);
      !e.empty())
    return e;
  const PinMap& map = row.lines;
  if (map.pin[PinMap::kDataOut] == map.pin[PinMap::kDataIn] &&
      map.inverted[PinMap::kDataOut] != map.inverted[PinMap::kDataIn])
    return "data-out and data-in on one line need the same polarity";
  *out = row;
  return {};
}

std::string CheckGpioDevice(const std::string& text) {
  if (IsSimDevice(text)) return {};
  if (text.size() > kMaxGpioDeviceText || text.rfind("/dev/", 0) != 0)
    return "a GPIO chip under /dev, such as /dev/gpiochip0";
  if (std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; }))
    return "a path without control characters";
  return {};
}

std::string ReadFtdiSettings(const BoardRow* fixed, FtdiSettings* out) {
  out->device = PortSetting("FTDIDevice");
  if (std::string e = ParseFtdiSelector(IsSimDevice(out->device) ? "" : out->device, &out->which); !e.empty())
    return "FTDIDevice=" + out->device + ": " + e;
  if (fixed) {
    out->row = *fixed;
  } else {
    const std::string pinText = PortSetting("FTDIPins");
    if (std::string e = ParseFtdiRow(pinText, &out->row); !e.empty()) return "FTDIPins=" + pinText + ": " + e;
  }
  out->byteRate = FtdiLines::kDefaultByteRate;
  if (std::string t = PortSetting("FTDIByteRate"); !t.empty()) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (errno || end == t.c_str() || *end != '\0' || v < FtdiLines::kMinByteRate || v > FtdiLines::kMaxByteRate)
      return "FTDIByteRate=" + t + ": a number of bytes per second, " + std::to_string(FtdiLines::kMinByteRate) +
             ".." + std::to_string(FtdiLines::kMaxByteRate);
    out->byteRate = static_cast<int>(v);
  }
  return {};
}

std::string ReadGpioSettings(const BoardRow* fixed, GpioSettings* out) {
  out->device = PortSetting("GPIODevice");
  if (out->device.empty()) out->device = GpioLines::kDefaultDevice;
  if (std::string e = CheckGpioDevice(out->device); !e.empty()) return "GPIODevice=" + out->device + ": " + e;
  if (fixed) {
    out->pinText.clear();
    out->row = *fixed;
  } else {
    out->pinText = PortSetting("GPIOPins");
    if (std::string e = ParseGpioRow(out->pinText, &out->row); !e.empty()) return "GPIOPins=" + out->pinText + ": " + e;
  }
  const std::string biasText = PortSetting("GPIOBias");
  out->bias = GpioBias::kPullUp;
  if (std::string e = ParseGpioBias(biasText, &out->bias); !e.empty()) return "GPIOBias=" + biasText + ": " + e;
  return {};
}
