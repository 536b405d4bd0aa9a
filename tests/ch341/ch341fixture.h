// The CH341A under test: the real libusb code over a fake libusb, which
// hands the bulk transfers to the simulated CH341A's streams on the chip
// models and can refuse, detach, vanish or be another product. Runs of the
// program on the shared harness, the models at their datasheet times on
// the modelled clock of the simulated bus devices.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "base/errors.h"
#include "boards/ch341interface.h"
#include "ports/portfactory.h"
#include "ports/usbcalls.h"
#include "sim/simch341.h"
#include "sim/simnativebus.h"
#include "tests/harness/busadapter.h"
#include "tests/harness/simrun.h"

namespace ch341 {

class FakeUsb : public UsbCalls {
 public:
  int Init(libusb_context** c) override { return sim.Init(c); }
  void Exit(libusb_context* c) override { sim.Exit(c); }
  ssize_t GetDeviceList(libusb_context* c, libusb_device*** list) override { return sim.GetDeviceList(c, list); }
  void FreeDeviceList(libusb_device** list, int unref) override { sim.FreeDeviceList(list, unref); }
  int GetDeviceDescriptor(libusb_device* dev, libusb_device_descriptor* d) override {
    const int r = sim.GetDeviceDescriptor(dev, d);
    if (product) d->idProduct = product;
    return r;
  }
  uint8_t GetBusNumber(libusb_device* dev) override { return sim.GetBusNumber(dev); }
  uint8_t GetDeviceAddress(libusb_device* dev) override { return sim.GetDeviceAddress(dev); }
  int Open(libusb_device* dev, libusb_device_handle** h) override {
    if (openError) return openError;
    return sim.Open(dev, h);
  }
  void Close(libusb_device_handle* h) override {
    calls.push_back("close");
    sim.Close(h);
  }
  int KernelDriverActive(libusb_device_handle*, int iface) override { return driverBound && iface == 0 ? 1 : 0; }
  int DetachKernelDriver(libusb_device_handle*, int iface) override {
    calls.push_back("detach " + std::to_string(iface));
    driverBound = false;
    return 0;
  }
  int AttachKernelDriver(libusb_device_handle*, int iface) override {
    calls.push_back("attach " + std::to_string(iface));
    return 0;
  }
  int ClaimInterface(libusb_device_handle* h, int iface) override {
    calls.push_back("claim " + std::to_string(iface));
    return sim.ClaimInterface(h, iface);
  }
  int ReleaseInterface(libusb_device_handle* h, int iface) override {
    calls.push_back("release " + std::to_string(iface));
    return sim.ReleaseInterface(h, iface);
  }
  int BulkTransfer(libusb_device_handle* h, unsigned char ep, unsigned char* data, int length, int* done,
                   unsigned int timeout) override {
    if (goneAfter >= 0 && ++bulks > goneAfter) return LIBUSB_ERROR_NO_DEVICE;
    if (!(ep & LIBUSB_ENDPOINT_IN)) {
      ++writes;
      writePackets.emplace_back();
      for (int at = 0; at < length; at += 32) {
        packetStarts.push_back(data[at]);
        writePackets.back().push_back(data[at]);
        if (data[at] == 0xAA) MarkDataNaks(data + at + 1, std::min(31, length - at - 1));
      }
      longestWrite = std::max(longestWrite, length);
      return sim.BulkTransfer(h, ep, data, length, done, timeout);
    }
    const int r = sim.BulkTransfer(h, ep, data, length, done, timeout);
    // The acknowledges the fake refuses, as a chip that takes no more data would.
    for (int i = 0; r == 0 && i < *done && !naks.empty(); ++i) {
      if (naks.front()) data[i] |= 0x80;
      naks.pop_front();
    }
    return r;
  }
  void Sleep(long us) override { sim.Sleep(us); }

  // Which answers of the I2C stream are acknowledges of written data bytes:
  // with nakSecondDataByte, the second of each message is refused.
  void MarkDataNaks(const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i) {
      const uint8_t c = p[i];
      if (c == 0x00) return;
      if (c == 0x74) nextIsAddress = true;
      if (c == 0x75 && lastIn) {
        readEnds.push_back(lastIn);
        lastIn = 0;
      }
      if (c == 0x80 && i + 1 < n) {
        const uint8_t b = p[++i];
        if (nextIsAddress) {
          writing = !(b & 1);
          dataBytes = 0;
          nextIsAddress = false;
          naks.push_back(false);
        } else {
          naks.push_back(nakSecondDataByte && writing && ++dataBytes == 2);
        }
      } else if ((c & 0xC0) == 0x80) {
        i += c & 0x3F;
      } else if ((c & 0xC0) == 0xC0) {
        lastIn = c;
        for (int k = 0; k < std::max(1, c & 0x3F); ++k) naks.push_back(false);
      }
    }
  }

  UsbCalls& sim = SimCh341Usb();
  bool nakSecondDataByte = false;
  std::deque<bool> naks;
  bool nextIsAddress = false, writing = false;
  uint8_t lastIn = 0;
  std::vector<uint8_t> readEnds;   // the last read command before each STOP after a read
  int dataBytes = 0;
  int openError = 0;
  uint16_t product = 0;     // another product id in the descriptor
  bool driverBound = false;
  int goneAfter = -1;       // bulk transfers before the device goes
  int bulks = 0;
  int writes = 0;
  int longestWrite = 0;
  std::vector<uint8_t> packetStarts;
  std::vector<std::vector<uint8_t>> writePackets;   // each write's packets, by their command bytes
  std::vector<std::string> calls;
};

class FakeFactory : public PortFactory {
 public:
  explicit FakeFactory(FakeUsb& u) : usb(u) {}
  UsbCalls& Ch341Usb(const std::string& text) override { return IsSimDevice(text) ? PortFactory::Ch341Usb(text) : usb; }
  FakeUsb& usb;
};

struct Ch341Setup : harness::Setup {
  Ch341Setup() {
    device.clear();
    interfaceType = kCh341a;
  }
  std::string which;   // CH341Device
  int speed = 3;       // FAST: 400 kHz
};

class Ch341Run : public harness::Run {
 public:
  Ch341Run(const std::string& folder, const Ch341Setup& s)
      : harness::Run(folder, s, [&s](e2App& app) {
          harness::BusSpeedsWithShortResets(app, s.speed);
          app.SetValue("CH341Device", s.which.c_str());
        }) {}
  int Reopen() const { return harness::ReopenBoard(*app, kCh341a); }
};

class Ch341Folder : public harness::Folder {
 protected:
  Ch341Folder() : harness::Folder("ch341") {}
  void SetUp() override {
    harness::Folder::SetUp();
    SetPortFactory(&factory);
    harness::DatasheetBusyTimes();
  }
  void TearDown() override { SetPortFactory(nullptr); }

  FakeUsb usb;
  FakeFactory factory{usb};
};

}  // namespace ch341
