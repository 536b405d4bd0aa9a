// A recording stand-in for the OS port seam: every call a port class makes is
// logged in the kernel's terms ("TIOCMBIS RTS", "PPWDATA 0x10",
// "outb 0x3FC 0x02"), and the inputs come from a small wiring function of the
// outputs, so a board's hardware test can be shown passing and failing.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ports/portfactory.h"

struct FakeHardware {
  std::vector<std::string> log;
  // Output state.
  int modemOut = 0;     // kLineRts | kLineDtr
  bool breakOn = false;
  uint8_t mcr = 0;      // UART modem control register
  uint8_t data = 0;     // parallel data register
  // Inputs as functions of the outputs.
  std::function<int(const FakeHardware&)> modemIn = [](const FakeHardware&) { return 0; };
  std::function<uint8_t(const FakeHardware&)> msr = [](const FakeHardware&) { return uint8_t{0}; };
  std::function<uint8_t(const FakeHardware&)> status = [](const FakeHardware&) { return uint8_t{0x78}; };
  // Failures to inject: errno for open, and for TIOCMGET.
  int openError = 0;
  int modemGetError = 0;
  int modemSetError = 0;   // for TIOCMBIS / TIOCMBIC
  int claimError = 0;
  int statusError = 0;      // for PPRSTATUS
  int dataWriteError = 0;   // for PPWDATA and PPWCONTROL

  void Log(const std::string& s) { log.push_back(s); }
};

inline std::string Hex(unsigned v, int digits = 2) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

inline std::string LineNames(int bits) {
  std::string s;
  if (bits & kLineRts) s += "RTS";
  if (bits & kLineDtr) s += s.empty() ? "DTR" : "|DTR";
  return s;
}

class FakeSerialLines : public SerialLines {
 public:
  explicit FakeSerialLines(FakeHardware& h) : hw(h) {}
  int Open(const std::string& path) override {
    hw.Log("open " + path);
    if (hw.openError) return -hw.openError;
    open = true;
    return 0;
  }
  void Close() override {
    if (!open) return;
    hw.Log("close");
    open = false;
  }
  int SetLineParameters(int baud, int bits, char parity, int stop) override {
    hw.Log("line " + std::to_string(baud) + " " + std::to_string(bits) + parity + std::to_string(stop));
    return 0;
  }
  int SetModemBits(int bits) override {
    hw.Log("TIOCMBIS " + LineNames(bits));
    if (hw.modemSetError) return -hw.modemSetError;
    hw.modemOut |= bits;
    return 0;
  }
  int ClearModemBits(int bits) override {
    hw.Log("TIOCMBIC " + LineNames(bits));
    if (hw.modemSetError) return -hw.modemSetError;
    hw.modemOut &= ~bits;
    return 0;
  }
  int GetModemBits() override {
    hw.Log("TIOCMGET");
    if (hw.modemGetError) return -hw.modemGetError;
    return hw.modemOut | hw.modemIn(hw);
  }
  int SetBreak(bool on) override {
    hw.Log(on ? "TIOCSBRK" : "TIOCCBRK");
    hw.breakOn = on;
    return 0;
  }

 private:
  FakeHardware& hw;
  bool open = false;
};

class FakeParallelRegisters : public ParallelRegisters {
 public:
  explicit FakeParallelRegisters(FakeHardware& h) : hw(h) {}
  int Open(const std::string& path) override {
    hw.Log("open " + path);
    if (hw.openError) return -hw.openError;
    open = true;
    return 0;
  }
  void Close() override {
    if (!open) return;
    hw.Log("release");
    open = false;
  }
  int WriteData(uint8_t v) override {
    hw.Log("PPWDATA " + Hex(v));
    if (hw.dataWriteError) return -hw.dataWriteError;
    hw.data = v;
    return 0;
  }
  int ReadStatus() override {
    hw.Log("PPRSTATUS");
    if (hw.statusError) return -hw.statusError;
    return hw.status(hw);
  }
  int WriteControl(uint8_t v) override {
    hw.Log("PPWCONTROL " + Hex(v));
    if (hw.dataWriteError) return -hw.dataWriteError;
    return 0;
  }

 private:
  FakeHardware& hw;
  bool open = false;
};

class FakeRawIOPorts : public RawIOPorts {
 public:
  FakeRawIOPorts(FakeHardware& h, int k) : hw(h), kind(k) {}
  int Claim(unsigned b, unsigned length) override {
    hw.Log("ioperm " + Hex(b, 3) + " " + std::to_string(length));
    if (hw.claimError) return -hw.claimError;
    base = b;
    return 0;
  }
  void Release(unsigned b, unsigned) override { hw.Log("ioperm off " + Hex(b, 3)); }
  uint8_t In(unsigned address) override {
    hw.Log("inb " + Hex(address, 3));
    if (kind == 0) return address == base + 6 ? hw.msr(hw) : 0xFF;
    return address == base + 1 ? hw.status(hw) : 0xFF;
  }
  void Out(unsigned address, uint8_t value) override {
    hw.Log("outb " + Hex(address, 3) + " " + Hex(value));
    if (kind == 0 && address == base + 4) hw.mcr = value;
    if (kind == 1 && address == base) hw.data = value;
  }

 private:
  FakeHardware& hw;
  int kind;
  unsigned base = 0;
};

class FakePortFactory : public PortFactory {
 public:
  explicit FakePortFactory(FakeHardware& h) : hw(h) { SetPortFactory(this); }
  ~FakePortFactory() override { SetPortFactory(nullptr); }
  std::unique_ptr<SerialLines> MakeSerialLines(int, const std::string&) override {
    return std::make_unique<FakeSerialLines>(hw);
  }
  std::unique_ptr<ParallelRegisters> MakeParallelRegisters(int, const std::string&) override {
    return std::make_unique<FakeParallelRegisters>(hw);
  }
  std::unique_ptr<RawIOPorts> MakeRawIOPorts(int kind, int, const std::string&) override {
    return std::make_unique<FakeRawIOPorts>(hw, kind);
  }

 private:
  FakeHardware& hw;
};
