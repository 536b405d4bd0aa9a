// "Configuration and Security bits": the document's lock and fuse values as
// one check box per bit, laid out per device type from the bit table, with
// buttons that make the caller write the bits to the chip or read them from
// it. The "2464/2465" shows its block protection as three numbers instead.
#pragma once

#include <cstdint>
#include <string>

#include "gui/gui.h"

namespace bitsdlg {

// Control ids; a box is addressed by its group (0 holds bits 31-24) and its
// bit within the group.
inline constexpr int kLockFrame = 100;
inline constexpr int kLockGroupFrame = 101;  // + group
inline constexpr int kFuseFrame = 110;
inline constexpr int kFuseGroupFrame = 111;  // + group
inline constexpr int kLockBox = 200;         // + 8 * group + (7 - bit)
inline constexpr int kFuseBox = 300;
inline constexpr int kLegendFrame = 400;
inline constexpr int kLegendChecked = 401;
inline constexpr int kLegendUnchecked = 402;
inline constexpr int kDatasheetText = 403;
inline constexpr int kSpacer = 500;
inline constexpr int kClearAll = 501;
inline constexpr int kSetAll = 502;
inline constexpr int kWrite = 503;
inline constexpr int kRead = 504;
inline constexpr int kBlocksFrame = 600;
inline constexpr int kFirstBlockLabel = 601;
inline constexpr int kBlockCountLabel = 602;
inline constexpr int kEnduranceLabel = 603;
inline constexpr int kFirstBlock = 604;
inline constexpr int kBlockCount = 605;
inline constexpr int kEnduranceBlock = 606;
inline constexpr int kLockHex = 700;  // + group: the byte as the chip stores it, in hex, editable
inline constexpr int kFuseHex = 710;
inline constexpr int kHexLegend = 404;
inline constexpr int kMeaning = 720;  // what the fuse fields mean, and lock-out warnings

constexpr int LockBox(int group, int bit) { return kLockBox + 8 * group + (7 - bit); }
constexpr int FuseBox(int group, int bit) { return kFuseBox + 8 * group + (7 - bit); }

}  // namespace bitsdlg

class fuseModalDialog {
 public:
  explicit fuseModalDialog(GuiBackend& gui, std::string title = "Configuration and Security bits");

  // 0 cancelled (values unchanged), 1 OK, 2 Write pressed, 3 Read pressed;
  // on 1-3 the values hold the edited bits. Read-only disables OK, Write,
  // Clear All and Set All.
  int ShowBits(const std::string& message, int32_t type, uint32_t& lock, uint32_t& fuse,
               bool readOnly = false);

 private:
  DialogModel BitBoxes(int32_t type, uint32_t lock, uint32_t fuse, bool readOnly);
  DialogModel BlockFields(uint32_t lock, uint32_t fuse, bool readOnly);
  bool OnEvent(DialogModel& m, int id);

  GuiBackend& gui;
  std::string title;
  int writeRequested = 0;
  int readRequested = 0;
  int32_t shownType = 0;
  bool type2464 = false;
};

// The window's bits dialog: shows the dialog for the type, editable.
int RunBitsDialog(GuiBackend& gui, int32_t type, uint32_t& lock, uint32_t& fuse);
