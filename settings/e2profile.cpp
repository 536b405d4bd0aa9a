#include "settings/e2profile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "files/fileformat.h"
#include "image/memoryimage.h"
#include "base/errors.h"
#include "settings/settingspath.h"
#include "boards/businterface.h"

namespace {

constexpr int32_t kDefaultDeviceType = 0x10000;  // "24XX Auto"
constexpr int kSpeedNormal = 2;
constexpr int kSpeedCount = 5;

bool EqualsIgnoreCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (ca != cb) return false;
  }
  return *a == *b;
}

// How a stored number is written: decimal, hexadecimal (an optional "0x"),
// or either ("0x" hexadecimal, a leading 0 octal, decimal otherwise).
enum class Radix { kDecimal, kHex, kAuto };

}  // namespace

// Every stored number, with its default and the values the program may use.
// Readers and writers both go by this table: a stored value outside it is
// never used, and a value outside it is never written.
struct E2Profile::NumberSetting {
  const char* key;
  long long def;
  long long min;
  long long max;
  Radix radix;
  const char* format;  // how the setter writes it
  const char* unit;    // for the message, may be empty
};

namespace {

using NumberSetting = E2Profile::NumberSetting;
constexpr long long kMaxDelayMs = 60000;  // a minute: far above any chip's wait, never a hang

constexpr Radix kDec = Radix::kDecimal;
constexpr Radix kAny = Radix::kAuto;
// clang-format off
//                                      key                     default min  max          radix        written     unit
constexpr NumberSetting kBogoMips{            "BogoMipsX1000",        0,    0, INT_MAX,     kDec,        "%lld",     ""};
constexpr NumberSetting kPortNumber{          "PortNumber",           -1,   1, 4,           kDec,        "%lld",     ""};
constexpr NumberSetting kI2CBusPageWrite{     "I2CBusPageWrite",      16,   1, 4096,        kDec,        "%lld",     "bytes"};
constexpr NumberSetting kBigSPIPageWrite{     "BigSPIPageWrite",      16,   1, 4096,        kDec,        "%lld",     "bytes"};
constexpr NumberSetting kI2CBaseAddress{      "I2CBaseAddress",       0xA0, 0, 0xFF,        Radix::kHex, "0x%02llX", ""};
constexpr NumberSetting kSPIResetPulse{       "SPIResetPulse",        100,  1, kMaxDelayMs, kDec,        "%lld",     "ms"};
constexpr NumberSetting kSPIDelayAfterReset{  "SPIDelayAfterReset",   50,   1, kMaxDelayMs, kDec,        "%lld",     "ms"};
constexpr NumberSetting kAT89DelayAfterReset{ "AT89DelayAfterReset",  50,   1, kMaxDelayMs, kDec,        "%lld",     "ms"};
constexpr NumberSetting kAVRDelayAfterReset{  "AVRDelayAfterReset",   50,   1, kMaxDelayMs, kDec,        "%lld",     "ms"};
constexpr NumberSetting kATMegaPageWriteDelay{"ATMegaPageWriteDelay", 50,   1, kMaxDelayMs, kDec,        "%lld",     "ms"};
constexpr NumberSetting kPowerUpDelay{        "PowerUpDelay",         200,  1, kMaxDelayMs, kDec,        "%lld",     "ms"};
constexpr NumberSetting kAVRByteWriteDelay{   "AVRByteWriteDelay",    20,   1, kMaxDelayMs, kDec,        "%lld",     "ms"};
constexpr NumberSetting kAVREraseDelay{       "AVREraseDelay",        50,   1, kMaxDelayMs, kDec,        "%lld",     "ms"};
constexpr NumberSetting kMDAWriteDelay{       "MDAWriteDelay",        30,   0, kMaxDelayMs, kDec,        "%lld",     "ms"};
constexpr NumberSetting kNVMWriteDelay{       "NVMWriteDelay",        30,   0, kMaxDelayMs, kDec,        "%lld",     "ms"};
constexpr NumberSetting kJDMCmd2CmdDelay{     "JDM-CmdToCmdDelay",    4000, 0, 1000000,     kDec,        "%lld",     "µs"};
constexpr NumberSetting kSerialNumberVal{     "SerialNumberVal",      0,    0, UINT32_MAX,  kAny,        "0x%04llX", ""};
constexpr NumberSetting kSerialNumberAddr{    "SerialNumberAddr",     0,    0, INT_MAX,     kAny,        "0x%02llX", ""};
constexpr NumberSetting kSerialNumberSize{    "SerialNumberSize",     1,    1, 4,           kDec,        "%lld",     "bytes"};
constexpr NumberSetting kOscCalibrationAddr{  "OscCalibrationAddr",   0,    0, INT_MAX,     kAny,        "0x%02llX", ""};
constexpr NumberSetting kOscCalibrationSize{  "OscCalibrationSize",   1,    1, 4,           kDec,        "%lld",     "bytes"};
// clang-format on

constexpr const NumberSetting* kNumberSettings[] = {
    &kBogoMips,           &kPortNumber,          &kI2CBusPageWrite,     &kBigSPIPageWrite,
    &kI2CBaseAddress,     &kSPIResetPulse,       &kSPIDelayAfterReset,  &kAT89DelayAfterReset,
    &kAVRDelayAfterReset, &kATMegaPageWriteDelay, &kPowerUpDelay,       &kAVRByteWriteDelay,
    &kAVREraseDelay,      &kMDAWriteDelay,       &kNVMWriteDelay,       &kJDMCmd2CmdDelay,
    &kSerialNumberVal,    &kSerialNumberAddr,    &kSerialNumberSize,    &kOscCalibrationAddr,
    &kOscCalibrationSize,
};

// I/O port base addresses: 16-bit x86 port numbers.
constexpr long long kMaxIoPort = 0xFFFF;

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The whole text (blanks around it aside) as one number; false for anything
// else. Values beyond 2^40 stop the scan: they are out of every range.
bool ParseWhole(const std::string& text, Radix radix, long long& value) {
  size_t i = 0, end = text.size();
  while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = radix == Radix::kDecimal ? 10 : 16;
  const bool prefixed = end - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
  if (prefixed && radix != Radix::kDecimal) {
    i += 2;
  } else if (radix == Radix::kAuto) {
    base = end - i > 1 && text[i] == '0' ? 8 : 10;
  }
  if (i >= end) return false;
  constexpr long long kBeyond = 1LL << 40;
  long long v = 0;
  for (; i < end; ++i) {
    const int d = DigitValue(text[i]);
    if (d >= base) return false;
    if (v < kBeyond) v = v * base + d;
  }
  value = negative ? -v : v;
  return true;
}

std::string RangeText(const NumberSetting& s) {
  char text[96];
  if (s.radix == Radix::kHex)
    std::snprintf(text, sizeof text, "a hexadecimal number from 0x%02llX to 0x%02llX", s.min, s.max);
  else if (std::strncmp(s.format, "0x", 2) == 0)
    std::snprintf(text, sizeof text, "a whole number from 0x%02llX to 0x%02llX", s.min, s.max);
  else
    std::snprintf(text, sizeof text, "a whole number from %lld to %lld%s%s", s.min, s.max, *s.unit ? " " : "",
                  s.unit);
  return text;
}

const char* const kSpeedWords[] = {"VERYSLOW", "SLOW", "NORMAL", "FAST", "TURBO"};
const char* const kSpeedKeys[] = {"I2CBusSpeed", "SPIBusSpeed", "MicroWireBusSpeed",
                                  "PICBusSpeed", "SDEBusSpeed", "IMBusSpeed"};

const char* const kPolarityKeys[] = {"ClockPolarity", "ResetPolarity", "DInPolarity",
                                     "DOutPolarity"};

// Program-cycle option keys in bit order.
const char* const kOptionKeys[] = {
    "ReloadOption",       "ReadFlashOption", "ReadEEpromOption",  "ByteSwapOption",
    "SetIDkeyOption",     "ReadOscCalibration", "EraseOption",    "WriteFlashOption",
    "WriteEEpromOption",  "WriteSecurityOption",
};

const char* LoadTypeSuffix(int loadType) {
  if (loadType == 1) return "?PROG";
  if (loadType == 2) return "?DATA";
  return "?ALL";
}

// Path part of a recent-file value. The suffix follows the last '?', so a
// path that holds a '?' of its own survives.
std::string RecentPath(const std::string& value, int& loadType) {
  size_t q = value.find_last_of('?');
  loadType = 7;
  if (q == std::string::npos) return value;
  const char* kind = value.c_str() + q + 1;
  if (EqualsIgnoreCase(kind, "DATA"))
    loadType = 2;
  else if (EqualsIgnoreCase(kind, "PROG"))
    loadType = 1;
  return value.substr(0, q);
}

std::string DeviceKey(const char* kind, int n) { return kind + std::to_string(n) + "Device"; }

}  // namespace

E2Profile::E2Profile(const std::string& fileName) : Profile(fileName) {}

// ---- number and text helpers

bool E2Profile::ReadNumber(const NumberSetting& s, long long& value, std::string* why) {
  value = s.def;
  const char* v = GetValue(s.key);
  if (v == nullptr) return true;
  long long n = 0;
  if (ParseWhole(v, s.radix, n) && n >= s.min && n <= s.max) {
    value = n;
    return true;
  }
  if (why) *why = std::string(s.key) + "=" + StripValue(v) + " is not " + RangeText(s);
  return false;
}

long long E2Profile::GetNumber(const NumberSetting& s) {
  long long value = 0;
  ReadNumber(s, value, nullptr);
  return value;
}

Result E2Profile::SetNumber(const NumberSetting& s, long long value) {
  if (value < s.min || value > s.max)
    return Result(E2ERR_BADPARAM, std::string(s.key) + "=" + std::to_string(value) + " is not " + RangeText(s));
  char buf[64];
  std::snprintf(buf, sizeof buf, s.format, value);
  return SetValue(s.key, buf);
}

void E2Profile::KeepNumber(const NumberSetting& s) {
  long long value = 0;
  // A stored value the program may not use is the user's to mend: never
  // replaced by the default behind their back.
  if (ReadNumber(s, value, nullptr)) SetNumber(s, value);
}

std::string E2Profile::GetText(const char* key, const std::string& def) {
  const char* v = GetValue(key);
  return v ? std::string(v) : def;
}

bool E2Profile::ReadSpeed(const char* key, int& speed, std::string* why) {
  speed = kSpeedNormal;
  const char* v = GetValue(key);
  if (v == nullptr) return true;
  for (int i = 0; i < kSpeedCount; ++i)
    if (EqualsIgnoreCase(v, kSpeedWords[i])) {
      speed = i;
      return true;
    }
  if (why)
    *why = std::string(key) + "=" + StripValue(v) + " is not a bus speed (VERYSLOW, SLOW, NORMAL, FAST or TURBO)";
  return false;
}

int E2Profile::GetSpeed(const char* key) {
  int speed = kSpeedNormal;
  ReadSpeed(key, speed, nullptr);
  return speed;
}

void E2Profile::KeepSpeed(const char* key) {
  int speed = kSpeedNormal;
  if (ReadSpeed(key, speed, nullptr)) SetSpeed(key, speed);
}

Result E2Profile::SetSpeed(const char* key, int speed) {
  if (speed < 0 || speed >= kSpeedCount)
    return Result(E2ERR_BADPARAM, std::string(key) + ": " + std::to_string(speed) + " is no bus speed");
  return SetValue(key, kSpeedWords[speed]);
}

bool E2Profile::GetOnUnlessNo(const char* key) {
  const char* v = GetValue(key);
  return !(v && EqualsIgnoreCase(v, "NO"));
}

bool E2Profile::GetOffUnlessYes(const char* key) {
  const char* v = GetValue(key);
  return v && EqualsIgnoreCase(v, "YES");
}

Result E2Profile::SetFlags(const char* const* keys, int count, int bits, const char* on, const char* off) {
  // Every key is stored; the first failure is the answer.
  Result result;
  for (int bit = 0; bit < count; ++bit) {
    Result stored = SetValue(keys[bit], (bits & (1 << bit)) ? on : off);
    if (result.Ok()) result = std::move(stored);
  }
  return result;
}

Result E2Profile::SetYesNo(const char* key, bool on) {
  return SetValue(key, on ? "YES" : "NO");
}

// ---- numbers and texts

int E2Profile::GetBogoMips() { return static_cast<int>(GetNumber(kBogoMips)); }
Result E2Profile::SetBogoMips(int value) { return SetNumber(kBogoMips, value); }

int32_t E2Profile::GetDeviceType() {
  const char* v = GetValue("DeviceType");
  return v ? GetTypeFromName(v) : kDefaultDeviceType;
}

Result E2Profile::SetDeviceType(int32_t type) {
  // A name that reads back as this type, also where two families share it.
  const std::string name = GetTypeUniqueName(type);
  if (name.empty()) return Result(E2ERR_BADPARAM, "DeviceType: no device has the type " + std::to_string(type));
  return SetValue("DeviceType", StripValue(name.c_str()).c_str());
}

int E2Profile::GetInterfaceType() {
  const char* v = GetValue("InterfaceType");
  return v ? NameToInterfaceType(StripValue(v).c_str()) : NameToInterfaceType(nullptr);
}

Result E2Profile::SetInterfaceType(int type) {
  const char* word = InterfaceTypeToName(type);
  if (word == nullptr) return Result(E2ERR_BADPARAM, "InterfaceType: no interface has the type " + std::to_string(type));
  return SetValue("InterfaceType", word);
}

int E2Profile::GetPortNumber() { return static_cast<int>(GetNumber(kPortNumber)); }
Result E2Profile::SetPortNumber(int port) { return SetNumber(kPortNumber, port); }

std::string E2Profile::GetLastScript() { return GetText("LastScript", ""); }
Result E2Profile::SetLastScript(const std::string& path) { return SetValue("LastScript", path.c_str()); }

std::string E2Profile::GetRecentFile(const char* key, int& loadType) {
  loadType = 7;
  const char* v = GetValue(key);
  if (v == nullptr) return std::string();
  return RecentPath(v, loadType);
}

std::string E2Profile::GetLastFile(int& loadType) { return GetRecentFile("LastFile", loadType); }
std::string E2Profile::GetPreviousFile(int& loadType) {
  return GetRecentFile("PreviousFile", loadType);
}

Result E2Profile::SetLastFile(const std::string& path, int loadType) {
  if (path.empty()) return Result(E2ERR_BADPARAM, "LastFile: no file name");
  std::string value = path + LoadTypeSuffix(loadType);
  // Refused before anything moves: a cut path would name another file.
  if (path.find_first_of("\r\n") != std::string::npos ||
      std::strlen("LastFile=") + value.size() > static_cast<size_t>(kMaxLineChars))
    return SetValue("LastFile", value.c_str());
  if (const char* current = GetValue("LastFile")) {
    std::string old(current);
    int oldType;
    if (!EqualsIgnoreCase(RecentPath(old, oldType).c_str(), path.c_str()))
      SetValue("PreviousFile", old.c_str());
  }
  return SetValue("LastFile", value.c_str());
}

namespace {
std::string OlderRecentKey(int index) { return "RecentFile" + std::to_string(index + 1); }
}  // namespace

std::string E2Profile::GetRecentFileAt(int index, int& loadType) {
  loadType = 7;
  if (index == 0) return GetLastFile(loadType);
  if (index == 1) return GetPreviousFile(loadType);
  if (index < 0 || index >= kRecentFileCount) return {};
  return GetRecentFile(OlderRecentKey(index).c_str(), loadType);
}

Result E2Profile::RecordRecentFile(const std::string& path, int loadType) {
  std::vector<std::string> before;
  for (int i = 0; i < kRecentFileCount; ++i) {
    const char* v = GetValue(i == 0 ? "LastFile" : i == 1 ? "PreviousFile" : OlderRecentKey(i).c_str());
    if (v && *v) before.emplace_back(v);
  }
  ChangeSet changes(*this);
  Result result = SetLastFile(path, loadType);
  if (result.Failed()) return result;
  int type;
  const std::string last = GetLastFile(type), previous = GetPreviousFile(type);
  int index = 2;
  for (const std::string& value : before) {
    const std::string p = RecentPath(value, type);
    if (index >= kRecentFileCount) break;
    if (EqualsIgnoreCase(p.c_str(), last.c_str()) || EqualsIgnoreCase(p.c_str(), previous.c_str())) continue;
    SetValue(OlderRecentKey(index++).c_str(), value.c_str());
  }
  for (; index < kRecentFileCount; ++index)
    if (const char* v = GetValue(OlderRecentKey(index).c_str()); v && *v) SetValue(OlderRecentKey(index).c_str(), "");
  return result;
}

int E2Profile::GetI2CBusPageWrite() { return static_cast<int>(GetNumber(kI2CBusPageWrite)); }
Result E2Profile::SetI2CBusPageWrite(int bytes) { return SetNumber(kI2CBusPageWrite, bytes); }
int E2Profile::GetBigSPIPageWrite() { return static_cast<int>(GetNumber(kBigSPIPageWrite)); }
Result E2Profile::SetBigSPIPageWrite(int bytes) { return SetNumber(kBigSPIPageWrite, bytes); }
int E2Profile::GetI2CBaseAddress() { return static_cast<int>(GetNumber(kI2CBaseAddress)); }
Result E2Profile::SetI2CBaseAddress(int address) { return SetNumber(kI2CBaseAddress, address); }

int E2Profile::GetSPIResetPulse() { return static_cast<int>(GetNumber(kSPIResetPulse)); }
Result E2Profile::SetSPIResetPulse(int ms) { return SetNumber(kSPIResetPulse, ms); }
int E2Profile::GetSPIDelayAfterReset() { return static_cast<int>(GetNumber(kSPIDelayAfterReset)); }
Result E2Profile::SetSPIDelayAfterReset(int ms) { return SetNumber(kSPIDelayAfterReset, ms); }
int E2Profile::GetAT89DelayAfterReset() { return static_cast<int>(GetNumber(kAT89DelayAfterReset)); }
Result E2Profile::SetAT89DelayAfterReset(int ms) { return SetNumber(kAT89DelayAfterReset, ms); }
int E2Profile::GetAVRDelayAfterReset() { return static_cast<int>(GetNumber(kAVRDelayAfterReset)); }
Result E2Profile::SetAVRDelayAfterReset(int ms) { return SetNumber(kAVRDelayAfterReset, ms); }
int E2Profile::GetATMegaPageWriteDelay() { return static_cast<int>(GetNumber(kATMegaPageWriteDelay)); }
Result E2Profile::SetATMegaPageWriteDelay(int ms) { return SetNumber(kATMegaPageWriteDelay, ms); }
int E2Profile::GetPowerUpDelay() { return static_cast<int>(GetNumber(kPowerUpDelay)); }
Result E2Profile::SetPowerUpDelay(int ms) { return SetNumber(kPowerUpDelay, ms); }
int E2Profile::GetAVRByteWriteDelay() { return static_cast<int>(GetNumber(kAVRByteWriteDelay)); }
Result E2Profile::SetAVRByteWriteDelay(int ms) { return SetNumber(kAVRByteWriteDelay, ms); }
int E2Profile::GetAVREraseDelay() { return static_cast<int>(GetNumber(kAVREraseDelay)); }
Result E2Profile::SetAVREraseDelay(int ms) { return SetNumber(kAVREraseDelay, ms); }
int E2Profile::GetMDAWriteDelay() { return static_cast<int>(GetNumber(kMDAWriteDelay)); }
Result E2Profile::SetMDAWriteDelay(int delay) { return SetNumber(kMDAWriteDelay, delay); }
int E2Profile::GetNVMWriteDelay() { return static_cast<int>(GetNumber(kNVMWriteDelay)); }
Result E2Profile::SetNVMWriteDelay(int delay) { return SetNumber(kNVMWriteDelay, delay); }
int E2Profile::GetJDMCmd2CmdDelay() { return static_cast<int>(GetNumber(kJDMCmd2CmdDelay)); }
Result E2Profile::SetJDMCmd2CmdDelay(int us) { return SetNumber(kJDMCmd2CmdDelay, us); }

// ---- serial number and calibration byte

uint32_t E2Profile::GetSerialNumberVal() { return static_cast<uint32_t>(GetNumber(kSerialNumberVal)); }

Result E2Profile::SetSerialNumberVal(uint32_t value) {
  if (value == 0) return Result(E2ERR_BADPARAM, "SerialNumberVal=0: serial numbers start at 1");
  return SetNumber(kSerialNumberVal, value);
}

Result E2Profile::ReserveSerialNumber(uint32_t& value) {
  return UpdateExclusively([&]() -> Result {
    long long n = 0;
    std::string why;
    if (!ReadNumber(kSerialNumberVal, n, &why)) return Result(E2ERR_BADPARAM, why);
    value = static_cast<uint32_t>(n);
    if (!GetSerialNumAutoIncrement()) return {};
    if (value == UINT32_MAX)
      return Result(E2ERR_BADPARAM, "serial number 0xFFFFFFFF is the last one; set a new SerialNumberVal");
    // A number whose successor is not stored would be handed out again.
    return SetSerialNumberVal(value + 1);
  });
}

int E2Profile::GetLocation(const NumberSetting& addrKey, const NumberSetting& sizeKey, const char* typeKey,
                           int& address, int& size, bool& dataMemory, std::string* why) {
  long long a = 0, n = 0;
  const bool sound = ReadNumber(addrKey, a, why) && ReadNumber(sizeKey, n, why);
  address = static_cast<int>(GetNumber(addrKey));
  size = static_cast<int>(GetNumber(sizeKey));
  const char* kind = GetValue(typeKey);
  dataMemory = kind && std::strcmp(kind, "DATA") == 0;
  return sound ? 0 : -2;
}

Result E2Profile::SetLocation(const NumberSetting& addrKey, const NumberSetting& sizeKey, const char* typeKey,
                           int address, int size, bool dataMemory) {
  // All or nothing: a part out of range leaves the location as it was.
  if (address > addrKey.max) return SetNumber(addrKey, address);
  if (size > sizeKey.max) return SetNumber(sizeKey, size);
  Result result;
  if (address >= 0) result = SetNumber(addrKey, address);
  if (result.Ok() && size > 0) result = SetNumber(sizeKey, size);
  if (result.Ok()) result = SetValue(typeKey, dataMemory ? "DATA" : "PROG");
  return result;
}

int E2Profile::GetSerialNumAddress(int& address, int& size, bool& dataMemory, std::string* why) {
  return GetLocation(kSerialNumberAddr, kSerialNumberSize, "SerialNumberType", address, size, dataMemory, why);
}

Result E2Profile::SetSerialNumAddress(int address, int size, bool dataMemory) {
  return SetLocation(kSerialNumberAddr, kSerialNumberSize, "SerialNumberType", address, size, dataMemory);
}

int E2Profile::GetSerialNumberFormat() {
  const char* v = GetValue("SerialNumberFormat");
  return (v && std::strcmp(v, "LITTLEENDIAN") == 0) ? 0 : 1;
}

Result E2Profile::SetSerialNumberFormat(int format) {
  return SetValue("SerialNumberFormat", format == 1 ? "BIGENDIAN" : "LITTLEENDIAN");
}

bool E2Profile::GetSerialNumAutoIncrement() { return GetOnUnlessNo("SerialNumAutoIncrement"); }
Result E2Profile::SetSerialNumAutoIncrement(bool on) { return SetYesNo("SerialNumAutoIncrement", on); }

int E2Profile::GetOscCalibrationAddress(int& address, int& size, bool& dataMemory, std::string* why) {
  return GetLocation(kOscCalibrationAddr, kOscCalibrationSize, "OscCalibrationMemType", address, size, dataMemory,
                     why);
}

Result E2Profile::SetOscCalibrationAddress(int address, int size, bool dataMemory) {
  return SetLocation(kOscCalibrationAddr, kOscCalibrationSize, "OscCalibrationMemType", address, size,
                     dataMemory);
}

// ---- texts

std::string E2Profile::GetLogFileName() { return GetText("LogFileName", "Korvane.log"); }
Result E2Profile::SetLogFileName(const std::string& name) {
  return name.empty() ? Result() : SetValue("LogFileName", name.c_str());
}

std::string E2Profile::GetLanguageCode() { return GetText("LanguageCode", "C"); }
Result E2Profile::SetLanguageCode(const std::string& code) {
  return code.empty() ? Result() : SetValue("LanguageCode", code.c_str());
}

// ---- port base addresses

template <size_t N>
bool E2Profile::ReadPortAddresses(const char* key, std::array<int, N>& ports, std::string* why) {
  const char* text = GetValue(key);
  if (text == nullptr) return true;
  // One to N hexadecimal numbers separated by commas; the rest keep their defaults.
  std::array<int, N> read = ports;
  const std::string value = StripValue(text);
  size_t from = 0, count = 0;
  bool sound = !value.empty();
  while (sound) {
    size_t comma = value.find(',', from);
    long long v = 0;
    const std::string word = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    sound = count < N && ParseWhole(word, Radix::kHex, v) && v >= 1 && v <= kMaxIoPort;
    if (!sound) break;
    read[count++] = static_cast<int>(v);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (!sound) {
    if (why) {
      char range[96];
      std::snprintf(range, sizeof range,
                    " is not 1 to %zu hexadecimal port addresses from 1 to %llX, separated by commas", N, kMaxIoPort);
      *why = std::string(key) + "=" + value + range;
    }
    return false;
  }
  ports = read;
  return true;
}

template <size_t N>
std::array<int, N> E2Profile::GetPortAddresses(const char* key, const std::array<int, N>& defaults) {
  std::array<int, N> ports = defaults;
  ReadPortAddresses(key, ports, nullptr);
  return ports;
}

template <size_t N>
void E2Profile::SetPortAddresses(const char* key, const std::array<int, N>& ports) {
  if (ports[0] <= 0) return;
  for (size_t i = 0; i < N && ports[i] >= 1; ++i)
    if (ports[i] > kMaxIoPort) return;
  // Port discovery writes its addresses back: never over a stored value the
  // program may not use, which is the user's to mend.
  std::array<int, N> stored{};
  if (!ReadPortAddresses(key, stored, nullptr)) return;
  std::string text;
  char buf[64];
  for (size_t i = 0; i < N; ++i) {
    if (i > 0 && ports[i] < 1) break;
    std::snprintf(buf, sizeof buf, i == 0 ? "%X" : ",%X", static_cast<unsigned>(ports[i]));
    text += buf;
  }
  SetValue(key, text.c_str());
}

std::array<int, 4> E2Profile::GetCOMPorts() {
  return GetPortAddresses<4>("COMPorts", {0x3F8, 0x2F8, 0x3E8, 0x2E8});
}

Result E2Profile::SetCOMPorts(const std::array<int, 4>& ports) {
  SetPortAddresses<4>("COMPorts", ports);
  return {};
}

std::array<int, 3> E2Profile::GetLPTPorts() {
  return GetPortAddresses<3>("LPTPorts", {0x378, 0x278, 0x3BC});
}

Result E2Profile::SetLPTPorts(const std::array<int, 3>& ports) {
  SetPortAddresses<3>("LPTPorts", ports);
  return {};
}

// ---- words

int E2Profile::GetI2CBusSpeed() { return GetSpeed("I2CBusSpeed"); }
Result E2Profile::SetI2CBusSpeed(int speed) { return SetSpeed("I2CBusSpeed", speed); }
int E2Profile::GetSPIBusSpeed() { return GetSpeed("SPIBusSpeed"); }
Result E2Profile::SetSPIBusSpeed(int speed) { return SetSpeed("SPIBusSpeed", speed); }
int E2Profile::GetMicroWireBusSpeed() { return GetSpeed("MicroWireBusSpeed"); }
Result E2Profile::SetMicroWireBusSpeed(int speed) { return SetSpeed("MicroWireBusSpeed", speed); }
int E2Profile::GetPICBusSpeed() { return GetSpeed("PICBusSpeed"); }
Result E2Profile::SetPICBusSpeed(int speed) { return SetSpeed("PICBusSpeed", speed); }
int E2Profile::GetSDEBusSpeed() { return GetSpeed("SDEBusSpeed"); }
Result E2Profile::SetSDEBusSpeed(int speed) { return SetSpeed("SDEBusSpeed", speed); }
int E2Profile::GetIMBusSpeed() { return GetSpeed("IMBusSpeed"); }
Result E2Profile::SetIMBusSpeed(int speed) { return SetSpeed("IMBusSpeed", speed); }

int E2Profile::GetPolarityControl() {
  int polarity = 0;
  for (int bit = 0; bit < 4; ++bit) {
    const char* v = GetValue(kPolarityKeys[bit]);
    if (v && EqualsIgnoreCase(v, "INV")) polarity |= 1 << bit;
  }
  return polarity;
}

Result E2Profile::SetPolarityControl(int polarity) {
  return SetFlags(kPolarityKeys, 4, polarity, "INV", "TRUE");
}

bool E2Profile::GetVerifyAfterWrite() { return GetOnUnlessNo("VerifyAfterWrite"); }
Result E2Profile::SetVerifyAfterWrite(bool on) { return SetYesNo("VerifyAfterWrite", on); }
bool E2Profile::GetAutoDetectPorts() { return GetOnUnlessNo("AutoDetectPorts"); }
Result E2Profile::SetAutoDetectPorts(bool on) { return SetYesNo("AutoDetectPorts", on); }
bool E2Profile::GetLogEnabled() { return GetOffUnlessYes("LogEnabled"); }
Result E2Profile::SetLogEnabled(bool on) { return SetYesNo("LogEnabled", on); }
bool E2Profile::GetSoundEnabled() { return GetOffUnlessYes("SoundEnabled"); }
Result E2Profile::SetSoundEnabled(bool on) { return SetYesNo("SoundEnabled", on); }
bool E2Profile::GetClearBufferBeforeLoad() { return GetOffUnlessYes("ClearBufferBeforeLoad"); }
Result E2Profile::SetClearBufferBeforeLoad(bool on) { return SetYesNo("ClearBufferBeforeLoad", on); }
bool E2Profile::GetClearBufferBeforeRead() { return GetOffUnlessYes("ClearBufferBeforeRead"); }
Result E2Profile::SetClearBufferBeforeRead(bool on) { return SetYesNo("ClearBufferBeforeRead", on); }

int E2Profile::GetDefaultFileType() {
  const char* v = GetValue("DefaultFileType");
  const FileFormatRecord* f = v ? FindFileFormatByWord(v) : nullptr;
  return f ? f->id : kFileE2p;
}

Result E2Profile::SetDefaultFileType(int fileType) {
  if (const FileFormatRecord* f = FindFileFormat(fileType)) return SetValue("DefaultFileType", f->word);
  return Result(E2ERR_BADPARAM, "DefaultFileType: no file format has the id " + std::to_string(fileType));
}

int E2Profile::GetProgramOptions() {
  int options = 0;
  for (int bit = 0; bit < 10; ++bit) {
    const char* v = GetValue(kOptionKeys[bit]);
    if (v && !EqualsIgnoreCase(v, "NO")) options |= 1 << bit;
  }
  return options;
}

Result E2Profile::SetProgramOptions(int options) {
  return SetFlags(kOptionKeys, 10, options, "YES", "NO");
}

// ---- port devices and the simulated programmer

std::string E2Profile::GetCOMDevice(int n) {
  if (n < 1 || n > 4) return std::string();
  std::string v = GetText(DeviceKey("COM", n).c_str(), "");
  return v.empty() ? "/dev/ttyS" + std::to_string(n - 1) : v;
}

Result E2Profile::SetCOMDevice(int n, const std::string& device) {
  if (n < 1 || n > 4) return Result(E2ERR_BADPARAM, DeviceKey("COM", n) + ": ports are COM1 to COM4");
  return SetValue(DeviceKey("COM", n).c_str(), device.c_str());
}

std::string E2Profile::GetLPTDevice(int n) {
  if (n < 1 || n > 4) return std::string();
  std::string v = GetText(DeviceKey("LPT", n).c_str(), "");
  return v.empty() ? "/dev/parport" + std::to_string(n - 1) : v;
}

Result E2Profile::SetLPTDevice(int n, const std::string& device) {
  if (n < 1 || n > 4) return Result(E2ERR_BADPARAM, DeviceKey("LPT", n) + ": ports are LPT1 to LPT4");
  return SetValue(DeviceKey("LPT", n).c_str(), device.c_str());
}

std::string E2Profile::GetSimChip() { return GetText("SimChip", ""); }
Result E2Profile::SetSimChip(const std::string& part) { return SetValue("SimChip", part.c_str()); }

std::string E2Profile::GetSimChipFile() {
  std::string v = GetText("SimChipFile", "");
  return v.empty() ? DefaultSimChipFile() : v;
}

Result E2Profile::SetSimChipFile(const std::string& path) {
  return SetValue("SimChipFile", path.c_str());
}

std::string E2Profile::GetSimTraceFile() { return GetText("SimTraceFile", ""); }
Result E2Profile::SetSimTraceFile(const std::string& path) {
  return SetValue("SimTraceFile", path.c_str());
}

// ---- start-up

void E2Profile::WriteStartupSettings() {
  KeepNumber(kPowerUpDelay);
  KeepNumber(kSPIResetPulse);
  KeepNumber(kSPIDelayAfterReset);
  KeepNumber(kBigSPIPageWrite);
  KeepNumber(kATMegaPageWriteDelay);
  KeepNumber(kAVRByteWriteDelay);
  KeepNumber(kAVREraseDelay);
  for (const char* key : {"I2CBusSpeed", "SPIBusSpeed", "MicroWireBusSpeed", "PICBusSpeed", "SDEBusSpeed"})
    KeepSpeed(key);
  SetLogEnabled(GetLogEnabled());
  SetSoundEnabled(GetSoundEnabled());
  SetVerifyAfterWrite(GetVerifyAfterWrite());
  SetClearBufferBeforeLoad(GetClearBufferBeforeLoad());
  SetClearBufferBeforeRead(GetClearBufferBeforeRead());
  SetAutoDetectPorts(GetAutoDetectPorts());
}

int E2Profile::KeepNumberSetting(const char* key) {
  for (const NumberSetting* s : kNumberSettings)
    if (std::strcmp(s->key, key) == 0) {
      KeepNumber(*s);
      return 0;
    }
  return -1;
}

// ---- the check before a job

std::string E2Profile::StoredSettingProblem() {
  const std::string file = FileProblem();
  if (!file.empty()) return "settings file " + GetFileName() + ": " + file;
  std::string why;
  // Each reason starts "Key=value"; a value set for this run is not the file's to mend.
  auto bad = [this, &why] {
    const std::string key = why.substr(0, why.find('='));
    return why + (HasRunValue(key.c_str()) ? std::string(" (set for this run, not in the settings file)")
                                           : " (settings file " + GetFileName() + ")");
  };
  long long number = 0;
  for (const NumberSetting* s : kNumberSettings)
    if (!ReadNumber(*s, number, &why)) return bad();
  int speed = 0;
  for (const char* key : kSpeedKeys)
    if (!ReadSpeed(key, speed, &why)) return bad();
  std::array<int, 4> com{};
  std::array<int, 3> lpt{};
  if (!ReadPortAddresses("COMPorts", com, &why) || !ReadPortAddresses("LPTPorts", lpt, &why)) return bad();
  if (GetValue("InterfaceType") && GetInterfaceType() == kInterfaceTerminator) {
    why = "InterfaceType=" + StripValue(GetValue("InterfaceType")) + " is not an interface type (";
    for (int type = 1; const char* word = InterfaceTypeToName(type); ++type)
      why += (type > 1 ? ", " : "") + std::string(word);
    why += ")";
    return bad();
  }
  return "";
}
