#include "boards/transportsettings.h"

#include <cerrno>
#include <cstdlib>

#include "boards/ftdiinterface.h"
#include "boards/gpiointerface.h"
#include "ports/portfactory.h"

namespace {
constexpr size_t kMaxGpioDeviceText = 255;
}  // namespace

std::string ReadFtdiSettings(const ModemBoardRow* cable, FtdiSettings* out) {
  out->device = PortSetting("FTDIDevice");
  if (std::string e = ParseFtdiSelector(IsSimDevice(out->device) ? "" : out->device, &out->which); !e.empty())
    return "FTDIDevice=" + out->device + ": " + e;
  const std::string pinText = cable ? std::string() : PortSetting("FTDIPins");
  out->pins = cable ? CablePinMap(*cable) : DefaultFtdiPinMap();
  if (!pinText.empty())
    if (std::string e = ParsePinMap(pinText, true, 7, &out->pins); !e.empty()) return "FTDIPins=" + pinText + ": " + e;
  out->byteRate = FtdiInterface::kDefaultByteRate;
  if (std::string t = PortSetting("FTDIByteRate"); !t.empty()) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (errno || end == t.c_str() || *end != '\0' || v < FtdiInterface::kMinByteRate ||
        v > FtdiInterface::kMaxByteRate)
      return "FTDIByteRate=" + t + ": a number of bytes per second, " + std::to_string(FtdiInterface::kMinByteRate) +
             ".." + std::to_string(FtdiInterface::kMaxByteRate);
    out->byteRate = static_cast<int>(v);
  }
  return {};
}

std::string ReadGpioSettings(GpioSettings* out) {
  out->device = PortSetting("GPIODevice");
  if (out->device.empty()) out->device = GpioInterface::kDefaultDevice;
  if (!IsSimDevice(out->device) && (out->device.size() > kMaxGpioDeviceText || out->device.rfind("/dev/", 0) != 0))
    return "GPIODevice=" + out->device + ": a GPIO chip under /dev, such as /dev/gpiochip0";
  out->pinText = PortSetting("GPIOPins");
  const std::string& pinText = out->pinText;
  out->pins = PinMap{};
  if (std::string e = ParsePinMap(pinText.empty() ? GpioInterface::kDefaultPins : pinText, false,
                                  GpioInterface::kMaxLine, &out->pins);
      !e.empty())
    return "GPIOPins=" + pinText + ": " + e;
  const PinMap& map = out->pins;
  if (map.pin[PinMap::kDataOut] == map.pin[PinMap::kDataIn] &&
      map.inverted[PinMap::kDataOut] != map.inverted[PinMap::kDataIn])
    return "GPIOPins=" + pinText + ": data-out and data-in on one line need the same polarity";
  const std::string biasText = PortSetting("GPIOBias");
  out->bias = GpioBias::kPullUp;
  if (std::string e = ParseGpioBias(biasText, &out->bias); !e.empty()) return "GPIOBias=" + biasText + ": " + e;
  return {};
}
