#include "settings/e2profile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue.h"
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

int ClampToInt(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Leading blanks, optional sign, digits; 0 when nothing parses.
int ParseNumber(const char* text, int base) {
  return ClampToInt(std::strtoll(text, nullptr, base));
}

const char* const kSpeedWords[] = {"VERYSLOW", "SLOW", "NORMAL", "FAST", "TURBO"};
const char* const kFileTypeWords[] = {"E2P", "INTEL-HEX", "MOT-SREC", "BIN", "CSM"};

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

int E2Profile::GetDecimal(const char* key, int def) {
  const char* v = GetValue(key);
  return v ? ParseNumber(v, 10) : def;
}

int E2Profile::SetDecimal(const char* key, int value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d", value);
  return SetValue(key, buf);
}

int E2Profile::GetHexOrDecimal(const char* key, int def) {
  const char* v = GetValue(key);
  return v ? ParseNumber(v, 0) : def;
}

std::string E2Profile::GetText(const char* key, const std::string& def) {
  const char* v = GetValue(key);
  return v ? std::string(v) : def;
}

int E2Profile::GetSpeed(const char* key) {
  const char* v = GetValue(key);
  if (v) {
    for (int i = 0; i < kSpeedCount; ++i)
      if (EqualsIgnoreCase(v, kSpeedWords[i])) return i;
  }
  return kSpeedNormal;
}

int E2Profile::SetSpeed(const char* key, int speed) {
  if (speed < 0 || speed >= kSpeedCount) return -2;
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

int E2Profile::SetYesNo(const char* key, bool on) {
  SetValue(key, on ? "YES" : "NO");
  return 0;
}

// ---- numbers and texts

int E2Profile::GetBogoMips() { return GetDecimal("BogoMipsX1000", 0); }
int E2Profile::SetBogoMips(int value) { return SetDecimal("BogoMipsX1000", value); }

int32_t E2Profile::GetDeviceType() {
  const char* v = GetValue("DeviceType");
  return v ? GetTypeFromName(v) : kDefaultDeviceType;
}

int E2Profile::SetDeviceType(int32_t type) {
  // A name that reads back as this type, also where two families share it.
  const std::string name = GetTypeUniqueName(type);
  if (name.empty()) return -1;
  return SetValue("DeviceType", StripValue(name.c_str()).c_str());
}

int E2Profile::GetInterfaceType() { return NameToInterfaceType(GetValue("InterfaceType")); }

int E2Profile::SetInterfaceType(int type) {
  const char* word = InterfaceTypeToName(type);
  if (word == nullptr) return -1;
  return SetValue("InterfaceType", word);
}

int E2Profile::GetPortNumber() { return GetDecimal("PortNumber", -1); }

int E2Profile::SetPortNumber(int port) {
  if (port < 1 || port > 4) return -2;
  return SetDecimal("PortNumber", port);
}

std::string E2Profile::GetLastScript() { return GetText("LastScript", ""); }
int E2Profile::SetLastScript(const std::string& path) { return SetValue("LastScript", path.c_str()); }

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

int E2Profile::SetLastFile(const std::string& path, int loadType) {
  if (path.empty() || path.find_first_of("\r\n") != std::string::npos) return -2;
  std::string value = path + LoadTypeSuffix(loadType);
  // Refused before anything moves: a cut path would name another file.
  if (std::strlen("LastFile=") + value.size() > static_cast<size_t>(kMaxLineChars)) return -2;
  if (const char* current = GetValue("LastFile")) {
    std::string old(current);
    int oldType;
    if (!EqualsIgnoreCase(RecentPath(old, oldType).c_str(), path.c_str()))
      SetValue("PreviousFile", old.c_str());
  }
  return SetValue("LastFile", value.c_str());
}

int E2Profile::GetI2CBusPageWrite() { return GetDecimal("I2CBusPageWrite", 16); }
int E2Profile::SetI2CBusPageWrite(int bytes) {
  return bytes > 0 ? SetDecimal("I2CBusPageWrite", bytes) : -2;
}

int E2Profile::GetBigSPIPageWrite() { return GetDecimal("BigSPIPageWrite", 16); }
int E2Profile::SetBigSPIPageWrite(int bytes) {
  return bytes > 0 ? SetDecimal("BigSPIPageWrite", bytes) : -2;
}

int E2Profile::GetI2CBaseAddress() {
  const char* v = GetValue("I2CBaseAddress");
  return v ? ParseNumber(v, 16) : 0xA0;
}

int E2Profile::SetI2CBaseAddress(int address) {
  if (address < 0 || address > 255) return -2;
  char buf[64];
  std::snprintf(buf, sizeof buf, "0x%02X", address);
  return SetValue("I2CBaseAddress", buf);
}

int E2Profile::GetSPIResetPulse() { return GetDecimal("SPIResetPulse", 100); }
int E2Profile::SetSPIResetPulse(int ms) { return ms > 0 ? SetDecimal("SPIResetPulse", ms) : -2; }

int E2Profile::GetSPIDelayAfterReset() { return GetDecimal("SPIDelayAfterReset", 50); }
int E2Profile::SetSPIDelayAfterReset(int ms) {
  return ms > 0 ? SetDecimal("SPIDelayAfterReset", ms) : -2;
}

int E2Profile::GetAT89DelayAfterReset() { return GetDecimal("AT89DelayAfterReset", 50); }
int E2Profile::SetAT89DelayAfterReset(int ms) {
  return ms > 0 ? SetDecimal("AT89DelayAfterReset", ms) : -2;
}

int E2Profile::GetAVRDelayAfterReset() { return GetDecimal("AVRDelayAfterReset", 50); }
int E2Profile::SetAVRDelayAfterReset(int ms) {
  return ms > 0 ? SetDecimal("AVRDelayAfterReset", ms) : -2;
}

int E2Profile::GetATMegaPageWriteDelay() { return GetDecimal("ATMegaPageWriteDelay", 50); }
int E2Profile::SetATMegaPageWriteDelay(int ms) {
  return ms > 0 ? SetDecimal("ATMegaPageWriteDelay", ms) : -2;
}

int E2Profile::GetPowerUpDelay() { return GetDecimal("PowerUpDelay", 200); }
int E2Profile::SetPowerUpDelay(int ms) { return ms > 0 ? SetDecimal("PowerUpDelay", ms) : -2; }

int E2Profile::GetAVRByteWriteDelay() { return GetDecimal("AVRByteWriteDelay", 20); }
int E2Profile::SetAVRByteWriteDelay(int ms) {
  return ms > 0 ? SetDecimal("AVRByteWriteDelay", ms) : -2;
}

int E2Profile::GetAVREraseDelay() { return GetDecimal("AVREraseDelay", 50); }
int E2Profile::SetAVREraseDelay(int ms) { return ms > 0 ? SetDecimal("AVREraseDelay", ms) : -2; }

int E2Profile::GetMDAWriteDelay() { return GetDecimal("MDAWriteDelay", 30); }
int E2Profile::SetMDAWriteDelay(int delay) { return SetDecimal("MDAWriteDelay", delay); }

int E2Profile::GetNVMWriteDelay() { return GetDecimal("NVMWriteDelay", 30); }
int E2Profile::SetNVMWriteDelay(int delay) { return SetDecimal("NVMWriteDelay", delay); }

int E2Profile::GetJDMCmd2CmdDelay() { return GetDecimal("JDM-CmdToCmdDelay", 4000); }
int E2Profile::SetJDMCmd2CmdDelay(int us) {
  return us >= 0 ? SetDecimal("JDM-CmdToCmdDelay", us) : -2;
}

// ---- serial number and calibration byte

uint32_t E2Profile::GetSerialNumberVal() {
  const char* v = GetValue("SerialNumberVal");
  if (v == nullptr) return 0;
  unsigned long long n = std::strtoull(v, nullptr, 0);
  return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

int E2Profile::SetSerialNumberVal(uint32_t value) {
  if (value == 0) return -2;
  char buf[64];
  std::snprintf(buf, sizeof buf, "0x%04lX", static_cast<unsigned long>(value));
  return SetValue("SerialNumberVal", buf);
}

int E2Profile::ReserveSerialNumber(uint32_t& value, std::string& why) {
  int code = 0;
  int r = UpdateExclusively(
      [&](std::string& reason) {
        const char* text = GetValue("SerialNumberVal");
        unsigned long long n = 0;
        if (text != nullptr) {
          const char* p = text;
          while (*p == ' ' || *p == '\t') ++p;
          char* end = nullptr;
          errno = 0;
          n = *p == '-' ? ULLONG_MAX : std::strtoull(p, &end, 0);
          if (end != nullptr) while (*end == ' ' || *end == '\t') ++end;
          if (errno != 0 || end == nullptr || end == p || *end != '\0' || n > UINT32_MAX) {
            reason = std::string("SerialNumberVal=") + text + " is no 32-bit number";
            code = E2ERR_BADPARAM;
            return code;
          }
        }
        value = static_cast<uint32_t>(n);
        if (!GetSerialNumAutoIncrement()) return 0;
        if (value == UINT32_MAX) {
          reason = "serial number 0xFFFFFFFF is the last one; set a new SerialNumberVal";
          code = E2ERR_BADPARAM;
          return code;
        }
        SetSerialNumberVal(value + 1);
        return 0;
      },
      why);
  if (r == 0) return 0;
  if (code != 0) return code;
  why = "settings file " + GetFileName() + ": " + why;
  return E2ERR_FILEWRITE;
}

int E2Profile::GetLocation(const char* addrKey, const char* sizeKey, const char* typeKey,
                           int& address, int& size, bool& dataMemory) {
  address = GetHexOrDecimal(addrKey, 0);
  size = GetDecimal(sizeKey, 1);
  const char* kind = GetValue(typeKey);
  dataMemory = kind && std::strcmp(kind, "DATA") == 0;
  return 0;
}

int E2Profile::SetLocation(const char* addrKey, const char* sizeKey, const char* typeKey,
                           int address, int size, bool dataMemory) {
  char buf[64];
  if (address >= 0) {
    std::snprintf(buf, sizeof buf, "0x%02X", address);
    SetValue(addrKey, buf);
  }
  if (size > 0) SetDecimal(sizeKey, size);
  return SetValue(typeKey, dataMemory ? "DATA" : "PROG");
}

int E2Profile::GetSerialNumAddress(int& address, int& size, bool& dataMemory) {
  return GetLocation("SerialNumberAddr", "SerialNumberSize", "SerialNumberType", address, size,
                     dataMemory);
}

int E2Profile::SetSerialNumAddress(int address, int size, bool dataMemory) {
  return SetLocation("SerialNumberAddr", "SerialNumberSize", "SerialNumberType", address, size,
                     dataMemory);
}

int E2Profile::GetSerialNumberFormat() {
  const char* v = GetValue("SerialNumberFormat");
  return (v && std::strcmp(v, "LITTLEENDIAN") == 0) ? 0 : 1;
}

int E2Profile::SetSerialNumberFormat(int format) {
  SetValue("SerialNumberFormat", format == 1 ? "BIGENDIAN" : "LITTLEENDIAN");
  return 0;
}

bool E2Profile::GetSerialNumAutoIncrement() { return GetOnUnlessNo("SerialNumAutoIncrement"); }
int E2Profile::SetSerialNumAutoIncrement(bool on) { return SetYesNo("SerialNumAutoIncrement", on); }

int E2Profile::GetOscCalibrationAddress(int& address, int& size, bool& dataMemory) {
  return GetLocation("OscCalibrationAddr", "OscCalibrationSize", "OscCalibrationMemType", address,
                     size, dataMemory);
}

int E2Profile::SetOscCalibrationAddress(int address, int size, bool dataMemory) {
  return SetLocation("OscCalibrationAddr", "OscCalibrationSize", "OscCalibrationMemType", address,
                     size, dataMemory);
}

// ---- texts

std::string E2Profile::GetLogFileName() { return GetText("LogFileName", "Korvane.log"); }
int E2Profile::SetLogFileName(const std::string& name) {
  return name.empty() ? 0 : SetValue("LogFileName", name.c_str());
}

std::string E2Profile::GetLanguageCode() { return GetText("LanguageCode", "C"); }
int E2Profile::SetLanguageCode(const std::string& code) {
  return code.empty() ? 0 : SetValue("LanguageCode", code.c_str());
}

// ---- port base addresses

template <size_t N>
std::array<int, N> E2Profile::GetPortAddresses(const char* key,
                                               const std::array<int, N>& defaults) {
  std::array<int, N> ports = defaults;
  const char* p = GetValue(key);
  // As many hexadecimal numbers as the text holds, separated by bare commas.
  for (size_t i = 0; p && i < N; ++i) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(p, &end, 16);
    if (end == p) break;
    ports[i] = v > INT_MAX ? INT_MAX : static_cast<int>(v);
    p = (*end == ',') ? end + 1 : nullptr;
  }
  return ports;
}

template <size_t N>
void E2Profile::SetPortAddresses(const char* key, const std::array<int, N>& ports) {
  if (ports[0] <= 0) return;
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

int E2Profile::SetCOMPorts(const std::array<int, 4>& ports) {
  SetPortAddresses<4>("COMPorts", ports);
  return 0;
}

std::array<int, 3> E2Profile::GetLPTPorts() {
  return GetPortAddresses<3>("LPTPorts", {0x378, 0x278, 0x3BC});
}

int E2Profile::SetLPTPorts(const std::array<int, 3>& ports) {
  SetPortAddresses<3>("LPTPorts", ports);
  return 0;
}

// ---- words

int E2Profile::GetI2CBusSpeed() { return GetSpeed("I2CBusSpeed"); }
int E2Profile::SetI2CBusSpeed(int speed) { return SetSpeed("I2CBusSpeed", speed); }
int E2Profile::GetSPIBusSpeed() { return GetSpeed("SPIBusSpeed"); }
int E2Profile::SetSPIBusSpeed(int speed) { return SetSpeed("SPIBusSpeed", speed); }
int E2Profile::GetMicroWireBusSpeed() { return GetSpeed("MicroWireBusSpeed"); }
int E2Profile::SetMicroWireBusSpeed(int speed) { return SetSpeed("MicroWireBusSpeed", speed); }
int E2Profile::GetPICBusSpeed() { return GetSpeed("PICBusSpeed"); }
int E2Profile::SetPICBusSpeed(int speed) { return SetSpeed("PICBusSpeed", speed); }
int E2Profile::GetSDEBusSpeed() { return GetSpeed("SDEBusSpeed"); }
int E2Profile::SetSDEBusSpeed(int speed) { return SetSpeed("SDEBusSpeed", speed); }
int E2Profile::GetIMBusSpeed() { return GetSpeed("IMBusSpeed"); }
int E2Profile::SetIMBusSpeed(int speed) { return SetSpeed("IMBusSpeed", speed); }

int E2Profile::GetPolarityControl() {
  int polarity = 0;
  for (int bit = 0; bit < 4; ++bit) {
    const char* v = GetValue(kPolarityKeys[bit]);
    if (v && EqualsIgnoreCase(v, "INV")) polarity |= 1 << bit;
  }
  return polarity;
}

int E2Profile::SetPolarityControl(int polarity) {
  int result = ~0;
  for (int bit = 0; bit < 4; ++bit)
    result &= SetValue(kPolarityKeys[bit], (polarity & (1 << bit)) ? "INV" : "TRUE");
  return result;
}

bool E2Profile::GetVerifyAfterWrite() { return GetOnUnlessNo("VerifyAfterWrite"); }
int E2Profile::SetVerifyAfterWrite(bool on) { return SetYesNo("VerifyAfterWrite", on); }
bool E2Profile::GetAutoDetectPorts() { return GetOnUnlessNo("AutoDetectPorts"); }
int E2Profile::SetAutoDetectPorts(bool on) { return SetYesNo("AutoDetectPorts", on); }
bool E2Profile::GetLogEnabled() { return GetOffUnlessYes("LogEnabled"); }
int E2Profile::SetLogEnabled(bool on) { return SetYesNo("LogEnabled", on); }
bool E2Profile::GetSoundEnabled() { return GetOffUnlessYes("SoundEnabled"); }
int E2Profile::SetSoundEnabled(bool on) { return SetYesNo("SoundEnabled", on); }
bool E2Profile::GetClearBufferBeforeLoad() { return GetOffUnlessYes("ClearBufferBeforeLoad"); }
int E2Profile::SetClearBufferBeforeLoad(bool on) { return SetYesNo("ClearBufferBeforeLoad", on); }
bool E2Profile::GetClearBufferBeforeRead() { return GetOffUnlessYes("ClearBufferBeforeRead"); }
int E2Profile::SetClearBufferBeforeRead(bool on) { return SetYesNo("ClearBufferBeforeRead", on); }

int E2Profile::GetDefaultFileType() {
  const char* v = GetValue("DefaultFileType");
  if (v) {
    for (int i = 0; i < 5; ++i)
      if (EqualsIgnoreCase(v, kFileTypeWords[i])) return i;
  }
  return 0;
}

int E2Profile::SetDefaultFileType(int fileType) {
  if (fileType >= 0 && fileType < 5) SetValue("DefaultFileType", kFileTypeWords[fileType]);
  return 0;
}

int E2Profile::GetProgramOptions() {
  int options = 0;
  for (int bit = 0; bit < 10; ++bit) {
    const char* v = GetValue(kOptionKeys[bit]);
    if (v && !EqualsIgnoreCase(v, "NO")) options |= 1 << bit;
  }
  return options;
}

int E2Profile::SetProgramOptions(int options) {
  int result = ~0;
  for (int bit = 0; bit < 10; ++bit)
    result &= SetValue(kOptionKeys[bit], (options & (1 << bit)) ? "YES" : "NO");
  return result;
}

// ---- port devices and the simulated programmer

std::string E2Profile::GetCOMDevice(int n) {
  if (n < 1 || n > 4) return std::string();
  std::string v = GetText(DeviceKey("COM", n).c_str(), "");
  return v.empty() ? "/dev/ttyS" + std::to_string(n - 1) : v;
}

int E2Profile::SetCOMDevice(int n, const std::string& device) {
  if (n < 1 || n > 4) return -2;
  return SetValue(DeviceKey("COM", n).c_str(), device.c_str());
}

std::string E2Profile::GetLPTDevice(int n) {
  if (n < 1 || n > 4) return std::string();
  std::string v = GetText(DeviceKey("LPT", n).c_str(), "");
  return v.empty() ? "/dev/parport" + std::to_string(n - 1) : v;
}

int E2Profile::SetLPTDevice(int n, const std::string& device) {
  if (n < 1 || n > 4) return -2;
  return SetValue(DeviceKey("LPT", n).c_str(), device.c_str());
}

std::string E2Profile::GetSimChip() { return GetText("SimChip", ""); }
int E2Profile::SetSimChip(const std::string& part) { return SetValue("SimChip", part.c_str()); }

std::string E2Profile::GetSimChipFile() {
  std::string v = GetText("SimChipFile", "");
  return v.empty() ? DefaultSimChipFile() : v;
}

int E2Profile::SetSimChipFile(const std::string& path) {
  return SetValue("SimChipFile", path.c_str());
}

std::string E2Profile::GetSimTraceFile() { return GetText("SimTraceFile", ""); }
int E2Profile::SetSimTraceFile(const std::string& path) {
  return SetValue("SimTraceFile", path.c_str());
}

// ---- start-up

void E2Profile::WriteStartupSettings() {
  SetPowerUpDelay(GetPowerUpDelay());
  SetSPIResetPulse(GetSPIResetPulse());
  SetSPIDelayAfterReset(GetSPIDelayAfterReset());
  SetBigSPIPageWrite(GetBigSPIPageWrite());
  SetATMegaPageWriteDelay(GetATMegaPageWriteDelay());
  SetAVRByteWriteDelay(GetAVRByteWriteDelay());
  SetAVREraseDelay(GetAVREraseDelay());
  SetI2CBusSpeed(GetI2CBusSpeed());
  SetSPIBusSpeed(GetSPIBusSpeed());
  SetMicroWireBusSpeed(GetMicroWireBusSpeed());
  SetPICBusSpeed(GetPICBusSpeed());
  SetSDEBusSpeed(GetSDEBusSpeed());
  SetLogEnabled(GetLogEnabled());
  SetSoundEnabled(GetSoundEnabled());
  SetVerifyAfterWrite(GetVerifyAfterWrite());
  SetClearBufferBeforeLoad(GetClearBufferBeforeLoad());
  SetClearBufferBeforeRead(GetClearBufferBeforeRead());
  SetAutoDetectPorts(GetAutoDetectPorts());
}
