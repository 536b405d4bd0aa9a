// The window's side of the operations: those that run one of its dialogs,
// the recent-file and script menus, and the scripts it runs.
#include <chrono>
#include <cstdio>
#include <string>

#include "base/errors.h"
#include "catalogue/catalogue.h"
#include "operations/script.h"
#include "ui/bittable.h"
#include "ui/e2cmdwindow.h"
#include "settings/e2profile.h"
#include "ui/menutable.h"

namespace {

constexpr size_t kMaxPath = 260;

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RecentLabel(const std::string& path, int loadType) {
  std::string label = BaseName(path).substr(0, 254);
  if (loadType == kDataMem) label += " DATA";
  if (loadType == kProgMem) label += " PROG";
  return label;
}

}  // namespace

// ---------------------------------------------------------------------------
// Results in the log

void e2CmdWindow::Report(const std::string& text, bool failure) { face->AppendLog(WithDuration(text), failure); }

void e2CmdWindow::Fail(const std::string& text) {
  Report(text, true);
  Failure(text);
}

// A result of a long operation from the menus or the bars, with the time it took.
std::string e2CmdWindow::WithDuration(const std::string& text) const {
  if (!commandStart) return text;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - *commandStart).count();
  char took[32];
  std::snprintf(took, sizeof took, seconds < 10 ? " (%.2f s)" : " (%.1f s)", seconds);
  return text + took;
}

// ---------------------------------------------------------------------------
// Bits, fill and double bank

int e2CmdWindow::DoEditBits() {
  if (!document) return E2ERR_NOTSUPPORTED;
  // A copy: the dialog may be replaced while it runs.
  BitsDialogFn dialog = BitsDialogSlot();
  if (!dialog) {
    Fail("Operation not supported");
    return E2ERR_NOTSUPPORTED;
  }
  const int32_t type = static_cast<int32_t>(document->GetDeviceType());
  uint32_t lock = document->GetLockBits();
  uint32_t fuse = document->GetFuseBits();
  for (;;) {
    int answer = dialog(gui, type, lock, fuse);
    // No to writing: back to the dialog with the bits as they were edited.
    if (answer == 2 && !AskWriteBits(type, lock, fuse)) continue;
    if (answer == 1 || answer == 2) {
      document->SetLockBits(lock);
      document->SetFuseBits(fuse);
    }
    if (answer == 2) {
      const int written = ops.DoWriteBits();
      if (written == 0) Report("Security and configuration bits written", false);
    }
    if (answer != 3) break;
    ops.DoReadBits();
    lock = document->GetLockBits();
    fuse = document->GetFuseBits();
  }
  return 0;
}


int e2CmdWindow::DoFillBuffer() {
  if (!document) return E2ERR_NOTSUPPORTED;
  FillValues values = SharedFillValues();
  values.limit = FillLimit();
  if (!AskFill(gui, values)) return 0;
  if (values.to < values.from || values.from < 0 || values.from >= values.limit) {
    Fail("Bad parameters");
    return 0;
  }
  // Bytes beyond the device would reach no chip and only swell the files.
  if (values.to >= values.limit) values.to = values.limit - 1;
  SharedFillValues() = values;
  const long length = values.to - values.from + 1;
  if (ops.GetMessageLevel() == kLevelInteractive && RangeHoldsData(values.from, length, values.value) &&
      !AskYes(FillQuestion(values)))
    return 0;
  document->FillBuffer(static_cast<int>(values.from), values.value, static_cast<int>(length));
  document->SetModified(true);
  DrawHexView();
  RefreshStatus();
  return 0;
}


int e2CmdWindow::DoDoubleBank() {
  if (!document) return E2ERR_NOTSUPPORTED;
  if (!document->IsBufferValid()) {
    Notice("Buffer empty");
    return 0;
  }
  int32_t doubled = GetTypeFromSize(document->GetDeviceFamily(), document->GetBlockCount() * 2);
  if (doubled < 0) {
    Fail("Operation not supported");
    return 0;
  }
  document->DoubleBank();
  SelectDeviceType(doubled);
  return 0;
}


// ---------------------------------------------------------------------------
// Questions before the image or the chip loses what it holds

bool e2CmdWindow::AskWriteBits(int32_t type, uint32_t lock, uint32_t fuse) {
  if (ops.GetMessageLevel() != kLevelInteractive) return true;
  std::string text = "Write the security and configuration bits to the device?";
  const std::string risk = LockoutWarning(type, fuse);
  if (!risk.empty()) text += "\n\n" + risk;
  (void)lock;
  return AskYes(text);
}

// The last address a fill may reach: the device's end, or the buffer's for
// a device of unknown size.
long e2CmdWindow::FillLimit() const {
  if (!document) return 0;
  const int size = document->GetSize();
  return size > 0 && size <= document->GetBufSize() ? size : document->GetBufSize();
}

bool e2CmdWindow::RangeHoldsData(long from, long length, int value) const {
  if (!document || !document->IsBufferValid()) return false;
  const uint8_t* buf = document->GetBufPtr();
  for (long i = from; i < from + length && i < document->GetBufSize(); ++i)
    if (buf[i] != 0xFF && buf[i] != static_cast<uint8_t>(value)) return true;
  return false;
}

std::string e2CmdWindow::FillQuestion(const FillValues& v) {
  char text[96];
  std::snprintf(text, sizeof text, "Fill 0x%04lX - 0x%04lX with 0x%02lX?", v.from, v.to, static_cast<long>(v.value));
  return std::string(text) + "\nThe data in that range will be overwritten";
}

// ---------------------------------------------------------------------------
// Recent files

int RecentFileMenuId(int index) {
  if (index == 0) return kMenuLastFile;
  if (index == 1) return kMenuPreviousFile;
  return kMenuRecentFile3 + index - 2;
}

void e2CmdWindow::UpdateFileMenus() {
  if (!app.IsScriptMode()) {
    std::string script = app.GetLastScript();
    if (!script.empty() && script.size() < kMaxPath) {
      app.SetScriptFile(script);
      std::string shown = script.size() > 215 ? script.substr(script.size() - 215) : script;
      face->SetMenuLabel(kMenuRunScript, "&Run " + shown);
      face->SetMenuEnabled(kMenuRunScript, true);
    }
  }
  for (int i = 0; i < E2Profile::kRecentFileCount; ++i) {
    int type = kAllMem;
    const std::string path = app.GetRecentFileAt(i, type);
    const int id = RecentFileMenuId(i);
    face->SetMenuLabel(id, path.empty() ? "" : RecentLabel(path, type));
    face->SetMenuEnabled(id, !path.empty());
    // An entry without a file takes no row.
    face->SetMenuVisible(id, !path.empty());
  }
}

// ---------------------------------------------------------------------------
// Scripts

int e2CmdWindow::RunScript(bool checkOnly) {
  ScriptEngine engine(ops, DeviceTypeFromMenuName);
  return engine.Run(app.GetScriptFile(), checkOnly);
}

int e2CmdWindow::LoadAndRunScript() {
  static int filterIndex = 0;
  FileDialogRequest request;
  request.title = "Open script file";
  request.filters = {"*.e2s", "*"};
  request.filterIndex = filterIndex;
  if (!gui.SelectFile(request) || request.fileName.empty()) return E2ERR_USERABORT;
  filterIndex = request.filterIndex;
  switch (KindOfFile(request.fileName)) {
    case FileKind::kRegular:
      break;
    case FileKind::kOther:
      Notice("Not a regular file");
      return E2ERR_FILENOTFOUND;
    case FileKind::kMissing:
      Notice("File not found");
      return E2ERR_FILENOTFOUND;
  }
  const std::string previous = app.GetScriptFile();
  app.SetScriptFile(request.fileName);
  int result = RunScript(true);
  if (result != 0) {
    app.SetScriptFile(previous);
    return result;
  }
  app.SetLastScript(request.fileName);
  const std::string& path = request.fileName;
  face->SetMenuLabel(kMenuRunScript, path.size() >= 260 ? path : "&Run " + path);
  face->SetMenuEnabled(kMenuRunScript, true);
  return RunScript(false);
}

int e2CmdWindow::RunLastScript() {
  const std::string script = app.GetLastScript();
  if (script.empty() || script.size() >= 260) return 0;
  app.SetScriptFile(script);
  // Checked whole before its first command runs, as every script is.
  const int checked = RunScript(true);
  return checked != 0 ? checked : RunScript(false);
}
