// The Edit menu of the hex editor: undo and redo, the clipboard, find and go
// to address, and the recording of the commands that replace the image.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "ui/dialogs_controls.h"
#include "ui/e2cmdwindow.h"
#include "ui/menutable.h"

namespace {

struct RecordedCommand {
  int ids[3];
  const char* label;
  bool marksChanged;  // a read or load makes the image its source again
  bool span = false;  // changes the image through FillBuffer alone
};

constexpr RecordedCommand kRecorded[] = {
    {{kMenuReadAll, kToolReadAll}, "Read", false},
    {{kMenuReadProg, kToolReadProg}, "Read", false},
    {{kMenuReadData, kToolReadData}, "Read", false},
    {{kMenuOpen, kToolOpen}, "Load", false},
    {{kMenuOpenProg, kToolOpenProg}, "Load", false},
    {{kMenuOpenData, kToolOpenData}, "Load", false},
    {{kMenuReload, kToolReload}, "Load", false},
    {{kMenuLastFile, kMenuPreviousFile}, "Load", false},
    {{kMenuFillBuffer}, "Fill", true, true},
    {{kMenuClearBuffer}, "Clear", true, true},
    {{kMenuDoubleBank}, "Double Bank", true},
    {{kMenuByteSwap}, "Byte Swap", true},
    {{kMenuSerialNumber, kToolSerialNumber}, "Serial Number", true},
    {{kMenuReadCalibration}, "Calibration Byte", true},
    {{kMenuProgram, kToolProgram}, "Program", true},
    {{kMenuLoadAndRun, kToolScript, kMenuRunScript}, "Script", true},
};

const RecordedCommand* FindRecorded(int id) {
  for (const RecordedCommand& r : kRecorded)
    if (std::find(std::begin(r.ids), std::end(r.ids), id) != std::end(r.ids)) return &r;
  return nullptr;
}

constexpr const char* kEditingOff =
    "The buffer is protected.\nSwitch on \"Edit Buffer enabled\" in the Edit menu to change it";

}  // namespace

void e2CmdWindow::RunRecorded(int id, const std::function<void()>& run) {
  const RecordedCommand* rec = document ? FindRecorded(id) : nullptr;
  std::vector<uint8_t> before;
  // A fill keeps the bytes it changes; anything else, the whole image.
  if (rec && rec->span) document->StartSpanRecord();
  else if (rec) before.assign(document->GetBufPtr(), document->GetBufPtr() + document->GetBufSize());
  e2AppWinInfo* recording = rec && rec->span ? document : nullptr;
  run();
  int offset = 0;
  const bool spanChanged = recording && recording->TakeSpanRecord(offset, before);
  if (!document || !view) return;
  if (spanChanged && document == recording) view->RecordSpan(offset, before, rec->label, rec->marksChanged);
  else if (rec && !rec->span) view->RecordChange(before, rec->label, rec->marksChanged);
  if (document->GetStoredCount() != storedSeen) {
    // Written to the chip or saved: what is shown is what went out.
    storedSeen = document->GetStoredCount();
    view->MarkClean();
  }
  view->Draw();
  UpdateEditMenu();
}

void e2CmdWindow::UpdateEditMenu() {
  face->SetMenuEnabled(kMenuUndo, history->CanUndo());
  face->SetMenuEnabled(kMenuRedo, history->CanRedo());
}

bool e2CmdWindow::EditingOn() {
  if (view && view->IsEditEnabled()) return true;
  Notice(kEditingOff);
  return false;
}

void e2CmdWindow::DoUndo() {
  history->Undo();
  UpdateEditMenu();
}

void e2CmdWindow::DoRedo() {
  history->Redo();
  UpdateEditMenu();
}

void e2CmdWindow::DoCopy() {
  if (!view || !document) return;
  const auto [begin, end] = view->SelectionOrCursor();
  if (end <= begin) return;
  const uint8_t* buf = document->GetBufPtr();
  std::vector<uint8_t> bytes(buf + begin, buf + end);
  std::string text;
  if (view->InTextColumn()) {
    for (uint8_t b : bytes) text += std::isprint(b) ? static_cast<char>(b) : '.';
  } else {
    text = BytesToHexText(bytes.data(), bytes.size());
  }
  gui.SetClipboard(text, bytes);
}

void e2CmdWindow::DoCut() {
  if (!view || !document || !EditingOn()) return;
  DoCopy();
  // The image has a fixed size: what is cut out becomes erased bytes.
  const auto [begin, end] = view->SelectionOrCursor();
  view->ReplaceBytes(begin, std::vector<uint8_t>(end - begin, 0xFF), "Cut");
}

void e2CmdWindow::DoPaste() {
  if (!view || !document || !EditingOn()) return;
  std::string text;
  std::vector<uint8_t> bytes;
  bool raw = false;
  gui.GetClipboard(text, bytes, raw);
  if (!raw) {
    std::string error;
    if (view->InTextColumn()) {
      bytes.assign(text.begin(), text.end());
      if (bytes.empty()) error = "the clipboard holds no text";
    } else if (!ParseHexText(text, bytes, error)) {
      error = "the clipboard holds no hex bytes: " + error;
    }
    if (!error.empty()) {
      Fail("Nothing pasted: " + error);
      return;
    }
  }
  const int at = view->SelectionOrCursor().first;
  const int room = document->GetImageSize() - at;
  view->ReplaceBytes(at, bytes, "Paste");
  if (static_cast<int>(bytes.size()) > room)
    Notice(dlg::Printf("Pasted %d of %zu bytes: the rest lies beyond the end of the image", room,
                       bytes.size()));
}

void e2CmdWindow::DoFind() {
  if (!view || !document) return;
  enum { kMsg = 380, kText = 381, kHex = 382, kChars = 383 };
  DialogModel m;
  m.title = "Find";
  m.message = "Hex bytes (as 41 42 0A) or text to find";
  m.controls = {
      dlg::Message(kMsg),
      dlg::Field(kText, findTyped, 40, "What to find", {0, 0, kMsg}),
      dlg::Radio(kHex, "&Hex bytes", !findText, "", {0, 0, kText}),
      dlg::Radio(kChars, "&Text", findText, "", {0, kHex, kText}),
      dlg::Cancel(),
      dlg::Ok(),
  };
  if (gui.RunModalDialog(m) != kOkId) return;
  const std::string typed = m.Text(kText);
  const bool asText = m.Value(kChars) != 0;
  std::vector<uint8_t> pattern;
  std::string error;
  if (asText) {
    pattern.assign(typed.begin(), typed.end());
    if (pattern.empty()) error = "no text given";
  } else {
    ParseHexText(typed, pattern, error);
  }
  if (!error.empty()) {
    Fail("Cannot search: " + error);
    return;
  }
  findTyped = typed;
  findText = asText;
  findPattern = std::move(pattern);
  DoFindNext();
}

void e2CmdWindow::DoFindNext() {
  if (!view || !document) return;
  if (findPattern.empty()) {
    DoFind();
    return;
  }
  const int from = view->GetCursorByte();
  if (!view->Find(findPattern)) {
    Notice("\"" + findTyped + "\" not found");
    return;
  }
  // The search goes on from the start after the last match: say so, or
  // the user takes the first match again for a new one.
  const int at = view->GetCursorByte();
  if (at <= from) {
    char where[32];
    std::snprintf(where, sizeof where, " at 0x%04X", at);
    face->AppendLog("Find wrapped to the start: \"" + findTyped + "\" found" + where, false);
    face->SetStatusField(kStatusCursor, "Wrapped to the start; " + view->CursorText());
  }
}

void e2CmdWindow::DoGoTo() {
  if (!view || !document) return;
  enum { kMsg = 384, kAddress = 385 };
  DialogModel m;
  m.title = "Go to Address";
  m.message = "Address (hexadecimal)";
  m.controls = {
      dlg::Message(kMsg),
      dlg::Field(kAddress, dlg::Printf("%X", view->GetCursorByte()), 12, "Address", {0, 0, kMsg}),
      dlg::Cancel(),
      dlg::Ok(),
  };
  // Typing replaces the old address instead of appending to it.
  m.controls[1].selectText = true;
  if (gui.RunModalDialog(m) != kOkId) return;
  int address = 0;
  std::string error;
  if (!ParseAddress(m.Text(kAddress), document->GetImageSize(), address, error)) {
    Fail("Cannot go there: " + error);
    return;
  }
  view->GoTo(address);
}
