// Pieces of hex editing that need no toolkit: the text forms of bytes on the
// clipboard and in the find field, searching the image, reading an address,
// and the record of one image change with a plain undo history for backends
// without an undo framework of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Bytes as hex text: "41 42 0A".
std::string BytesToHexText(const uint8_t* data, size_t count);
// Hex text to bytes: pairs of hex digits, optionally "0x"-prefixed, separated
// by blanks, commas or line breaks or not at all. False with a reason for
// anything else (an odd digit count, a stray character, nothing at all).
bool ParseHexText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error);
// An address typed by the user: hexadecimal, optionally "0x"-prefixed or
// "h"-suffixed. Must lie below limit. False with a reason otherwise.
bool ParseAddress(const std::string& text, int limit, int& address, std::string& error);
// First occurrence of pattern in data[0, size) at or after from, wrapping
// round to the start; -1 when none.
int FindBytes(const uint8_t* data, int size, const std::vector<uint8_t>& pattern, int from);

// One change of the image: bytes at offset went from before to after.
struct ImageChange {
  std::string label;
  int offset = 0;
  std::vector<uint8_t> before;
  std::vector<uint8_t> after;
  int cursorBefore = 0;  // edit cursor before and after the change
  int cursorAfter = 0;
  bool typing = false;   // typed keys: joins the typed change before it
};

// The change between two copies of an image, cut to the bytes that differ;
// false when they are equal.
bool DiffImages(const uint8_t* before, const uint8_t* after, int size, ImageChange& change);
// Joins next into into when both are typing on adjacent or the same bytes.
bool MergeTyping(ImageChange& into, const ImageChange& next);

// The window's undo history. Changes are pushed after they were made; undo
// and redo hand them back to the apply function.
class EditHistory {
 public:
  using Apply = std::function<void(const ImageChange& change, bool undo)>;
  virtual ~EditHistory() = default;
  virtual void SetApply(Apply apply) = 0;
  virtual void Push(ImageChange change) = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual bool CanUndo() const = 0;
  virtual bool CanRedo() const = 0;
  virtual void Clear() = 0;
};

class SimpleEditHistory : public EditHistory {
 public:
  void SetApply(Apply a) override { apply = std::move(a); }
  void Push(ImageChange change) override;
  void Undo() override;
  void Redo() override;
  bool CanUndo() const override { return done > 0; }
  bool CanRedo() const override { return done < changes.size(); }
  void Clear() override { changes.clear(); done = 0; }

 private:
  Apply apply;
  std::vector<ImageChange> changes;
  size_t done = 0;  // changes[0, done) are in effect
};
