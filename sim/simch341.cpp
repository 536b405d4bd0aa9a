#include "sim/simch341.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "base/systemreason.h"
#include "boards/businterface.h"
#include "sim/simnativebus.h"
#include "sim/simports.h"
#include "sim/simsocket.h"

namespace {

constexpr int kPacket = 32;
constexpr uint8_t kBus = 1, kAddress = 7;
constexpr int kI2CHz[4] = {20000, 100000, 400000, 750000};

// Stand-ins for libusb's opaque objects: only their addresses are used.
libusb_context* const kContext = reinterpret_cast<libusb_context*>(0x1000);
libusb_device* const kDevice = reinterpret_cast<libusb_device*>(0x2000);
libusb_device_handle* const kHandle = reinterpret_cast<libusb_device_handle*>(0x3000);

class SimCh341 : public UsbCalls {
 public:
  int Init(libusb_context** ctx) override {
    *ctx = kContext;
    return 0;
  }
  void Exit(libusb_context*) override {}
  ssize_t GetDeviceList(libusb_context*, libusb_device*** list) override {
    *list = new libusb_device*[2]{kDevice, nullptr};
    return 1;
  }
  void FreeDeviceList(libusb_device** list, int) override { delete[] list; }
  int GetDeviceDescriptor(libusb_device*, libusb_device_descriptor* d) override {
    *d = {};
    d->bLength = sizeof *d;
    d->idVendor = 0x1a86;
    d->idProduct = 0x5512;
    return 0;
  }
  uint8_t GetBusNumber(libusb_device*) override { return kBus; }
  uint8_t GetDeviceAddress(libusb_device*) override { return kAddress; }
  int Open(libusb_device*, libusb_device_handle** h) override {
    std::string why;
    if (bus.Open(false, "SimCH341TransferUs", kSimCh341DefaultTransferUs, &why) != 0) {
      // The board shows this reason over libusb's code.
      if (!why.empty()) SetSystemReasonText(why);
      return LIBUSB_ERROR_IO;
    }
    i2c.SetHz(kI2CHz[1]);
    SimSettings* settings = GetSimSettings();
    adapter93xx = settings && settings->SelectedInterfaceType() == kCh341a93xx;
    uio = 0x3F;
    dir = 0;
    i2cMode = false;
    answers.clear();
    Wires();
    *h = kHandle;
    return 0;
  }
  void Close(libusb_device_handle*) override { bus.Close(); }
  void Sleep(long us) override {
    SimBusSocket::Pass(int64_t{us} * 1000);
    count.hostSleepNs += int64_t{us} * 1000;
  }
  int KernelDriverActive(libusb_device_handle*, int) override { return 0; }
  int DetachKernelDriver(libusb_device_handle*, int) override { return 0; }
  int AttachKernelDriver(libusb_device_handle*, int) override { return 0; }
  int ClaimInterface(libusb_device_handle*, int) override { return 0; }
  int ReleaseInterface(libusb_device_handle*, int) override { return 0; }

  int BulkTransfer(libusb_device_handle*, unsigned char endpoint, unsigned char* data, int length, int* transferred,
                   unsigned int) override {
    *transferred = 0;
    if (!bus.IsOpen()) return LIBUSB_ERROR_NO_DEVICE;
    const SimTime before = SimBusSocket::Now();
    bus.Transfer();
    count.transferNs += SimBusSocket::Now() - before;
    if (endpoint & LIBUSB_ENDPOINT_IN) {
      ++count.bulkIn;
      if (answers.empty()) return LIBUSB_ERROR_TIMEOUT;
      int n = 0;
      for (; n < length && !answers.empty(); ++n) {
        data[n] = answers.front();
        answers.pop_front();
      }
      *transferred = n;
      return 0;
    }
    ++count.bulkOut;
    for (int at = 0; at < length; at += kPacket) Packet(data + at, std::min(kPacket, length - at));
    *transferred = length;
    return 0;
  }

  SimCh341Counters count;

 private:
  void Packet(const uint8_t* p, int n) {
    if (n < 1) return;
    const SimTime before = SimBusSocket::Now();
    if (p[0] == 0xAA) {
      ++count.i2cPackets;
      I2CStream(p + 1, n - 1);
      count.i2cNs += SimBusSocket::Now() - before;
    }
    if (p[0] == 0xA8) {
      ++count.spiPackets;
      count.spiBytes += n - 1;
      SpiStream(p + 1, n - 1);
      count.spiNs += SimBusSocket::Now() - before;
    }
    if (p[0] == 0xAB) {
      ++count.uioPackets;
      UioStream(p + 1, n - 1);
      count.uioWaitNs += SimBusSocket::Now() - before;
    }
  }

  void I2CStream(const uint8_t* p, int n) {
    if (!i2cMode) {
      i2cMode = true;
      i2c.Idle();
    }
    for (int i = 0; i < n; ++i) {
      const uint8_t c = p[i];
      if (c == 0x00) return;   // end of the packet's commands
      if (c == 0x74) {
        i2c.Start();
      } else if (c == 0x75) {
        i2c.Stop();
      } else if ((c & 0xF8) == 0x60) {
        i2c.SetHz(kI2CHz[c & 3]);
      } else if ((c & 0xF0) == 0x40) {
        SimBusSocket::Pass(int64_t{c & 0x0F} * 1000);
      } else if ((c & 0xF0) == 0x50) {
        SimBusSocket::Pass(int64_t{c & 0x0F} * 1000000);
      } else if ((c & 0xC0) == 0x80) {
        // OUT with a count: that many bytes; alone: one byte and its acknowledge.
        const int count = c & 0x3F;
        bool ack = false;
        if (count == 0) {
          if (i + 1 >= n) return;
          i2c.Write(p[++i], &ack);
          answers.push_back(ack ? 0x00 : 0x80);
        } else {
          for (int k = 0; k < count && i + 1 < n; ++k) i2c.Write(p[++i], &ack);
        }
      } else if ((c & 0xC0) == 0xC0) {
        // IN with a count: that many bytes acknowledged; alone: one byte, not acknowledged.
        const int count = c & 0x3F;
        uint8_t b = 0;
        if (count == 0) {
          i2c.Read(false, &b);
          answers.push_back(b);
        }
        for (int k = 0; k < count; ++k) {
          i2c.Read(true, &b);
          answers.push_back(b);
        }
      }
    }
  }

  void SpiStream(const uint8_t* p, int n) {
    LeaveI2C();
    const int64_t halfNs = 1'000'000'000LL / kSimCh341SpiHz / 2;
    for (int i = 0; i < n; ++i) {
      // Bits go out least significant first, MISO comes in the same way.
      uint8_t in = 0;
      for (int b = 0; b < 8; ++b) {
        const bool mosi = (p[i] >> b) & 1;
        uio = static_cast<uint8_t>((uio & ~0x28) | (mosi ? 0x20 : 0));
        Wires();
        SimBusSocket::Pass(halfNs);
        uio |= 0x08;
        Wires();
        if (bus.DataIn()) in |= static_cast<uint8_t>(1 << b);
        SimBusSocket::Pass(halfNs);
      }
      uio &= ~0x08;
      Wires();
      answers.push_back(in);
    }
  }

  void UioStream(const uint8_t* p, int n) {
    LeaveI2C();
    for (int i = 0; i < n; ++i) {
      const uint8_t c = p[i];
      if (c == 0x20) return;
      if ((c & 0xC0) == 0x80) {
        ++count.uioSteps;
        uio = c & 0x3F;
        Wires();
      } else if ((c & 0xC0) == 0x40) {
        dir = c & 0x3F;
        Wires();
      } else if ((c & 0xC0) == 0xC0) {
        SimBusSocket::Pass(int64_t{c & 0x3F} * 1000);
      } else if (c == 0x00) {
        ++count.uioSamples;
        answers.push_back(static_cast<uint8_t>((Driven() & 0x3F) | (bus.DataIn() ? 0x80 : 0)));
      }
    }
  }

  void LeaveI2C() {
    if (!i2cMode) return;
    i2cMode = false;
    Wires();
  }

  // D0..D5 as driven: an input pin floats high.
  uint8_t Driven() const { return static_cast<uint8_t>((uio & dir) | (~dir & 0x3F)); }

  void Wires() {
    if (i2cMode) return;
    const uint8_t d = Driven();
    // D0 is CS# or RESET on the board's sockets, the 93xx chip's CS on the adapter.
    const bool held = adapter93xx ? (d & 0x01) != 0 : !(d & 0x01);
    bus.Drive(SimSocket::kPowerBit | (held ? SimSocket::kResetBit : 0u) | (held ? 0u : SimSocket::kResetPinBit) |
              ((d & 0x08) ? SimSocket::kClockBit : 0u) | ((d & 0x20) ? SimSocket::kDataBit : 0u));
  }

  SimBusSocket bus;
  SimI2CMaster i2c{bus, SimSocket::kPowerBit | SimSocket::kResetPinBit};
  uint8_t uio = 0x3F, dir = 0;
  bool i2cMode = false;
  bool adapter93xx = false;
  std::deque<uint8_t> answers;
};

}  // namespace

namespace {
SimCh341& Sim() {
  static SimCh341* sim = new SimCh341;
  return *sim;
}
}  // namespace

UsbCalls& SimCh341Usb() { return Sim(); }
SimCh341Counters SimCh341Count() { return Sim().count; }
