#include "sim/simports.h"

#include <cerrno>

#include "sim/simbench.h"

namespace {

constexpr int kSerialKind = 0;
constexpr int kParallelKind = 1;

class SimSerialLines : public SerialLines {
 public:
  explicit SimSerialLines(int n) : number(n) {}
  int Open(const std::string& path) override {
    int result = 0;
    auto b = SimBench::Instance().Attach(kSerialKind, number, path, &result);
    board = std::dynamic_pointer_cast<SimSerialBoard>(b);
    return board ? 0 : (result < 0 ? result : -ENODEV);
  }
  void Close() override { board.reset(); }
  int SetLineParameters(int, int, char, int) override { return board ? 0 : -EBADF; }
  int SetModemBits(int bits) override { return board ? (board->SetModemBits(bits), 0) : -EBADF; }
  int ClearModemBits(int bits) override { return board ? (board->ClearModemBits(bits), 0) : -EBADF; }
  int GetModemBits() override { return board ? board->ModemBits() : -EBADF; }
  int SetBreak(bool on) override { return board ? (board->SetBreak(on), 0) : -EBADF; }

 private:
  int number;
  std::shared_ptr<SimSerialBoard> board;
};

class SimParallelRegisters : public ParallelRegisters {
 public:
  explicit SimParallelRegisters(int n) : number(n) {}
  int Open(const std::string& path) override {
    int result = 0;
    auto b = SimBench::Instance().Attach(kParallelKind, number, path, &result);
    board = std::dynamic_pointer_cast<SimParallelBoard>(b);
    return board ? 0 : (result < 0 ? result : -ENODEV);
  }
  void Close() override { board.reset(); }
  int WriteData(uint8_t v) override { return board ? (board->WriteData(v), 0) : -EBADF; }
  int ReadStatus() override { return board ? board->ReadStatus() : -EBADF; }
  int WriteControl(uint8_t v) override { return board ? (board->WriteControl(v), 0) : -EBADF; }

 private:
  int number;
  std::shared_ptr<SimParallelBoard> board;
};

// Register offsets: UART modem control and status; parallel data, status, control.
constexpr unsigned kModemControl = 4, kModemStatus = 6;
constexpr unsigned kData = 0, kStatus = 1, kControl = 2;

class SimRawIOPorts : public RawIOPorts {
 public:
  SimRawIOPorts(int k, int n, std::string p) : kind(k), number(n), path(std::move(p)) {}
  int Claim(unsigned b, unsigned length) override {
    int result = 0;
    board = SimBench::Instance().Attach(kind, number, path, &result);
    if (!board) return result < 0 ? result : -ENODEV;
    base = b;
    (void)length;
    return 0;
  }
  void Release(unsigned, unsigned) override { board.reset(); }
  uint8_t In(unsigned address) override {
    if (!board) return 0xFF;
    unsigned offset = address - base;
    if (auto* s = dynamic_cast<SimSerialBoard*>(board.get())) {
      if (offset == kModemStatus) return s->ModemStatus();
      if (offset == kModemControl) return s->ModemControl();
      return 0xFF;
    }
    auto* p = static_cast<SimParallelBoard*>(board.get());
    if (offset == kData) return p->Data();
    if (offset == kStatus) return p->ReadStatus();
    if (offset == kControl) return p->Control();
    return 0xFF;
  }
  void Out(unsigned address, uint8_t value) override {
    if (!board) return;
    unsigned offset = address - base;
    if (auto* s = dynamic_cast<SimSerialBoard*>(board.get())) {
      if (offset == kModemControl) s->WriteModemControl(value);
      return;
    }
    auto* p = static_cast<SimParallelBoard*>(board.get());
    if (offset == kData) p->WriteData(value);
    if (offset == kControl) p->WriteControl(value);
  }

 private:
  int kind, number;
  std::string path;
  unsigned base = 0;
  std::shared_ptr<SimBoard> board;
};

}  // namespace

std::unique_ptr<SerialLines> MakeSimSerialLines(int comNumber) {
  return std::make_unique<SimSerialLines>(comNumber);
}

std::unique_ptr<ParallelRegisters> MakeSimParallelRegisters(int lptNumber) {
  return std::make_unique<SimParallelRegisters>(lptNumber);
}

std::unique_ptr<RawIOPorts> MakeSimRawIOPorts(int portKind, int number, const std::string& devicePath) {
  return std::make_unique<SimRawIOPorts>(portKind, number, devicePath);
}
