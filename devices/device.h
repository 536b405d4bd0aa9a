// The base of every family driver: the document and bus engine it works
// with, its block size, and the virtual operations in slot order with their
// default behaviour. A driver owns neither hardware nor image; the callers
// open the bus before and close it after each operation.
#pragma once

#include <cstdint>

#include "base/failurereason.h"

class BusIO;
class MemoryImage;

// A driver keeps why its last operation failed (FailureReason).
class Device : public FailureReason {
 public:
  Device(MemoryImage* doc, BusIO* bus, int defaultBlockSize);
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Both ignore a null pointer.
  void SetDocument(MemoryImage* doc);
  void SetBus(BusIO* b);
  BusIO* GetBus() const { return bus; }
  MemoryImage* GetDocument() const { return document; }

  // The document's geometry; the setters ignore n < 0 (blocks) and n <= 0 (split).
  int GetBlockCount() const;
  void SetBlockCount(int n);
  int GetSplit() const;
  void SetSplit(int n);
  uint8_t* GetBufPtr() const;
  // Capacity of the image buffer (0 without a document).
  int GetBufSize() const;

  int GetBlockSize() const { return blockSize; }
  void SetBlockSize(int n) {
    if (n > 0) blockSize = n;
  }
  int GetDefaultBlockSize() const { return defaultBlockSize; }
  // Blocks x block size, 0 for the auto-size marker.
  int GetSize() const;
  // Address-space size of the document's type, -1 when not catalogued.
  int GetAddrSize() const;
  // The write page of the document's type, fallback when it has none.
  int GetPageBytes(int fallback) const;

  // Slot 0.
  virtual ~Device();
  // Slot 1: > 0 chip present, 0 absent, < 0 error.
  virtual int Probe(int probe);
  // Slots 2-4: every driver defines them.
  virtual int Read(int probe, int type) = 0;
  virtual int Write(int probe, int type) = 0;
  virtual int Verify(int type) = 0;
  // Slot 5: the engine's chip erase.
  virtual int Erase(int probe, int type);
  // Slot 6: 0 undetermined, 1 wraps within a bank, 2 runs on, 4 not applicable.
  virtual int BankRollOverDetect(int force);
  // Slots 7-12: 0 success, < 0 error.
  virtual int SecurityRead(uint32_t& bits);
  virtual int SecurityWrite(uint32_t bits);
  virtual int FusesRead(uint32_t& bits);
  virtual int FusesWrite(uint32_t bits);
  virtual int HighEnduranceRead(uint32_t& block);
  virtual int HighEnduranceWrite(uint32_t block);
  // Slot 13: the calibration byte (>= 0) or an error.
  virtual int ReadCalibration(int addr);
  // Slot 14.
  virtual void DefaultBlockSize();
  // Slots 15-20: program and data memory transfers for the micro drivers.
  virtual int ReadProg();
  virtual int ReadData();
  virtual int WriteProg();
  virtual int WriteData();
  // 0 equal, non-zero different or failed; scratch holds GetSize() bytes.
  virtual int VerifyProg(uint8_t* scratch);
  virtual int VerifyData(uint8_t* scratch);

 protected:

  // A block transfer's result: the count when whole, the engine's error (or
  // 0 for nothing at all), -26 when it stopped short (the user aborted).
  static int TransferResult(int r, int n);

  MemoryImage* document;
  BusIO* bus;
  int blockSize;
  int defaultBlockSize;
};
