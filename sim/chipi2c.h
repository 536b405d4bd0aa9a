// I2C memory models for the simulated socket: the slave side of the bus
// (conditions, bits, acknowledges on the shared SDA wire) and, on top of it,
// one EEPROM model driven by the chip facts table.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/chipi2cfacts.h"
#include "sim/simchip.h"

class SimChipRegistry;

// The bus side of an I2C slave. A slave samples SDA on the rising edge of
// SCL and changes it only while SCL is low; SDA falling while SCL is high is
// a START, rising a STOP. The byte hooks run when a byte is complete, before
// its acknowledge clock.
class I2CSlaveChip : public SimChip {
 public:
  explicit I2CSlaveChip(const SimChipContext& context);

  bool SharesDataWire() const override { return true; }
  void PowerUp(SimTime now) override;
  void OnLines(const SimLines& in, const SimLines& before, SimTime now) override;
  SimPin DataOut(SimTime now) const override { return sdaLow ? SimPin::kLow : SimPin::kReleased; }

 protected:
  virtual void OnStart(SimTime now) {}  // also a repeated START
  virtual void OnStop(SimTime now) {}
  // The first byte after START; true acknowledges it and joins the transfer.
  virtual bool OnAddressByte(uint8_t byte, SimTime now) = 0;
  // A later byte from the master; true acknowledges it.
  virtual bool OnWriteByte(uint8_t byte, SimTime now) = 0;
  // The next byte to send, most significant bit first.
  virtual uint8_t NextReadByte(SimTime now) = 0;
  // The master's answer to a sent byte; a NACK ends the sending.
  virtual void OnMasterAck(bool ack, SimTime now) {}
  // Called from a byte hook that acknowledges: after the acknowledge the
  // chip sends instead of receiving.
  void SendAfterAck() { sendAfterAck = true; }

 private:
  enum class Phase : uint8_t { kIdle, kReceive, kAckOut, kSend, kMasterAck, kIgnore };

  void ClockRose(bool sda);
  void ClockFell(SimTime now);
  void BeginSendByte(SimTime now);

  Phase phase = Phase::kIdle;
  bool firstByte = false;
  int bits = 0;
  uint8_t shift = 0;
  uint8_t sending = 0;
  int sendBit = 0;
  bool masterAck = false;
  bool sendAfterAck = false;
  bool sdaLow = false;
};

// How one chip is strapped on the board.
struct I2CChipStrapping {
  uint8_t pins = 0;           // address pins A2-A0 (or S2-S0) as a 3-bit value
  bool writeProtect = false;  // WP pin high: data bytes are refused (not acknowledged)
};

class I2CEepromChip : public I2CSlaveChip {
 public:
  I2CEepromChip(const SimChipContext& context, const I2CChipFacts& facts,
                const I2CChipStrapping& strapping = {});

  const I2CChipFacts& Facts() const { return facts; }
  SimMemory& Array() { return array; }
  bool WriteCycleRunning(SimTime now) const { return writeCycle.Busy(now); }

  void PowerUp(SimTime now) override;
  void PowerDown(SimTime now) override;

 protected:
  void OnStart(SimTime now) override;
  void OnStop(SimTime now) override;
  bool OnAddressByte(uint8_t byte, SimTime now) override;
  bool OnWriteByte(uint8_t byte, SimTime now) override;
  uint8_t NextReadByte(SimTime now) override;
  void OnMasterAck(bool ack, SimTime now) override;

 private:
  enum class Mode : uint8_t { kIdle, kWordAddress, kData, kRegister, kConfigCommand, kRefuse, kRead };

  bool AddressMatches(uint8_t byte) const;
  int BankOf(uint8_t byte) const;
  void WordAddressComplete();
  bool Writable(int address) const;
  int NextInPage(int address) const;
  int NextForRead(int address) const;
  void StartWriteCycle(SimTime now);
  // Block-lock parts.
  uint8_t ProtectBits() const;
  void WriteProtectRegister(uint8_t value);
  // Config-register parts.
  int ConfigValue(int index) const;
  void ConfigCommand(uint8_t command);

  const I2CChipFacts& facts;
  I2CChipStrapping strapping;
  SimMemory& array;
  SimMemory* wpr = nullptr;     // block-lock parts: BP0, BP1, WPEN (nonvolatile)
  SimMemory* config = nullptr;  // config parts: security start, count, high-endurance block
  SimBusyTimer writeCycle;

  Mode mode = Mode::kIdle;
  int bank = 0;
  int wordBytesLeft = 0;
  int wordAddress = 0;
  int pointer = 0;               // the address counter
  int pageBase = 0;
  std::vector<int16_t> page;     // loaded page bytes, -1 where nothing was loaded
  bool pageLoaded = false;
  // Block-lock latches (volatile) and a pending nonvolatile register write.
  bool writeEnable = false;
  bool registerWriteEnable = false;
  int pendingWpr = -1;
  // Config parts: bytes queued for sending, a pending settings write.
  std::vector<uint8_t> configReply;
  size_t configReplyAt = 0;
  int configByte1 = 0;
  int pendingConfigIndex = -1;
  int pendingConfigValue = 0;
  int pendingConfigIndex2 = -1;
  int pendingConfigValue2 = 0;
};

// Registers every part of the chip facts table under its part name.
void RegisterI2CChips(SimChipRegistry& registry);
