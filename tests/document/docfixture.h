// Recording stand-ins for a bus engine, a driver and a file format, and a
// fixture that builds an application (headless, temporary settings file)
// and a document on twenty recording engines.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "bus/busio.h"
#include "devices/device.h"
#include "devices/drivers.h"
#include "document/e2appwininfo.h"
#include "files/filebuf.h"
#include "tests/harness/simrun.h"
#include "ui/headless/headlessgui.h"

using Clock = std::chrono::steady_clock;

// One shared, ordered record of what the fakes were asked to do.
struct CallLog {
  std::vector<std::string> calls;
  std::vector<Clock::time_point> times;
  void Add(const std::string& c) {
    calls.push_back(c);
    times.push_back(Clock::now());
  }
  void Clear() {
    calls.clear();
    times.clear();
  }
  // Milliseconds between the first entries named a and b.
  double MsBetween(const std::string& a, const std::string& b) const {
    int ia = Find(a), ib = Find(b);
    if (ia < 0 || ib < 0) return -1;
    return std::chrono::duration<double, std::milli>(times[ib] - times[ia]).count();
  }
  int Find(const std::string& c) const {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == c) return static_cast<int>(i);
    return -1;
  }
};

// A bus engine that records its calls and serves reads from two chip arrays.
class RecordingBus : public BusIO {
 public:
  explicit RecordingBus(CallLog* log) : log(log), chipProg(kImageBufferSize, 0xFF), chipData(kImageBufferSize, 0xFF) {}

  Result OpenBus(int port) override {
    log->Add("open");
    return openResult < 0 ? Result(CodeOf(openResult), openReason) : Result();
  }
  int CloseBus() override {
    log->Add("close");
    return 0;
  }
  int ResetBus() override {
    log->Add("reset");
    return 0;
  }
  int ReadBlock(int selector, uint8_t* buffer, int length) override {
    log->Add("read" + std::to_string(selector) + ":" + std::to_string(length));
    const std::vector<uint8_t>& src = selector == 0 ? chipProg : chipData;
    if (length > 0) memcpy(buffer, src.data(), static_cast<size_t>(length));
    return blockAnswer ? blockAnswer : length;
  }
  int WriteBlock(int selector, const uint8_t*, int length) override {
    log->Add("write" + std::to_string(selector) + ":" + std::to_string(length));
    return blockAnswer ? blockAnswer : length;
  }
  int EraseChip(int type) override {
    log->Add("erase" + std::to_string(type));
    return eraseResult;
  }
  int ReadCalibrationByte(int index) override {
    log->Add("cal" + std::to_string(index));
    return 0x5C;
  }

  CallLog* log;
  int openResult = 0;
  std::string openReason;
  int blockAnswer = 0;  // 0: the requested length
  int eraseResult = 1;
  std::vector<uint8_t> chipProg;
  std::vector<uint8_t> chipData;
};

// A driver whose answers the test sets; each operation is recorded.
class FakeDevice : public Device {
 public:
  FakeDevice(e2AppWinInfo* doc, BusIO* bus, CallLog* log, int blockSize = 1)
      : Device(doc, bus, blockSize), log(log) {}

  int Read(int probe, int type) override {
    log->Add("drv.read " + std::to_string(probe) + " " + std::to_string(type));
    if (onRead) onRead();
    return readResult;
  }
  int Write(int probe, int type) override {
    log->Add("drv.write " + std::to_string(probe) + " " + std::to_string(type));
    if (onWrite) onWrite();
    return writeResult;
  }
  int Verify(int type) override {
    log->Add("drv.verify " + std::to_string(type));
    return verifyResult;
  }
  int Erase(int probe, int type) override {
    log->Add("drv.erase");
    return eraseResult;
  }
  int BankRollOverDetect(int force) override {
    log->Add("drv.rollover " + std::to_string(force));
    return rollOver;
  }
  int SecurityRead(uint32_t& bits) override {
    log->Add("drv.lockread");
    bits = chipLock;
    return bitResult;
  }
  int SecurityWrite(uint32_t bits) override {
    log->Add("drv.lockwrite " + std::to_string(bits));
    chipLock = bits;
    return bitResult;
  }
  int HighEnduranceRead(uint32_t& block) override {
    log->Add("drv.heread");
    block = chipConfig ^ configReadFlip;
    return bitResult;
  }
  int HighEnduranceWrite(uint32_t block) override {
    log->Add("drv.hewrite " + std::to_string(block));
    chipConfig = block;
    return bitResult;
  }

  CallLog* log;
  std::function<void()> onRead;
  std::function<void()> onWrite;
  int readResult = 1;
  int writeResult = 1;
  int verifyResult = 1;
  int eraseResult = 0;
  int rollOver = 2;
  int bitResult = 0;
  uint32_t chipLock = 0;
  uint32_t chipConfig = 0;
  uint32_t configReadFlip = 0;  // a read-back that differs from the write
};

// A format that records its calls, can scribble on the image before
// answering, injects an image on Load and keeps the image it was asked to Save.
class FakeFormat : public FileBuf {
 public:
  FakeFormat(int type, e2AppWinInfo* doc, CallLog* log) : FileBuf(type, doc), log(log) {}

  Counted Load(int loadType, long relocation) override {
    log->Add("load" + std::to_string(fileType));
    uint8_t* b = document->GetBufPtr();
    if (scribble) {
      memset(b, 0x00, kImageBufferSize);
      document->SetLockBits(0x1234);
      document->SetBlockCount(7);
      document->SetSplit(3);
      document->SetNote("scribbled");
    }
    if (!inject.empty()) memcpy(b, inject.data(), inject.size());
    return loadResult < 0 ? Counted{CodeOf(loadResult)} : Counted{{}, loadResult};
  }
  Counted Save(int saveType, long relocation) override {
    log->Add("save" + std::to_string(fileType));
    saved.assign(document->GetBufPtr(), document->GetBufPtr() + kImageBufferSize);
    return saveResult < 0 ? Counted{CodeOf(saveResult)} : Counted{{}, saveResult};
  }

  CallLog* log;
  int loadResult = 1;
  int saveResult = 1;
  bool scribble = false;
  std::vector<uint8_t> inject;
  std::vector<uint8_t> saved;
};

// The application's services with recording engines in every slot.
class RecordingServices : public DocumentServices {
 public:
  RecordingServices(e2App& app, BusIO* const* engines) : app(app), engines(engines) {}
  BusIO* const* Engines() const override { return engines; }
  Result OpenSession(BusIO* bus) override { return app.OpenSession(bus); }
  Result CloseSession() override { return app.CloseSession(); }
  void PumpEvents() override { app.PumpEvents(); }
  int32_t StartDeviceType() override { return app.StartDeviceType(); }
  int StartFileType() override { return app.StartFileType(); }
  bool ClearBeforeRead() override { return app.ClearBeforeRead(); }
  bool ClearBeforeLoad() override { return app.ClearBeforeLoad(); }
  void RecordLastFile(const std::string& name, int memType) override { app.RecordLastFile(name, memType); }

 private:
  e2App& app;
  BusIO* const* engines;
};

class DocFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.empty()) << "no temporary folder";
    settingsFile = dir + "/korvane.ini";
    WriteSettings();
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(settingsFile);
    app->SetPowerUpDelay(1);  // sessions need not wait for a real supply
    for (int i = 0; i < kBusCount; ++i) {
      buses[i] = std::make_unique<RecordingBus>(&log);
      buses[i]->SetContext(&app->Context());
      busArray[i] = buses[i].get();
    }
    services = std::make_unique<RecordingServices>(*app, busArray.data());
    doc = std::make_unique<e2AppWinInfo>(nullptr, services.get());
  }

  void TearDown() override {
    doc.reset();
    services.reset();
    app.reset();
  }

  // Settings present before the application starts (none by default).
  virtual void WriteSettings() {}

  // Index of an engine in the bus array, -1 when it is not one of ours.
  int BusIndexOf(BusIO* bus) const {
    for (int i = 0; i < kBusCount; ++i)
      if (busArray[i] == bus) return i;
    return -1;
  }

  // A recording driver in place of a placeholder, on the slot's engine.
  FakeDevice* InstallFake(int driverIndex, int blockSize = 1) {
    auto fake = std::make_unique<FakeDevice>(doc.get(), busArray[DriverBusIndex(driverIndex)], &log, blockSize);
    FakeDevice* raw = fake.get();
    doc->InstallDriver(driverIndex, std::move(fake));
    return raw;
  }

  // Recording formats in all five slots.
  std::array<FakeFormat*, kFormatCount> InstallFormats() {
    std::array<FakeFormat*, kFormatCount> out{};
    for (int f = 0; f < kFormatCount; ++f) {
      auto fake = std::make_unique<FakeFormat>(f, doc.get(), &log);
      out[f] = fake.get();
      doc->InstallFormat(f, std::move(fake));
    }
    return out;
  }

  std::vector<uint8_t> Image() const { return {doc->GetBufPtr(), doc->GetBufPtr() + kImageBufferSize}; }

  harness::TempDir temp{"doc"};
  const std::string dir = temp.path;
  std::string settingsFile;
  CallLog log;
  HeadlessGui gui;
  std::array<std::unique_ptr<RecordingBus>, kBusCount> buses;
  std::array<BusIO*, kBusCount> busArray{};
  std::unique_ptr<e2App> app;
  std::unique_ptr<RecordingServices> services;
  std::unique_ptr<e2AppWinInfo> doc;
};
