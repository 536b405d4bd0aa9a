#include "sim/simbench.h"

#include <cerrno>

#include <strings.h>

#include "sim/simports.h"
#include "base/errors.h"
#include "boards/businterface.h"
#include "base/systemreason.h"
#include "ports/wait.h"
#include "sim/simchipfile.h"
#include "sim/simchipregistry.h"

namespace {

SimBoardKind BoardOfType(int type) {
  switch (type) {
    case kSerixApi:
    case kSerixIO: return SimBoardKind::kSerix;
    case kJdmApi: return SimBoardKind::kJdm;
    case kAvrIspApi:
    case kAvrIspIO: return SimBoardKind::kAvrIsp;
    case kDt006Api:
    case kDt006IO: return SimBoardKind::kDt006;
    case kEasyI2CApi:
    case kEasyI2CIO: return SimBoardKind::kEasyI2C;
    default: return SimBoardKind::kNone;
  }
}

// A board that does not fit the port (a parallel board on a serial port) is
// no board at all.
SimBoardKind FitPort(SimBoardKind kind, int portKind) {
  bool serialBoard = kind == SimBoardKind::kSerix || kind == SimBoardKind::kJdm;
  if (kind == SimBoardKind::kNone || serialBoard == (portKind == kSerialPort)) return kind;
  return SimBoardKind::kNone;
}

std::string PortSetting(int portKind, int number) {
  return std::string(portKind == kSerialPort ? "COM" : "LPT") + std::to_string(number) + "Device";
}

int Refuse(const std::string& text, int* result) {
  SetSystemReasonText(text);
  *result = E2ERR_PORTNOTAVAILABLE;
  return *result;
}

std::string KnownChips() {
  std::string list;
  for (const std::string& n : SimChipRegistry::Instance().Names()) list += (list.empty() ? "" : ", ") + n;
  return list;
}

}  // namespace

void SimBench::SetClock(const SimClock* clock) {
  clockOverride = clock;
  if (clock)
    Wait::SetDeadlineClock([clock] { return clock->Now(); });
  else
    Wait::SetDeadlineClock(nullptr);
}

// Never destroyed: a port object left open at exit still reaches its board.
SimBench& SimBench::Instance() {
  static SimBench* bench = new SimBench;
  return *bench;
}

SimBoard* SimBench::Find(int portKind, int number) const {
  auto it = boards.find({portKind, number});
  if (it == boards.end()) return nullptr;
  return it->second.lock().get();
}

int SimBench::OpenTrace(const std::string& path) {
  if (path.empty()) {
    trace.Close();
    return 0;
  }
  if (trace.IsOpen() && trace.Path() == path) return 0;
  return trace.Open(path);
}

std::shared_ptr<SimBoard> SimBench::Attach(int portKind, int number, const std::string& devicePath,
                                           int* result) {
  int ignored = 0;
  if (result == nullptr) result = &ignored;
  *result = 0;
  auto key = std::make_pair(portKind, number);
  if (auto it = boards.find(key); it != boards.end())
    if (auto board = it->second.lock()) return board;

  // The board: named after "sim:", else the one the selected interface drives.
  SimSettings* settings = GetSimSettings();
  SimBoardKind kind;
  std::string word = devicePath.size() > 4 ? devicePath.substr(4) : std::string();
  if (!word.empty()) {
    int type = NameToInterfaceType(word.c_str());
    if (strcasecmp(word.c_str(), "none") == 0) {
      kind = SimBoardKind::kNone;
    } else if (type == kInterfaceTerminator) {
      Refuse(PortSetting(portKind, number) + "=" + devicePath + ": no simulated board of that name", result);
      return nullptr;
    } else {
      kind = BoardOfType(type);
    }
  } else {
    // A serial port carries the JDM board when that is the interface chosen,
    // else the Serix board.
    const SimBoardKind chosen = BoardOfType(settings ? settings->SelectedInterfaceType() : kInterfaceTerminator);
    kind = portKind == kSerialPort ? (chosen == SimBoardKind::kJdm ? chosen : SimBoardKind::kSerix) : chosen;
  }
  kind = FitPort(kind, portKind);

  std::unique_ptr<SimChipFile> file;
  SimTraceFile* t = nullptr;
  auto socket = MakeSocket(Clock(), SimBoardSharesDataWire(kind), &file, &t, result);
  if (!socket) return nullptr;
  std::shared_ptr<SimBoard> board;
  if (portKind == kSerialPort)
    board = std::make_shared<SimSerialBoard>(kind, std::move(socket), Clock());
  else
    board = std::make_shared<SimParallelBoard>(kind, std::move(socket));
  board->Keep(std::move(file), t);
  boards[key] = board;
  return board;
}

std::unique_ptr<SimSocket> SimBench::MakeSocket(const SimClock& clock, bool boardSharesDataWire,
                                                std::unique_ptr<SimChipFile>* fileOut, SimTraceFile** traceOut,
                                                int* result) {
  int ignored = 0;
  if (result == nullptr) result = &ignored;
  *result = 0;
  SimSettings* settings = GetSimSettings();
  std::string part = settings ? settings->SimChip() : std::string();
  std::string chipPath = settings ? settings->SimChipFile() : std::string();
  std::string tracePath = settings ? settings->SimTraceFile() : std::string();

  std::unique_ptr<SimChip> chip;
  std::unique_ptr<SimChipFile> file;
  if (!part.empty()) {
    chip = SimChipRegistry::Instance().Make(part, clock, chipPath);
    if (!chip) {
      Refuse("SimChip=" + part + ": no chip model of that name (known: " + KnownChips() + ")", result);
      return nullptr;
    }
    file = std::make_unique<SimChipFile>(chipPath);
    int r = file->Load();
    if (r < 0) {
      Refuse("SimChipFile=" + chipPath + ": " + file->LastError(), result);
      return nullptr;
    }
    r = file->CheckWritable();
    if (r < 0) {
      SetSystemReason("SimChipFile=" + chipPath, r);
      *result = E2ERR_PORTNOTAVAILABLE;
      return nullptr;
    }
    chip->LoadFrom(*file);
  }
  int r = OpenTrace(tracePath);
  if (r < 0) {
    if (r == -EINVAL || r == -EISDIR)
      SetSystemReasonText("SimTraceFile=" + tracePath + ": not a regular file");
    else
      SetSystemReason("SimTraceFile=" + tracePath, r);
    *result = E2ERR_PORTNOTAVAILABLE;
    return nullptr;
  }

  SimTraceFile* t = trace.IsOpen() ? &trace : nullptr;
  auto socket = std::make_unique<SimSocket>(std::move(chip), clock, file.get(), t, boardSharesDataWire);
  *fileOut = std::move(file);
  *traceOut = t;
  return socket;
}
