#include "ports/ch341device.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/errors.h"

namespace {
constexpr int kInterface = 0;

std::string Id(uint16_t vendor, uint16_t product) {
  char text[16];
  snprintf(text, sizeof text, "%04x:%04x", vendor, product);
  return text;
}

// "<bus>:<device>", both 1..255: true with them, false when the text is not that.
bool ParseBusDevice(const std::string& text, int* bus, int* device) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
  for (const std::string* s : {&a, &b})
    if (s->empty() || s->size() > 3 || s->find_first_not_of("0123456789") != std::string::npos) return false;
  *bus = std::atoi(a.c_str());
  *device = std::atoi(b.c_str());
  return *bus >= 1 && *bus <= 255 && *device >= 1 && *device <= 255;
}
}  // namespace

std::string Ch341Device::CheckSelector(const std::string& which) {
  int bus = 0, device = 0;
  if (which.empty() || ParseBusDevice(which, &bus, &device)) return {};
  return "empty for the first CH341A, or <bus>:<device> as lsusb shows";
}

int Ch341Device::Fail(int code, const std::string& why) {
  error = why;
  return code;
}

int Ch341Device::Open(const std::string& which) {
  Close();
  error.clear();
  int wantBus = 0, wantDevice = 0;
  if (std::string e = CheckSelector(which); !e.empty()) return Fail(E2ERR_BADPARAM, "CH341Device=" + which + ": " + e);
  if (!which.empty()) ParseBusDevice(which, &wantBus, &wantDevice);
  if (int r = usb.Init(&ctx); r < 0) {
    ctx = nullptr;
    return Fail(E2ERR_PORTNOTAVAILABLE, "libusb: " + UsbErrorText(r));
  }
  libusb_device** list = nullptr;
  const ssize_t count = usb.GetDeviceList(ctx, &list);
  if (count < 0) {
    usb.Exit(ctx);
    ctx = nullptr;
    return Fail(E2ERR_PORTNOTAVAILABLE, "libusb: " + UsbErrorText(static_cast<int>(count)));
  }
  libusb_device* found = nullptr;
  std::string other;
  for (ssize_t i = 0; i < count && !found; ++i) {
    libusb_device_descriptor d{};
    if (usb.GetDeviceDescriptor(list[i], &d) != 0) continue;
    const int bus = usb.GetBusNumber(list[i]), dev = usb.GetDeviceAddress(list[i]);
    const bool isCh341 = d.idVendor == kVendor && d.idProduct == kProduct;
    if (wantBus) {
      if (bus != wantBus || dev != wantDevice) continue;
      if (!isCh341) other = Id(d.idVendor, d.idProduct);
      else found = list[i];
    } else if (isCh341) {
      found = list[i];
    }
    if (found) name = "CH341A " + Id(kVendor, kProduct) + " on bus " + std::to_string(bus) + " device " + std::to_string(dev);
  }
  int result = 0;
  if (!found) {
    if (!other.empty())
      result = Fail(E2ERR_PORTNOTAVAILABLE, "CH341Device=" + which + ": that device is " + other +
                                                ", not a CH341A (" + Id(kVendor, kProduct) + ")");
    else if (wantBus)
      result = Fail(E2ERR_PORTNOTAVAILABLE, "CH341Device=" + which + ": no USB device there");
    else
      result = Fail(E2ERR_PORTNOTAVAILABLE, "no CH341A (" + Id(kVendor, kProduct) + ") is plugged in");
  } else if (int r = usb.Open(found, &handle); r != 0) {
    handle = nullptr;
    result = Fail(E2ERR_PORTNOTAVAILABLE, name + ": " + UsbErrorText(r));
  }
  usb.FreeDeviceList(list, 1);
  if (result) {
    usb.Exit(ctx);
    ctx = nullptr;
    return result;
  }
  // Some kernels bind their serial driver to this product: it goes while we hold the chip.
  if (usb.KernelDriverActive(handle, kInterface) == 1) {
    if (int r = usb.DetachKernelDriver(handle, kInterface); r != 0) {
      Close();
      return Fail(E2ERR_PORTNOTAVAILABLE, name + ": cannot detach the kernel's driver: " + UsbErrorText(r));
    }
    reattach = true;
  }
  if (int r = usb.ClaimInterface(handle, kInterface); r != 0) {
    const std::string why = name + ": cannot claim interface 0: " + UsbErrorText(r);
    Close();
    return Fail(E2ERR_PORTNOTAVAILABLE, why);
  }
  return 0;
}

void Ch341Device::Close() {
  if (handle) {
    usb.ReleaseInterface(handle, kInterface);
    if (reattach) usb.AttachKernelDriver(handle, kInterface);
    usb.Close(handle);
  }
  handle = nullptr;
  reattach = false;
  if (ctx) usb.Exit(ctx);
  ctx = nullptr;
}

int Ch341Device::Transfer(const uint8_t* out, int outLength, uint8_t* in, int inLength) {
  if (!handle) return Fail(E2ERR_BOARDNOTFOUND, "CH341A: not open");
  int done = 0;
  if (outLength > 0) {
    const int r = usb.BulkTransfer(handle, kEndpointOut, const_cast<uint8_t*>(out), outLength, &done, kTimeoutMs);
    if (r != 0 || done != outLength)
      return Fail(E2ERR_PORTNOTAVAILABLE, name + ": " + (r ? UsbErrorText(r) : "short write"));
  }
  int got = 0;
  while (got < inLength) {
    int n = 0;
    const int r = usb.BulkTransfer(handle, kEndpointIn, in + got, inLength - got, &n, kTimeoutMs);
    if (r != 0) return Fail(E2ERR_PORTNOTAVAILABLE, name + ": " + UsbErrorText(r));
    if (n <= 0) return Fail(E2ERR_PORTNOTAVAILABLE, name + ": no answer");
    got += n;
  }
  return 0;
}
