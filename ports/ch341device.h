// The CH341A (USB 1a86:5512) in its I2C/SPI mode through libusb-1.0: its
// bulk endpoints carry command packets of 32 bytes, each starting with its
// stream's command byte (0xAA I2C, 0xA8 SPI, 0xAB the UIO pins D0..D7).
// Interface 0 is claimed after detaching a kernel driver bound to it and
// given back at close.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ports/usbcalls.h"

class Ch341Device {
 public:
  static constexpr uint16_t kVendor = 0x1a86, kProduct = 0x5512;
  static constexpr int kPacketBytes = 32;
  static constexpr unsigned char kEndpointOut = 0x02, kEndpointIn = 0x82;
  static constexpr unsigned kTimeoutMs = 1000;

  explicit Ch341Device(UsbCalls& usb) : usb(usb) {}
  ~Ch341Device() { Close(); }
  Ch341Device(const Ch341Device&) = delete;
  Ch341Device& operator=(const Ch341Device&) = delete;

  // which: empty for the first CH341A, or "<bus>:<device>" as lsusb
  // shows them. 0, or a negative code with the reason (naming the device)
  // in LastError.
  int Open(const std::string& which);
  void Close();
  bool IsOpen() const { return handle != nullptr; }
  // Whether Open takes the text: empty when it does, else what is wrong.
  static std::string CheckSelector(const std::string& which);
  // Writes the packets and reads `inLength` bytes of answer: 0, or
  // E2ERR_PORTNOTAVAILABLE with the reason, naming the board, in LastError.
  int Transfer(const uint8_t* out, int outLength, uint8_t* in, int inLength);
  const std::string& LastError() const { return error; }
  const std::string& Name() const { return name; }

 private:
  int Fail(int code, const std::string& why);

  UsbCalls& usb;
  libusb_context* ctx = nullptr;
  libusb_device_handle* handle = nullptr;
  bool reattach = false;
  std::string name;
  std::string error;
};
