// The SPI NOR flash chips (family 0x14). The chip's JEDEC id must be the
// selected type's; its facts (erase sizes, busy maxima, protection layout)
// are the catalogue's. The Auto type takes the part its id names, or for a
// chip the catalogue does not know, the geometry of its SFDP tables. A
// write reads the chip first, erases and programs only the 4 KiB sectors
// that differ, each with the largest erase that covers only sectors to
// change, and reads them back. When the chip's contents are known already
// (the digests of its last whole read or write, taken from this very chip,
// or a file the user says it holds), the write reads nothing first: it
// erases and programs the sectors whose digest differs from the image's. Block protection is
// read before anything is erased: a change inside the protected range is
// refused with the bits named; clearing them is a write of the lock bits
// (status register 1 in bits 7..0, status register 2 in bits 15..8).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/spiflash.h"
#include "devices/device.h"

class SpiFlashBus;

// The bytes [begin, end) the status bits protect from program and erase.
struct FlashRange {
  long begin = 0;
  long end = 0;
  bool Touches(long from, long to) const { return from < end && to > begin; }
};
FlashRange ProtectedRange(const SpiFlashFacts& facts, long size, int status1, int status2);
// The protection bits that are set, as the datasheet names them ("BP1 BP0 TB").
std::string ProtectionBitsText(const SpiFlashFacts& facts, int status1, int status2);

// What a chip's JESD216 basic flash parameter table says of it.
struct SfdpFacts {
  long long bytes = 0;
  long eraseBytes[4] = {};
  int eraseOpcodes[4] = {};
  int pageBytes = 256;
  int addressBytes = 3;
  std::string Text() const;
};
// The SFDP header (16 bytes) and the basic table it points to; false when
// they are no JESD216 tables.
bool ParseSfdp(const uint8_t* header, int headerLength, const uint8_t* table, int tableLength, SfdpFacts& out);

// The chip's SFDP tables; false without them.
bool ReadSfdpFacts(SpiFlashBus& engine, SfdpFacts& out);
// "its SFDP tables give ..." of the chip on the engine, empty without tables.
std::string SfdpDescription(SpiFlashBus& engine);

// A 128-bit digest of one 4 KiB sector: two 64-bit lanes, each a chain of
// bijective mixes over the sector's words, so that a changed sector goes
// unnoticed only when both lanes collide by chance.
struct FlashSectorDigest {
  uint64_t a = 0, b = 0;
  bool operator==(const FlashSectorDigest&) const = default;
};
FlashSectorDigest DigestOfSector(const uint8_t* sector);
std::vector<FlashSectorDigest> DigestsOf(const uint8_t* image, long size);

// What a chip is known to hold without reading it: a digest per 4 KiB
// sector, and whose chip that is.
struct KnownFlashContents {
  std::vector<FlashSectorDigest> sectors;  // empty: nothing is known
  // The chip they were taken from; -1 when the user said what it holds
  // (any chip of the selected type is taken to hold it).
  int jedecId = -1;
  std::vector<uint8_t> uniqueId;  // empty where the part has none
  // How the sectors a write leaves alone are known, for its report
  // ("were taken as read at the last read of this chip").
  std::string source;

  bool Known() const { return !sectors.empty(); }
  void Forget() { *this = KnownFlashContents{}; }
};
inline constexpr const char* kTakenAsRead = "were taken as read at the last read of this chip";

class SpiFlash : public Device {
 public:
  static constexpr int kSectorBytes = 4096;

  SpiFlash(MemoryImage* doc, BusIO* bus);
  ~SpiFlash() override;

  // > 0 when the chip answers the selected type's id.
  int Probe(int probe) override;
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  // 1 equal, 0 different, or an error.
  int Verify(int type) override;
  int Erase(int probe, int type) override;
  int SecurityRead(uint32_t& bits) override;
  int SecurityWrite(uint32_t bits) override;

  // What the last Write erased and programmed: the sectors that differed
  // of all, and whether the chip was read first.
  struct WriteCounts {
    int erased4K = 0, erased32K = 0, erased64K = 0, pages = 0;
    int sectors = 0, sectorsTotal = 0;
    bool readFirst = true;
  };
  const WriteCounts& LastWrite() const { return counts; }
  // "wrote 41 of 4096 sectors; the others were taken as read at the last
  // read of this chip" after a write that read nothing first, else empty.
  const std::string& LastWriteNote() const { return writeNote; }

  // Where the driver keeps what the chip is known to hold (null: nowhere).
  // Every whole read, verify and write that goes through leaves the chip's
  // digests there; every failure, erase and status write forgets them.
  void UseKnownContents(KnownFlashContents* record) { known = record; }

  // What the Auto type took from the chip at its last identification: the
  // catalogue type its JEDEC id names (-1 for a chip known by its SFDP
  // tables alone), and a text saying which.
  int32_t AdoptedType() const { return adoptedType; }
  const std::string& Adopted() const { return adopted; }

 private:
  // Identifies the chip and sets the address mode: 0, or the failure.
  int Begin();
  // The selected type's facts, and the chip's id checked against it.
  int CheckIdentity(int32_t type);
  // The Auto type: the facts and the size of the chip that answers id.
  int Adopt(int id);
  void End();
  int ReadAll(uint8_t* to, int size);
  // The chip's factory unique id, where the part has one: 0 or the failure.
  int ReadUniqueId();
  // Whether the known contents are this chip's, of this size.
  bool KnowsChip(int size) const;
  void Remember(std::vector<FlashSectorDigest> digests, const std::string& source);
  void Forget();
  // Erases and programs the sectors that differ (needsErase: those that
  // need an erase first); chip holds the chip's bytes, or is null when
  // they are not known (then every sector that differs is erased).
  int EraseAndProgram(const uint8_t* want, uint8_t* chip, const std::vector<char>& differs,
                      const std::vector<char>& needsErase, int size);
  int ProgramRange(long from, long to, const uint8_t* want, const uint8_t* chip);
  int Refusal(long from, long to);

  SpiFlashBus* engine = nullptr;
  const SpiFlashFacts* facts = nullptr;
  WriteCounts counts;
  SpiFlashFacts sfdpFacts{};
  int32_t adoptedType = -1;
  std::string adopted;
  // The chip's identity as Begin found it.
  int chipId = -1;
  std::vector<uint8_t> chipUniqueId;
  KnownFlashContents* known = nullptr;
  std::string writeNote;
  // The last write read the chip it wrote: a verify right after it has no more to read.
  bool writeReadItsChip = false;
};
