#include "boards/nativebusinterface.h"

#include "base/systemreason.h"
#include "ports/portfactory.h"

namespace {
constexpr size_t kMaxDeviceText = 255;
}

std::string NativeBusInterface::CheckDevice(const char* key, const std::string& value, const char* example) {
  if (IsSimDevice(value)) return {};
  if (value.size() > kMaxDeviceText || value.rfind("/dev/", 0) != 0 || value.find("/..") != std::string::npos)
    return std::string(key) + "=" + value + ": a device under /dev, such as " + example;
  return {};
}

int NativeBusInterface::NoLines() const {
  SetSystemReasonText(std::string("this interface is ") + what + ": it has no lines for this chip's protocol");
  return E2ERR_NOTSUPPORTED;
}
