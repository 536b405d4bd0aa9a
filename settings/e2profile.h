// Typed access to every setting: each accessor knows its key, its default,
// how the text is parsed and which values may be written.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "settings/profile.h"

// Getters never fail: an absent key, or a stored value outside what the
// setting takes, gives the default (StoredSettingProblem names the latter). Setters return the
// SetValue result, or -2 when the value is refused (the file is then left
// as it was), unless noted otherwise.
class E2Profile : public Profile {
 public:
  explicit E2Profile(const std::string& fileName = "e2p.ini");

  // Calibration result x1000 (BogoMipsX1000); 0 means not calibrated.
  int GetBogoMips();
  Result SetBogoMips(int value);

  // Selected device, stored by its catalogue name. Absent 0x10000, unknown name -1;
  // the setter answers -1 for a type without a name.
  int32_t GetDeviceType();
  Result SetDeviceType(int32_t type);

  // Selected interface, stored by its setting word. Absent 1, unknown word 10;
  // the setter answers -1 for an id without a word.
  int GetInterfaceType();
  Result SetInterfaceType(int type);

  int GetPortNumber();                 // -1 when absent
  Result SetPortNumber(int port);         // 1..4

  std::string GetLastScript();         // empty when absent
  Result SetLastScript(const std::string& path);

  // Recent files: path and the load type it went to (1 program, 2 data,
  // 7 all); an absent key gives an empty path and 7. The setter moves a
  // different LastFile to PreviousFile; an empty path, or one too long for
  // a settings line, is refused with -2 and changes nothing.
  std::string GetLastFile(int& loadType);
  std::string GetPreviousFile(int& loadType);
  Result SetLastFile(const std::string& path, int loadType);
  // The recent files newest first: LastFile, PreviousFile, then the older
  // ones that RecordRecentFile keeps in RecentFile3 ... RecentFile8.
  static constexpr int kRecentFileCount = 8;
  std::string GetRecentFileAt(int index, int& loadType);
  // SetLastFile, and the file that leaves PreviousFile moves down the older ones.
  Result RecordRecentFile(const std::string& path, int loadType);

  int GetI2CBusPageWrite();            // 16; setter > 0
  Result SetI2CBusPageWrite(int bytes);
  int GetBigSPIPageWrite();            // 16; setter > 0
  Result SetBigSPIPageWrite(int bytes);
  int GetI2CBaseAddress();             // 0xA0; setter 0..255
  Result SetI2CBaseAddress(int address);

  // Delays in milliseconds unless noted; setters > 0.
  int GetSPIResetPulse();              // 100
  Result SetSPIResetPulse(int ms);
  int GetSPIDelayAfterReset();         // 50
  Result SetSPIDelayAfterReset(int ms);
  int GetAT89DelayAfterReset();        // 50
  Result SetAT89DelayAfterReset(int ms);
  int GetAVRDelayAfterReset();         // 50
  Result SetAVRDelayAfterReset(int ms);
  int GetATMegaPageWriteDelay();       // 50
  Result SetATMegaPageWriteDelay(int ms);
  int GetPowerUpDelay();               // 200
  Result SetPowerUpDelay(int ms);
  int GetAVRByteWriteDelay();          // 20
  Result SetAVRByteWriteDelay(int ms);
  int GetAVREraseDelay();              // 50
  Result SetAVREraseDelay(int ms);
  int GetMDAWriteDelay();              // 30; setter any value
  Result SetMDAWriteDelay(int delay);
  int GetNVMWriteDelay();              // 30; setter any value
  Result SetNVMWriteDelay(int delay);
  int GetJDMCmd2CmdDelay();            // JDM-CmdToCmdDelay, microseconds, 4000; setter >= 0
  Result SetJDMCmd2CmdDelay(int us);

  // Serial number stamped into the image. The value setter refuses 0.
  uint32_t GetSerialNumberVal();       // 0
  Result SetSerialNumberVal(uint32_t value);
  // The serial number to stamp now, read from the file under its lock; with
  // auto-increment the next one is stored in the file before this returns,
  // so programs sharing the settings never stamp the same number twice.
  // Ok; -2 (E2ERR_BADPARAM) the stored number is no 32-bit number or the
  // next one would wrap to 0; -7 (E2ERR_FILEWRITE) the file cannot be
  // locked, read or written. The reason tells which.
  Result ReserveSerialNumber(uint32_t& value);
  // Address (0), size in bytes (1 to 4) and memory kind (program) together.
  // The address is written only when >= 0, the size only when > 0; the result
  // is that of the memory-kind write, or -2 (nothing written) for a size
  // above 4.
  // A stored address or size the program may not use answers -2, why (when
  // given) naming key and value, and the default in its place.
  int GetSerialNumAddress(int& address, int& size, bool& dataMemory, std::string* why = nullptr);
  Result SetSerialNumAddress(int address, int size, bool dataMemory);
  int GetSerialNumberFormat();         // 0 little-endian, 1 big-endian (default)
  Result SetSerialNumberFormat(int format);   // always 0
  bool GetSerialNumAutoIncrement();    // on
  Result SetSerialNumAutoIncrement(bool on);  // always 0

  // Oscillator calibration byte location, as the serial number's.
  int GetOscCalibrationAddress(int& address, int& size, bool& dataMemory, std::string* why = nullptr);
  Result SetOscCalibrationAddress(int address, int size, bool dataMemory);

  std::string GetLogFileName();        // "Korvane.log"; empty value ignored (0)
  Result SetLogFileName(const std::string& name);
  std::string GetLanguageCode();       // "C"; empty value ignored (0)
  Result SetLanguageCode(const std::string& code);

  // I/O base addresses of COM1..COM4 and LPT1..LPT3. The setters write
  // nothing when the first is <= 0, else the addresses up to the first
  // later one below 1, and nothing over a stored value the program may not
  // use; they always answer 0.
  std::array<int, 4> GetCOMPorts();    // 3F8,2F8,3E8,2E8
  Result SetCOMPorts(const std::array<int, 4>& ports);
  std::array<int, 3> GetLPTPorts();    // 378,278,3BC
  Result SetLPTPorts(const std::array<int, 3>& ports);

  // Bus speed classes 0 VERYSLOW, 1 SLOW, 2 NORMAL (default), 3 FAST, 4 TURBO;
  // setters refuse other numbers.
  int GetI2CBusSpeed();
  Result SetI2CBusSpeed(int speed);
  int GetSPIBusSpeed();
  Result SetSPIBusSpeed(int speed);
  int GetMicroWireBusSpeed();
  Result SetMicroWireBusSpeed(int speed);
  int GetPICBusSpeed();
  Result SetPICBusSpeed(int speed);
  int GetSDEBusSpeed();
  Result SetSDEBusSpeed(int speed);
  int GetIMBusSpeed();
  Result SetIMBusSpeed(int speed);

  // Polarity byte from ClockPolarity, ResetPolarity, DInPolarity and
  // DOutPolarity; the setter writes all four and answers the AND of the results.
  int GetPolarityControl();
  Result SetPolarityControl(int polarity);

  // On/off settings; the setters always answer 0.
  bool GetVerifyAfterWrite();          // on
  Result SetVerifyAfterWrite(bool on);
  bool GetAutoDetectPorts();           // on
  Result SetAutoDetectPorts(bool on);
  bool GetLogEnabled();                // off
  Result SetLogEnabled(bool on);
  bool GetSoundEnabled();              // off
  Result SetSoundEnabled(bool on);
  bool GetClearBufferBeforeLoad();     // off
  Result SetClearBufferBeforeLoad(bool on);
  bool GetClearBufferBeforeRead();     // off
  Result SetClearBufferBeforeRead(bool on);

  // File type id 0..4 (native image by default); another id is refused.
  int GetDefaultFileType();
  Result SetDefaultFileType(int fileType);

  // Program-cycle option word, bit 0 up: ReloadOption, ReadFlashOption,
  // ReadEEpromOption, ByteSwapOption, SetIDkeyOption, ReadOscCalibration,
  // EraseOption, WriteFlashOption, WriteEEpromOption, WriteSecurityOption. A
  // key is on when present and not "NO". The setter writes all ten keys and
  // answers the AND of the results.
  int GetProgramOptions();
  Result SetProgramOptions(int options);

  // Port devices of COM<n> and LPT<n>, n = 1..4; default /dev/ttyS<n-1> and
  // /dev/parport<n-1>; an empty value reads as the default. "sim" attaches the
  // simulated programmer. Another n gives an empty text and -2.
  std::string GetCOMDevice(int n);
  Result SetCOMDevice(int n, const std::string& device);
  std::string GetLPTDevice(int n);
  Result SetLPTDevice(int n, const std::string& device);

  // Simulated programmer: chip part name (empty: empty socket), the file that
  // keeps its memory (empty value reads as DefaultSimChipFile()), and the VCD
  // trace file (empty: no trace).
  std::string GetSimChip();
  Result SetSimChip(const std::string& part);
  std::string GetSimChipFile();
  Result SetSimChipFile(const std::string& path);
  std::string GetSimTraceFile();
  Result SetSimTraceFile(const std::string& path);

  // Writes back the current value of the start-up settings, so that a first
  // run creates the file with their defaults in this order: PowerUpDelay,
  // SPIResetPulse, SPIDelayAfterReset, BigSPIPageWrite, ATMegaPageWriteDelay,
  // AVRByteWriteDelay, AVREraseDelay, the bus speeds I2C, SPI, MicroWire,
  // PIC and SDE, LogEnabled, SoundEnabled, VerifyAfterWrite,
  // ClearBufferBeforeLoad, ClearBufferBeforeRead, AutoDetectPorts.
  // A stored value the program may not use is left as it is.
  void WriteStartupSettings();
  // Writes a number setting back as it reads (its default when absent), but
  // leaves a stored value the program may not use; -1 for an unknown key.
  int KeepNumberSetting(const char* key);

  // Why the stored settings may not be used for a job: a settings file that
  // cannot be read, or the first value outside what its setting takes
  // ("PowerUpDelay=99999 is not a whole number from 1 to 60000 ms (settings
  // file ...)"). Empty when every stored value is sound. Getters answer the
  // default for such a value, so every job asks this first.
  std::string StoredSettingProblem();

  struct NumberSetting;

 private:
  bool ReadNumber(const NumberSetting& s, long long& value, std::string* why);
  long long GetNumber(const NumberSetting& s);
  Result SetNumber(const NumberSetting& s, long long value);
  void KeepNumber(const NumberSetting& s);
  std::string GetText(const char* key, const std::string& def);
  bool ReadSpeed(const char* key, int& speed, std::string* why);
  void KeepSpeed(const char* key);
  int GetSpeed(const char* key);
  Result SetSpeed(const char* key, int speed);
  bool GetOnUnlessNo(const char* key);
  bool GetOffUnlessYes(const char* key);
  Result SetYesNo(const char* key, bool on);
  // Bit i of bits stores keys[i] as on or off.
  Result SetFlags(const char* const* keys, int count, int bits, const char* on, const char* off);
  std::string GetRecentFile(const char* key, int& loadType);
  int GetLocation(const NumberSetting& addrKey, const NumberSetting& sizeKey, const char* typeKey,
                  int& address, int& size, bool& dataMemory, std::string* why);
  Result SetLocation(const NumberSetting& addrKey, const NumberSetting& sizeKey, const char* typeKey,
                  int address, int size, bool dataMemory);
  template <size_t N>
  bool ReadPortAddresses(const char* key, std::array<int, N>& ports, std::string* why);
  template <size_t N>
  std::array<int, N> GetPortAddresses(const char* key, const std::array<int, N>& defaults);
  template <size_t N>
  void SetPortAddresses(const char* key, const std::array<int, N>& ports);
};
