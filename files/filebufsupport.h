// What the format classes share in reaching the document: its geometry for a
// save, and a text load into a scratch copy of the image that reaches the
// document only when the whole file was read without error.
#pragma once

#include <functional>

#include "base/result.h"
#include "files/linesource.h"
#include "files/textimage.h"

class MemoryImage;

SaveGeometry GeometryOf(MemoryImage* doc);

using TextReader = std::function<TextLoadResult(LineSource&, const LoadTarget&)>;

// Opens the document's file (-3 when it is missing or no regular file) and
// runs read over it with the given origin, storing only inside the region of
// fileType and loadType and counting the rest in spill. On success the
// scratch image replaces the document's, whose note text and bank roll-over
// code are cleared when clearNotes is set; on failure the document is
// untouched and errorLine tells the line to blame (0 when none).
// missingEnd tells that a loaded file lacked the end record of its format,
// shift (when given) where a reader placed the file lower than its addresses.
Counted LoadTextIntoDocument(MemoryImage* doc, int fileType, int loadType, long origin, const TextReader& read,
                             bool clearNotes, int& errorLine, LoadSpill& spill, bool& missingEnd,
                             LoadShift* shift = nullptr);

// Writes content over the document's file as a whole.
Result SaveIntoDocumentFile(MemoryImage* doc, const std::string& content);
// What a save answers: the count once the file is written, else the failure.
inline Counted Saved(Result written, int count) {
  return written.Ok() ? Counted{{}, count} : Counted{std::move(written), 0};
}
