// The CH341A (USB 1a86:5512) in its I2C/SPI mode through libusb-1.0: its
// bulk endpoints carry command packets of 32 bytes, each starting with its
// stream's command byte (0xAA I2C, 0xA8 SPI, 0xAB the UIO pins D0..D7).
// Interface 0 is claimed after detaching a kernel driver bound to it and
// given back at close.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ports/usbcalls.h"

// Command packets of the streams in the order they go out: each 32 bytes,
// starting with its stream's command byte. An SPI packet has no end mark:
// every byte in it is clocked, so one that is not full ends its USB transfer.
class Ch341Packets {
 public:
  static constexpr int kPacketBytes = 32;
  void Begin(uint8_t stream);
  // Room for n more command bytes and the end mark in the open packet.
  bool Fits(int n, int endBytes) const;
  void Add(std::initializer_list<uint8_t> b, int answerBytes = 0);
  bool Empty() const { return answers.empty(); }
  // The stream of the open packet, 0 when there is none.
  uint8_t OpenStream() const { return streams.empty() ? 0 : streams.back(); }
  void Clear();

 private:
  friend class Ch341Device;
  int Used(int packet) const;
  std::vector<uint8_t> bytes;   // packet i from i * 32, padded to the next
  std::vector<int> answers;     // per packet
  std::vector<int> used;        // per packet, its own bytes
  std::vector<uint8_t> streams; // per packet
};

class Ch341Device {
 public:
  static constexpr uint16_t kVendor = 0x1a86, kProduct = 0x5512;
  static constexpr int kPacketBytes = Ch341Packets::kPacketBytes;
  // Stream command bytes, and the byte that ends a packet's commands (none in SPI).
  static constexpr uint8_t kI2CStream = 0xAA, kSpiStream = 0xA8, kUioStream = 0xAB;
  static constexpr uint8_t kI2CEnd = 0x00, kUioEnd = 0x20;
  static int EndBytes(uint8_t stream) { return stream == kSpiStream ? 0 : 1; }
  static uint8_t EndMark(uint8_t stream) { return stream == kUioStream ? kUioEnd : kI2CEnd; }
  // Packets in one USB transfer at most.
  static constexpr int kPacketsPerTransfer = 32;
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
  // Sends the packets in transfers of up to kPacketsPerTransfer, appending
  // their answers to *answers (when given): 0 or Transfer's code.
  int Send(const Ch341Packets& p, std::vector<uint8_t>* answers);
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

// What the streams sharing one CH341A have queued, in the order their steps
// came: a step of another stream, or one the open packet has no room for
// (with its end mark), starts a packet. Chip-select changes on the UIO pins
// so travel in the same transfer as the SPI bytes after them.
class Ch341Queue {
 public:
  void Attach(Ch341Device* d) {
    device = d;
    Drop();
  }
  // Command bytes of a stream after what is queued, bringing back answerBytes.
  void Put(uint8_t stream, std::initializer_list<uint8_t> bytes, int answerBytes = 0);
  bool Empty() const { return packets.Empty(); }
  int64_t QueuedAnswers() const { return queuedAnswers; }
  // Sends what is queued, the open packet ended: 0 or the device's code.
  // *answers gets one byte for each answer queued (0xFF for those a
  // failure lost).
  int Flush(std::vector<uint8_t>* answers);
  void Drop() {
    packets.Clear();
    queuedAnswers = 0;
  }

 private:
  Ch341Device* device = nullptr;
  Ch341Packets packets;
  int64_t queuedAnswers = 0;
};
