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

// ---------------------------------------------------------------------------

void Ch341Packets::Begin(uint8_t stream) {
  if (!used.empty()) used.back() = static_cast<int>(bytes.size() % kPacketBytes ? bytes.size() % kPacketBytes : kPacketBytes);
  if (bytes.size() % kPacketBytes) bytes.resize((bytes.size() / kPacketBytes + 1) * kPacketBytes, 0x00);
  bytes.push_back(stream);
  answers.push_back(0);
  used.push_back(0);
  streams.push_back(stream);
}

bool Ch341Packets::Fits(int n, int endBytes) const {
  const int open = static_cast<int>(bytes.size() % kPacketBytes);
  return open != 0 && open + n + endBytes <= kPacketBytes;
}

void Ch341Packets::Add(std::initializer_list<uint8_t> b, int answerBytes) {
  bytes.insert(bytes.end(), b);
  answers.back() += answerBytes;
}

void Ch341Packets::Clear() {
  bytes.clear();
  answers.clear();
  used.clear();
  streams.clear();
}

int Ch341Packets::Used(int i) const {
  const int count = static_cast<int>(answers.size());
  return i + 1 == count ? static_cast<int>(bytes.size()) - i * kPacketBytes : used[static_cast<size_t>(i)];
}

int Ch341Device::Send(const Ch341Packets& p, std::vector<uint8_t>* in) {
  const int count = static_cast<int>(p.answers.size());
  for (int first = 0, last = 0; first < count; first = last) {
    // Up to kPacketsPerTransfer packets; a short SPI packet is the last of its transfer.
    last = first + 1;
    while (last < count && last - first < kPacketsPerTransfer &&
           !(p.streams[static_cast<size_t>(last - 1)] == kSpiStream && p.Used(last - 1) < kPacketBytes))
      ++last;
    const size_t from = static_cast<size_t>(first) * kPacketBytes;
    const size_t to = static_cast<size_t>(last - 1) * kPacketBytes + static_cast<size_t>(p.Used(last - 1));
    int expect = 0;
    for (int i = first; i < last; ++i) expect += p.answers[static_cast<size_t>(i)];
    std::vector<uint8_t> got(static_cast<size_t>(expect));
    if (int r = Transfer(p.bytes.data() + from, static_cast<int>(to - from), got.data(), expect)) return r;
    if (in) in->insert(in->end(), got.begin(), got.end());
  }
  return 0;
}

void Ch341Queue::Put(uint8_t stream, std::initializer_list<uint8_t> bytes, int answerBytes) {
  const int n = static_cast<int>(bytes.size());
  const uint8_t open = packets.OpenStream();
  if (open != stream || !packets.Fits(n, Ch341Device::EndBytes(stream))) {
    if (open && Ch341Device::EndBytes(open)) packets.Add({Ch341Device::EndMark(open)});
    packets.Begin(stream);
  }
  packets.Add(bytes, answerBytes);
  queuedAnswers += answerBytes;
}

int Ch341Queue::Flush(std::vector<uint8_t>* answers) {
  if (packets.Empty()) return 0;
  const uint8_t open = packets.OpenStream();
  if (Ch341Device::EndBytes(open)) packets.Add({Ch341Device::EndMark(open)});
  const size_t before = answers->size();
  const int r = device ? device->Send(packets, answers) : E2ERR_BOARDNOTFOUND;
  answers->resize(before + static_cast<size_t>(queuedAnswers), 0xFF);
  Drop();
  return r;
}
