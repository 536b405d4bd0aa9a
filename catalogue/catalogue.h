// The compiled-in catalogue of every chip Korvane can program, and the
// lookups over it. A chip is named everywhere by its device type id.
#ifndef KORVANE_DEVICES_CATALOGUE_H
#define KORVANE_DEVICES_CATALOGUE_H

#include <cstdint>
#include <span>
#include <string>

#include "catalogue/bitlayout.h"

// Device families; each is served by one driver class, named here.
inline constexpr int kFamilyE24xx = 0x01;      // I2C, 8-bit address, one block per device address
inline constexpr int kFamilyE24xx2 = 0x02;     // I2C, 16-bit address
inline constexpr int kFamilyAt90sxx = 0x03;    // AVR micro
inline constexpr int kFamilyAt93cxx = 0x04;    // Microwire, 16-bit organisation
inline constexpr int kFamilyPic16xx = 0x05;    // PIC16 micro
inline constexpr int kFamilyAt250xx = 0x06;    // SPI, small
inline constexpr int kFamilySde2506 = 0x07;    // SDE2506 three-wire
inline constexpr int kFamilyE24xx5 = 0x08;     // I2C, 8-bit address, 128 banks
inline constexpr int kFamilyAt25xxx = 0x09;    // SPI, 16-bit address
inline constexpr int kFamilyAt89sxx = 0x0A;    // AT89S micro
inline constexpr int kFamilyPic168xx = 0x0B;   // PIC16F8xx micro
inline constexpr int kFamilyNvm3060 = 0x0C;    // IM bus
inline constexpr int kFamilyAt93cxx8 = 0x0D;   // Microwire, 8-bit organisation
inline constexpr int kFamilyPic125xx = 0x0E;   // PIC12 micro
inline constexpr int kFamilyX2444 = 0x10;      // X2444 and S2430
inline constexpr int kFamilyE24xx1 = 0x11;     // 2401-A
inline constexpr int kFamilyAt17xxx = 0x12;    // AT17 configuration memory
inline constexpr int kFamilyE2401 = 0x13;      // 2401-B
inline constexpr int kFamilySpiFlash = 0x14;   // SPI NOR flash answering JEDEC RDID

// A total size of exactly this many bytes means "size found by probing".
inline constexpr int kAutoSizeMarker = 0xFD00;

// At most this many entries per family are searched.
inline constexpr int kMaxTypesPerFamily = 48;

// Type id: family in bits 30-16, subtype in bits 14-0; bits 31 and 15 stay 0.
constexpr int32_t MakeDeviceType(int family, int subtype)
{
    return static_cast<int32_t>(((static_cast<uint32_t>(family) << 16) & 0x7FFFFFFFu) |
                                (static_cast<uint32_t>(subtype) & 0x7FFFu));
}
constexpr int GetFamily(int32_t type)
{
    return static_cast<int>((static_cast<uint32_t>(type) >> 16) & 0x7FFFu);
}
constexpr int GetSubtype(int32_t type)
{
    return static_cast<int>(static_cast<uint32_t>(type) & 0x7FFFu);
}

// Programming engine an AVR type is written with.
enum class AvrEngine : uint8_t {
    kNone,      // not an AVR
    kAt90s,     // byte-wise At90sBus
    kAvr1200,   // Avr1200Bus
    kAtMega,    // paged AtMegaBus
};

// How an AtMegaBus learns that a page write is done.
enum class PageCompletion : uint8_t {
    kPoll,      // until a programmed byte reads back
    kTimed,     // fixed page-write delay
};

// Where a type is offered to the user.
enum class Listing : uint8_t {
    kMenu,        // family submenu of the Device menu; found by name
    kByNameOnly,  // no submenu entry, but found by name (scripts, settings)
    kUnlisted,    // neither in the menu nor found by name
};

struct DeviceFamily {
    int family;
    const char* menuGroup;   // family submenu label; several families share one
    const char* driver;      // driver class
    int blockSize;           // bytes per block
    int defaultSubtype;      // substituted when the family is chosen with subtype 0
};

struct DeviceEntry {
    int32_t type;
    const char* name;
    int32_t blocks;
    int32_t blockSize = 0;       // 0: the family's block size
    int32_t addrSize = 0;        // address units decoded; 0: same as blocks
    int32_t progSize = 0;        // split: program memory bytes, micros only
    AvrEngine avrEngine = AvrEngine::kNone;
    // The write page: what one write may fill. AVR: the flash page of an
    // AtMegaBus; EEPROM: the page buffer of the named part, as its datasheet
    // gives it (where an entry names two parts, the smaller); 0: none.
    int32_t pageBytes = 0;
    PageCompletion completion = PageCompletion::kPoll;
    Listing listing = Listing::kMenu;
    // What the chip answers when asked who it is, unique within the family;
    // -1: none. AVR: signature bytes 1 and 2 (byte 0 is the maker's);
    // PIC16F8xx: the device id without its revision bits; SPI flash: the
    // JEDEC id (maker, memory type, capacity).
    int32_t chipId = -1;
    int32_t chipIdOld = -1;      // what early parts of the type answer instead
    // AVR: a calibrated internal RC oscillator, whose calibration byte can be read.
    bool oscCalibration = true;
    // PIC16: the longest erase/program cycle after Begin Programming (0x08),
    // by the part's programming specification; 0: the engine's default.
    int32_t programCycleMs = 0;
    // The names and masks of the lock and fuse bits; nullptr: none to edit bit by bit.
    const BitLayout* bits = nullptr;
    // The lock bits must be written before the fuses (AT90S2333/4433).
    bool lockBitsFirst = false;
    // The configuration bits are the chip's configuration register (the
    // 24C65's security and high-endurance blocks), edited as block fields.
    bool configRegister = false;
    // The command id of the type's Device menu entry (its submenu is the
    // family's menu group); 0: none. A kByNameOnly type may have one
    // without a submenu, which scripts and settings select it by.
    int32_t menuId = 0;
};

// The families in menu order and every entry, grouped by family, each
// family in its array order.
std::span<const DeviceFamily> DeviceFamilies();
std::span<const DeviceEntry> DeviceCatalogue();

const DeviceFamily* FindDeviceFamily(int family);   // nullptr if not catalogued
const DeviceEntry* FindDeviceEntry(int32_t type);   // nullptr if not catalogued

// Catalogue lookups; "not found" is a value, never a failure.
int GetTypeIndex(int32_t type);                     // index within its family, -1 if absent
int GetTypeSize(int family, int subtype);           // block count, 0 if absent
int GetTypeAddrSize(int family, int subtype);       // address-space size, -1 if absent
int GetTypeProgSize(int family, int subtype);       // split, 0 if absent or no program memory
const char* GetTypeName(int family, int subtype);   // nullptr if absent
const char* GetTypeNameById(int32_t type);          // nullptr if absent
int32_t GetTypeFromSize(int family, int blocks);    // first entry in array order, -1 if none
int32_t GetTypeFromName(const char* text);          // ignores letter case, -1 if none
int32_t GetTypeFromChipId(int family, int chipId);  // the type that answers so, -1 if none
// A name that GetTypeFromName reads back as this very type: the part name,
// or, where another family has the same part name, the part name followed by
// its organisation ("9346x8"); empty if absent.
std::string GetTypeUniqueName(int32_t type);

// Block size of a family (0 if not catalogued) and of one entry (0 if absent).
int GetFamilyBlockSize(int family);
int GetTypeBlockSize(int family, int subtype);

// Subtype the document substitutes when a family is chosen with subtype 0.
int GetFamilyDefaultSubtype(int family);

#endif
