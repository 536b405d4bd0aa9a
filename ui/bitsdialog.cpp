#include "ui/bitsdialog.h"

#include <utility>

#include "ui/bittable.h"
#include "ui/dialogs_controls.h"

using namespace bitsdlg;
using namespace dlg;

namespace {

// Bit of a value that box (group, bit) stands for.
constexpr uint32_t ValueBit(int group, int bit) { return 1u << (8 * (3 - group) + bit); }

bool IsBitBox(int id) {
  return (id >= kLockBox && id < kLockBox + 32) || (id >= kFuseBox && id < kFuseBox + 32);
}

// A group's byte as the chip stores it: the boxes hold 1 for a programmed
// bit, which the chip (and its datasheet) writes as 0, except in an SPI
// flash's status register.
std::string ChipHex(int32_t type, bool lock, int group, unsigned groupByte) {
  return Printf("%02X", ChipByteOf(type, lock, group, groupByte));
}

// One outer frame ("Lock" or "Fuses") with its four group frames of eight
// boxes. Without a record every group shows and every box is a disabled bit number.
void AddBitFrame(DialogModel& m, int32_t type, int frameId, const char* title, int groupFrameId,
                 int (*boxId)(int, int), const BitGroup* groups, uint32_t value) {
  DialogControl frame = Frame(frameId, title);
  bool anyShown = groups == nullptr;
  for (int g = 0; g < 4 && groups; ++g) anyShown = anyShown || groups[g].mask != 0;
  frame.hidden = !anyShown;
  m.controls.push_back(frame);
  for (int g = 0; g < 4; ++g) {
    DialogControl group = Frame(groupFrameId + g, "", {frameId});
    group.hidden = groups != nullptr && groups[g].mask == 0;
    m.controls.push_back(group);
    for (int bit = 7; bit >= 0; --bit) {
      const char* label = groups ? BitLabel(groups[g], bit) : BitLabel(BitGroup{}, bit);
      DialogControl box = Check(boxId(g, bit), label, (value & ValueBit(g, bit)) != 0, {},
                                {groupFrameId + g, bit == 7 ? 0 : boxId(g, bit + 1)});
      box.enabled = groups != nullptr && (groups[g].mask >> bit) & 1;
      m.controls.push_back(box);
    }
    const bool lock = frameId == kLockFrame;
    m.controls.push_back(Field((lock ? kLockHex : kFuseHex) + g,
                               ChipHex(type, lock, g, (value >> (8 * (3 - g))) & 0xFF), 3,
                               ChipBitsInverted(type) ? "The byte as the chip stores it, in hex: a programmed bit is 0"
                                                      : "The byte as the chip stores it, in hex: a set bit is 1",
                               {groupFrameId + g, boxId(g, 0)}));
  }
}

int (*BoxIdOf(int hexId))(int, int) { return hexId >= kFuseHex ? FuseBox : LockBox; }
bool IsLockHex(int hexId) { return hexId < kFuseHex; }

// The byte of one group as its boxes show it.
unsigned GroupByte(const DialogModel& m, int (*boxId)(int, int), int g) {
  unsigned byte = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (m.Value(boxId(g, bit))) byte |= 1u << bit;
  return byte;
}

void ShowGroupHex(DialogModel& m, int32_t type, int hexId) {
  m.SetText(hexId, ChipHex(type, IsLockHex(hexId), hexId % 10, GroupByte(m, BoxIdOf(hexId), hexId % 10)));
  if (DialogControl* c = m.Find(hexId)) c->invalid = false;
}

// A byte typed in hex sets the boxes the user may change; the others keep
// their state, and the field then shows what the boxes hold.
void ApplyGroupHex(DialogModel& m, int32_t type, int hexId) {
  DialogControl* field = m.Find(hexId);
  if (field == nullptr) return;
  std::string text = field->text;
  long byte = 0;
  const int mask = ChipByteMask(type, IsLockHex(hexId), hexId % 10);
  if (!ParseNumber(text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? text : "0x" + text, 0, mask,
                   byte)) {
    field->invalid = !text.empty();
    return;
  }
  field->invalid = false;
  int (*boxId)(int, int) = BoxIdOf(hexId);
  for (int bit = 0; bit < 8; ++bit)
    if (DialogControl* box = m.Find(boxId(hexId % 10, bit)); box && box->enabled)
      box->value = (((byte >> bit) & 1) == 0) == ChipBitsInverted(type);
}

uint32_t CollectBits(const DialogModel& m, int (*boxId)(int, int)) {
  uint32_t value = 0;
  for (int g = 0; g < 4; ++g)
    for (int bit = 0; bit < 8; ++bit)
      if (m.Value(boxId(g, bit))) value |= ValueBit(g, bit);
  return value;
}

std::string MeaningText(int32_t type, uint32_t fuse) {
  std::string text = FuseMeanings(type, fuse);
  const std::string warning = LockoutWarning(type, fuse);
  if (!warning.empty()) text += (text.empty() ? "" : "\n") + warning;
  return text;
}

}  // namespace

fuseModalDialog::fuseModalDialog(GuiBackend& g, std::string t) : gui(g), title(std::move(t)) {}

DialogModel fuseModalDialog::BitBoxes(int32_t type, uint32_t lock, uint32_t fuse, bool readOnly) {
  const BitRecord* record = FindBitRecord(type);
  DialogModel m;
  AddBitFrame(m, type, kLockFrame, "Lock", kLockGroupFrame, LockBox, record ? record->lock : nullptr,
              lock);
  AddBitFrame(m, type, kFuseFrame, "Fuses", kFuseGroupFrame, FuseBox, record ? record->fuse : nullptr,
              fuse);

  m.controls.push_back(Frame(kLegendFrame, ""));
  // An SPI flash's status register keeps a set bit as 1.
  const bool inverted = ChipBitsInverted(type);
  DialogControl checked = Check(kLegendChecked,
                                inverted ? "Checked items means programmed (bit = 0)" : "Checked items means set (bit = 1)",
                                true, {}, {kLegendFrame});
  checked.enabled = false;
  DialogControl unchecked = Check(kLegendUnchecked,
                                  inverted ? "UnChecked items means unprogrammed (bit = 1)"
                                           : "UnChecked items means clear (bit = 0)",
                                  false, {}, {kLegendFrame, 0, kLegendChecked});
  unchecked.enabled = false;
  m.controls.push_back(checked);
  m.controls.push_back(unchecked);
  m.controls.push_back(Label(kHexLegend, inverted ? "Hex: each byte as the chip stores it (programmed bit = 0)"
                                                : "Hex: each byte as the chip stores it (set bit = 1)"));
  m.controls.push_back(Label(kDatasheetText, "Refer to device datasheet, please"));
  DialogControl meaning;
  meaning.id = kMeaning;
  meaning.kind = ControlKind::MultiLineText;
  meaning.text = MeaningText(type, fuse);
  meaning.title = " ";
  m.controls.push_back(meaning);

  m.controls.push_back(Cancel());
  m.controls.push_back(Ok());
  m.controls.push_back(Spacer(kSpacer));
  m.controls.push_back(Button(kClearAll, " C&lear All ", "All bits to '0'"));
  m.controls.push_back(Button(kSetAll, " &Set All ", "All bits to '1'"));
  m.controls.push_back(Button(kWrite, " &Write ", "Write bits to the device"));
  m.controls.push_back(Button(kRead, " &Read ", "Read bits from the device"));
  for (int id : {kOkId, kWrite, kClearAll, kSetAll}) m.SetEnabled(id, !readOnly);
  return m;
}

DialogModel fuseModalDialog::BlockFields(uint32_t lock, uint32_t fuse, bool readOnly) {
  DialogModel m;
  m.controls = {
      Frame(kBlocksFrame, "Blocks"),
      Label(kFirstBlockLabel, " First Block to Lock ", {kBlocksFrame}),
      Label(kBlockCountLabel, " N.of Blocks to Lock ", {kBlocksFrame, 0, kFirstBlockLabel}),
      Label(kEnduranceLabel, " High endurance block", {kBlocksFrame, 0, kBlockCountLabel}),
      Field(kFirstBlock, Printf("%u", (lock >> 4) & 0x0F), 8, "", {kBlocksFrame, kFirstBlockLabel}),
      Field(kBlockCount, Printf("%u", lock & 0x0F), 8, "", {kBlocksFrame, kBlockCountLabel}),
      Field(kEnduranceBlock, Printf("%u", fuse & 0x0F), 8, "", {kBlocksFrame, kEnduranceLabel}),
      Cancel(),
      Ok(),
  };
  m.SetEnabled(kOkId, !readOnly);
  return m;
}

// Clear All and Set All change only the boxes the user may change: a bit
// such as RSTDISBL or SPIEN set or cleared wholesale would cut the chip off
// from serial programming.
bool fuseModalDialog::OnEvent(DialogModel& m, int id) {
  if (IsBitBox(id) || (id >= kLockHex && id < kLockHex + 4) || (id >= kFuseHex && id < kFuseHex + 4)) {
    if (!IsBitBox(id)) ApplyGroupHex(m, shownType, id);
    for (int g = 0; g < 4; ++g)
      for (int hexId : {kLockHex + g, kFuseHex + g})
        if (hexId != id) ShowGroupHex(m, shownType, hexId);
    m.SetText(kMeaning, MeaningText(shownType, CollectBits(m, FuseBox)));
    return false;
  }
  switch (id) {
    case kClearAll:
    case kSetAll:
      for (DialogControl& c : m.controls)
        if (IsBitBox(c.id) && c.enabled) c.value = id == kSetAll ? 1 : 0;
      for (int g = 0; g < 4; ++g)
        for (int hexId : {kLockHex + g, kFuseHex + g}) ShowGroupHex(m, shownType, hexId);
      m.SetText(kMeaning, MeaningText(shownType, CollectBits(m, FuseBox)));
      return false;
    case kWrite:
      writeRequested = 1;
      return true;
    case kRead:
      readRequested = 1;
      return true;
    case kOkId:
      // The 2464/2465 block numbers are four bits each.
      return type2464 ? CheckNumberFields(m, {{kFirstBlock, 0, 15}, {kBlockCount, 0, 15}, {kEnduranceBlock, 0, 15}})
                      : true;
    case kCancelId:
      return true;
    default:
      return false;
  }
}

int fuseModalDialog::ShowBits(const std::string& message, int32_t type, uint32_t& lock,
                              uint32_t& fuse, bool readOnly) {
  writeRequested = 0;
  readRequested = 0;
  shownType = type;
  const bool blocks = TypeHasBitBlocks(type);
  type2464 = blocks;
  DialogModel m = blocks ? BlockFields(lock, fuse, readOnly) : BitBoxes(type, lock, fuse, readOnly);
  m.title = title;
  m.message = message;
  m.onEvent = [this](DialogModel& d, int id, int) { return OnEvent(d, id); };

  const int closedBy = gui.RunModalDialog(m);
  if (closedBy == kCancelId) return 0;
  if (closedBy == kWrite) writeRequested = 1;
  if (closedBy == kRead) readRequested = 1;

  // Any other way of closing leaves the values as they were.
  if (closedBy != kOkId && closedBy != kWrite && closedBy != kRead) return 0;
  if (blocks && !CheckNumberFields(m, {{kFirstBlock, 0, 15}, {kBlockCount, 0, 15}, {kEnduranceBlock, 0, 15}}))
    return 0;
  if (blocks) {
    const auto first = static_cast<uint32_t>(ParseAuto(m.Text(kFirstBlock)));
    const auto count = static_cast<uint32_t>(ParseAuto(m.Text(kBlockCount)));
    const auto endurance = static_cast<uint32_t>(ParseAuto(m.Text(kEnduranceBlock)));
    lock = ((first << 4) & 0xF0) | (count & 0x0F);
    fuse = endurance & 0x0F;
  } else {
    lock = CollectBits(m, LockBox);
    fuse = CollectBits(m, FuseBox);
  }

  if (readRequested) return 3;
  if (writeRequested) return 2;
  return 1;
}

int RunBitsDialog(GuiBackend& gui, int32_t type, uint32_t& lock, uint32_t& fuse) {
  fuseModalDialog dialog(gui);
  return dialog.ShowBits("", type, lock, fuse, false);
}
