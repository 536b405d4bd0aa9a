// The file commands of a session: open, save, save as, reload, the
// two recent-file entries, and the bookkeeping of the last files.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "base/errors.h"
#include "base/atomicfile.h"
#include "base/regularfile.h"
#include "files/fileformat.h"
#include "operations/session.h"
#include "settings/e2profile.h"

namespace {

struct ImageFilters {
  std::array<std::string, kImageFilterCount> patterns;
  std::array<std::string, kImageFilterCount> labels;
  std::array<int, kImageFilterCount> formats{};
};

// "Intel HEX (*.hex *.ihx)": a filter shows its name and every pattern it
// stands for; its pattern is the first of them.
ImageFilters MakeImageFilters() {
  ImageFilters f;
  std::string every;
  size_t row = 0;
  auto add = [&](const std::string& pattern, const std::string& name, const std::string& shown, int format) {
    f.patterns[row] = pattern;
    f.labels[row] = name + " (" + shown + ")";
    f.formats[row] = format;
    ++row;
  };
  for (const FileFormatRecord& format : FileFormats()) {
    std::string shown;
    for (const char* ext : format.extensions)
      if (ext) shown += (shown.empty() ? "*" : " *") + std::string(ext);
    add("*" + std::string(format.extensions[0]), format.filterName, shown, format.id);
    every += (every.empty() ? "" : " ") + shown;
  }
  for (const FileFormatRecord& format : FileFormats())
    for (const char* alias : format.aliases)
      if (alias) {
        add("*" + std::string(alias), format.filterName, "*" + std::string(alias), format.id);
        every += " *" + std::string(alias);
      }
  add("*", "All files", "*", -1);
  add(every, "All supported files", every, -1);
  return f;
}

const ImageFilters& Filters() {
  static const ImageFilters filters = MakeImageFilters();
  return filters;
}

}  // namespace

const std::array<std::string, kImageFilterCount> kImageFileFilters = Filters().patterns;
const std::array<std::string, kImageFilterCount> kImageFilterLabels = Filters().labels;
const std::array<int, kImageFilterCount> kImageFilterFormats = Filters().formats;

namespace {

constexpr size_t kMaxPath = 260;

std::vector<std::string> FilterList() {
  return std::vector<std::string>(std::begin(kImageFileFilters), std::end(kImageFileFilters));
}

std::vector<std::string> FilterLabels() {
  return std::vector<std::string>(std::begin(kImageFilterLabels), std::end(kImageFilterLabels));
}

// A FIFO or device in the file's place is not waited on.
bool Readable(const std::string& path) {
  const RegularFile file = OpenRegularFileForRead(path.c_str());
  if (!file.Opened()) return false;
  close(file.fd);
  return true;
}

// Why a file cannot be opened to load it: empty when it can, else the
// notice, which tells what the system said unless the file is simply missing.
std::string OpenProblem(const std::string& path) {
  const RegularFile file = OpenRegularFileForRead(path.c_str());
  if (file.Opened()) {
    close(file.fd);
    return "";
  }
  if (file.error == ENOENT || file.error == ENOTDIR) return "File not found";
  const std::string reason = file.notRegular ? (file.folder ? "a folder, not a file" : "not a regular file")
                                             : std::generic_category().message(file.error);
  return "Unable to open the file\n" + path + ": " + reason;
}

constexpr const char* kMissedEndReason = "the file has no end record: it may have been cut short";

const char* MemoryWords(int type) {
  if (type == kProgMem) return "the program memory";
  if (type == kDataMem) return "the data memory";
  return "the device";
}

// What a load left out, or would have: the byte count and the lowest file address.
std::string SpillText(const LoadSpill& spill, int loadType) {
  char text[160];
  std::snprintf(text, sizeof text, "%ld bytes beyond %s, from address 0x%lX", spill.bytes,
                MemoryWords(loadType), spill.firstAddress);
  return text;
}

}  // namespace

std::string LoadShiftText(const LoadShift& shift) {
  char text[160];
  std::snprintf(text, sizeof text, "S-record data at 0x%04lX\u20130x%04lX was loaded at 0x%04lX (moved down by 0x%04lX)",
                shift.fromAddress, shift.lastAddress, shift.toOffset, shift.fromAddress);
  return text;
}

void SessionObserver::Warning(const std::string& text) {
  std::fprintf(stderr, "korvane: warning: %s\n", text.c_str());
  std::fflush(stderr);
}

namespace {

const FileFormatRecord& FormatOrNative(int format) {
  const FileFormatRecord* f = FindFileFormat(format);
  return f ? *f : *FindFileFormat(kFileE2p);
}

const char* FormatName(int format) { return FormatOrNative(format).name; }

const char* OpenTitle(int loadType) {
  if (loadType == kProgMem) return "Open program (FLASH) content file";
  if (loadType == kDataMem) return "Open data (EEPROM) content file";
  return "Open device content file";
}

const char* SaveTitle(int saveType) {
  if (saveType == kProgMem) return "Save Program (FLASH) Content File As";
  if (saveType == kDataMem) return "Save Data (EEPROM) Content File As";
  return "Save Device Content File As";
}

// Why a load failed, as the file's reader found it.
std::string LoadReason(int code) {
  switch (code) {
    case 0: return "the file holds no data";
    case E2ERR_DEVICENOTFOUND: return "the device type in the file is unknown";
    case E2ERR_FILERANGE: return "data beyond the end of the buffer";
    case E2ERR_BADFILEFORMAT: return "not a file of a known format";
    case E2ERR_FILECHECKSUM: return "bad record or checksum";
    case E2ERR_FILEBELOWOFFSET: return "data below the load offset";
    case E2ERR_EMPTYIMAGE: return "the file holds no data";
    case E2ERR_OUTOFMEMORY: return "out of memory";
    default: return DescribeResult(code).text;
  }
}

// The load failure notice: the file and why.
std::string LoadFailureText(const std::string& path, int code, int line) {
  return "Unable to load the file\n" + path + LoadFailureReason(code, line);
}

const char* FormatExtension(int format) { return FormatOrNative(format).extensions[0]; }

bool EndsWithE2p(const std::string& path) {
  const FileFormatRecord* f = FindFileFormatByName(path, false);
  return f && f->id == kFileE2p;
}

}  // namespace

// A text file that broke names its line, so the user can find the bad record.
std::string LoadFailureReason(int code, int line) {
  std::string text;
  if (line > 0) {
    text += ", line " + std::to_string(line);
    if (code == E2ERR_BADFILEFORMAT) return text + ": not a valid record (" + std::to_string(code) + ")";
  }
  // A native file has no lines: its failures say what is wrong with it.
  std::string reason = LoadReason(code);
  if (line <= 0 && code == E2ERR_FILERANGE) reason = "the file holds more data than the device";
  if (line <= 0 && code == E2ERR_FILECHECKSUM) reason = "the file is damaged or cut short";
  text += ": " + reason;
  if (code < 0 && reason.find(std::to_string(code)) == std::string::npos) text += " (" + std::to_string(code) + ")";
  return text;
}

// ---------------------------------------------------------------------------
// Open

int OperationSession::DoOpen(int type, const char* name, int relocation) {
  if (!document) return E2ERR_NOTSUPPORTED;
  if (document->IsModified() && document->IsBufferValid() && messageLevel == kLevelInteractive &&
      AskYes("Buffer changed. Save it before opening?")) {
    document->SetSaveType(kAllMem);
    SaveImageFile(false);
  }
  document->SetLoadType(type);
  document->SetLoadRelocation(relocation);
  int result = OpenImageFile(name);
  observer.TypeChanged(0);
  observer.StatusChanged();
  return result;
}

int OperationSession::OpenImageFile(const char* name) {
  std::string path;
  ImageDocument::LoadOptions options;
  if (name && *name) {
    path = std::string(name).substr(0, 255);
  } else {
    FileDialogRequest request;
    request.title = OpenTitle(document->GetLoadType());
    request.filters = FilterList();
    request.filterLabels = FilterLabels();
    request.filterIndex = kFilterAllSupported;
    if (!observer.SelectFile(request) || request.fileName.empty()) return 0;
    if (request.filterIndex >= 0 && request.filterIndex < kFileFormatCount) settings.SetDefaultFileType(request.filterIndex);
    options.chosenFormat = request.filterIndex;
    path = request.fileName;
  }
  // Unattended, data that does not fit must stop the run before it is written.
  options.spillFails = messageLevel != kLevelInteractive;

  int result;
  std::string problem = OpenProblem(path);
  struct stat st;
  if (!problem.empty()) {
    Fail(problem);
    result = E2ERR_FILENOTFOUND;
  } else if (stat(path.c_str(), &st) == 0 && st.st_size == 0) {
    // No format holds an image in no bytes; said so instead of "not loaded".
    Fail("Unable to load the file\n" + path + ": the file is empty");
    result = E2ERR_BADFILEFORMAT;
  } else {
    const char* old = document->GetImageFileName();
    std::string oldName = old ? old : "";
    bool hadName = old != nullptr;
    // Recorded as the last file only once it has loaded.
    document->SetImageFileNameOnly(path.c_str());
    const Counted loaded = document->LoadFile(options);
    result = loaded.result.Failed() ? loaded.result.Value() : loaded.count;
    if (result > 0) {
      Report("Loaded " + path + ": " + std::to_string(result) + " bytes, " + FormatName(document->GetFileFormat()));
      document->RecordLastFile(document->GetLoadType());
      observer.TitleChanged();
      observer.NoteChanged();
      observer.ImageChanged(true);
      result = 0;
      const LoadSpill& spill = document->GetLoadSpill();
      if (spill.bytes > 0) Notice(SpillText(spill, document->GetLoadType()) + ", were not loaded");
      if (document->LoadMissedEnd()) Notice(path + ": " + kMissedEndReason + "; check that the whole file was loaded");
      if (const LoadShift& shift = document->GetLoadShift(); shift.Moved()) {
        // Production scripts rely on the move: unattended it is a warning
        // that stops nothing.
        const std::string text = LoadShiftText(shift);
        observer.Report(path + ": " + text, false);
        if (messageLevel == kLevelInteractive)
          Notice(text);
        else
          observer.Warning(path + ": " + text);
      }
    } else {
      std::string text = LoadFailureText(path, result, document->GetLoadErrorLine());
      if (document->LoadMissedEnd())
        text = "Unable to load the file\n" + path + ": " + kMissedEndReason + " (" + std::to_string(result) + ")";
      const LoadSpill& spill = document->GetLoadSpill();
      if (result == E2ERR_FILERANGE && spill.bytes > 0)
        text = "Unable to load the file\n" + path + ": " + SpillText(spill, document->GetLoadType());
      Fail(text);
      document->SetImageFileNameOnly(hadName ? oldName.c_str() : nullptr);
      // A load that read nothing is a failure, never a success for a script.
      if (result == 0) result = E2ERR_BADFILEFORMAT;
    }
  }
  observer.FilesChanged();
  return result;
}

// ---------------------------------------------------------------------------
// Save

int OperationSession::SaveWholeImage() {
  if (!document) return 0;
  document->SetSaveRelocation(0);
  document->SetSaveType(kAllMem);
  const char* name = document->GetImageFileName();
  return SaveImageFile(!(name && *name));
}

int OperationSession::BeginSave(int type) {
  if (!document) return E2ERR_NOTSUPPORTED;
  // Before a read or load the erased image is saved, as the view shows it.
  if (!document->IsBufferValid() && document->GetSize() <= 0) {
    Notice("Nothing to save");
    return E2ERR_NOTHINGTOSAVE;
  }
  document->SetSaveRelocation(0);
  document->SetSaveType(type);
  return 0;
}

int OperationSession::DoSave(int type, const char* name) {
  if (int r = BeginSave(type)) return r;
  if (!(name && *name)) return SaveImageFile(false);
  const char* old = document->GetImageFileName();
  std::string oldName = old ? old : "";
  bool hadName = old != nullptr;
  document->SetImageFileNameOnly(name);
  int result = SaveImageFile(false);
  if (result == 0) {
    document->RecordLastFile(type);
    observer.FilesChanged();
  } else {
    document->SetImageFileNameOnly(hadName ? oldName.c_str() : nullptr);
  }
  return result;
}

int OperationSession::DoSaveAs(int type) {
  if (int r = BeginSave(type)) return r;
  return SaveImageFile(true);
}

int OperationSession::SaveImageFile(bool ask) {
  const char* current = document->GetImageFileName();
  Counted saved;
  // A file the user may not write is replaced only when the user says so;
  // unattended it is not replaced at all.
  auto mayReplace = [this](const std::string& path) {
    if (!IsReadOnlyFile(path.c_str())) return true;
    return messageLevel == kLevelInteractive && AskYes(path + " is read-only.\nReplace it?");
  };
  // What the system said goes on the line after the message.
  auto failureText = [](std::string text, const Result& failure) {
    const std::string& reason = failure.Reason();
    if (!reason.empty()) {
      if (text.empty() || text.back() != '\n') text += '\n';
      text += reason;
    }
    return text;
  };
  auto refused = [](const std::string& path) { return Result::FromErrno(E2ERR_CREATEFILE, path, EACCES); };
  if (!ask && current && *current) {
    std::string path = current;
    if (!mayReplace(path)) {
      if (messageLevel == kLevelInteractive) return E2ERR_USERABORT;
      saved.result = refused(path);
    } else {
      saved = document->SaveFile();
      if (saved.count > 0) Report("Saved " + path + ", " + FormatName(document->GetFileFormat()));
    }
    if (saved.count <= 0) {
      char text[64];
      std::snprintf(text, sizeof text, "File save failed (%d)\n", saved.result.Value());
      Fail(failureText(text, saved.result));
    }
  } else {
    FileDialogRequest request;
    request.title = SaveTitle(document->GetSaveType());
    request.save = true;
    request.fileName = current ? current : "";
    request.filters = FilterList();
    request.filterLabels = FilterLabels();
    request.filterIndex = document->GetFileFormat();
    if (!observer.SelectFile(request) || request.fileName.empty()) return 0;

    int filter = request.filterIndex;
    if (filter < 0 || filter >= kImageFilterCount) filter = kFilterAllFiles;
    std::string path = request.fileName;
    int format = kImageFilterFormats[filter];
    if (filter == kFilterAllFiles || filter == kFilterAllSupported) {
      // A name that says which format it is gets that format, never another.
      format = FileFormatOfName(path);
      if (format < 0 && filter == kFilterAllSupported) {
        format = FormatOrNative(document->GetFileFormat()).id;
        if (path.size() + 4 < kMaxPath) path += FormatExtension(format);
      }
      if (format < 0) format = kFileE2p;
    } else if (FileFormatOfName(path) >= 0) {
      // A name that says its format keeps it: "other.hex" under *.bin is Intel HEX.
      format = FileFormatOfName(path);
    } else {
      const std::string ext = std::string(kImageFileFilters[filter]).substr(1);  // "*.hex" -> ".hex"
      if (path.size() + ext.size() < kMaxPath) path += ext;
    }
    // The question is about the name the file will have, after the extension.
    if (!SaveTargetAgreed(path)) return 0;

    const char* old = document->GetImageFileName();
    std::string oldName = old ? old : "";
    bool hadName = old != nullptr;
    if (!mayReplace(path)) {
      if (messageLevel == kLevelInteractive) return E2ERR_USERABORT;
      Fail(failureText("File save failed " + path + " (" + std::to_string(E2ERR_CREATEFILE) + ")\n", refused(path)));
      return E2ERR_CREATEFILE;
    }
    document->SelectFileFormat(format);
    if (filter < kFileFormatCount) settings.SetDefaultFileType(filter);
    // Recorded as the last file only once it is saved, tagged with what it holds.
    document->SetImageFileNameOnly(path.c_str());
    saved = document->SaveFile();
    if (saved.count > 0) {
      Report("Saved " + path + ", " + FormatName(format));
      document->RecordLastFile(document->GetSaveType());
      observer.TitleChanged();
    } else {
      std::string text = "File save failed " + path + " (" + std::to_string(saved.result.Value()) + ")\n";
      Fail(failureText(text.size() > 255 ? std::string("File save failed") : text, saved.result));
      document->SetImageFileNameOnly(hadName ? oldName.c_str() : nullptr);
    }
  }
  if (saved.count > 0) {
    document->SetModified(false);
    observer.StatusChanged();
    observer.FilesChanged();
    return 0;
  }
  // A save that wrote nothing is a failure, never a success for a script.
  return saved.result.Ok() ? E2ERR_FILEWRITE : saved.result.Value();
}

int FileFormatOfName(const std::string& path) {
  const FileFormatRecord* f = FindFileFormatByName(path, true);
  return f ? f->id : -1;
}

// An existing file is replaced only when the user says so.
bool OperationSession::SaveTargetAgreed(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return true;
  return AskYes("The file \"" + path + "\" already exists.\nDo you want to replace it?");
}

// ---------------------------------------------------------------------------
// Reload and the recent files

int OperationSession::DoReload() {
  int lastType = kAllMem, previousType = kAllMem;
  std::string last = settings.GetLastFile(lastType);
  if (last.empty() || !Readable(last)) {
    Notice("Nothing to load");
    return E2ERR_NOTHINGTOLOAD;
  }
  std::string previous = settings.GetPreviousFile(previousType);
  if (!previous.empty() && Readable(previous) && lastType != kAllMem && !EndsWithE2p(previous)) {
    // Each load makes its file the last one: reloading the previous file
    // twice restores both, in the order they were first loaded.
    int result = DoReloadPrevious();
    if (!settings.GetPreviousFile(previousType).empty()) result = DoReloadPrevious();
    return result;
  }
  return DoReloadLast();
}

int OperationSession::DoReloadLast() { return ReloadRecent(0); }

int OperationSession::DoReloadPrevious() { return ReloadRecent(1); }

int OperationSession::ReloadRecent(int index) {
  if (!document) return E2ERR_NOTSUPPORTED;
  if (messageLevel == kLevelInteractive && document->IsModified() && document->IsBufferValid() &&
      AskYes("Buffer changed. Save it before to close?"))
    SaveWholeImage();
  int type = kAllMem;
  std::string path = settings.GetRecentFileAt(index, type);
  int result = 0;
  if (!path.empty()) {
    document->SetLoadType(type == kProgMem || type == kDataMem ? type : kAllMem);
    result = OpenImageFile(path.c_str());
    observer.TypeChanged(0);
    observer.StatusChanged();
  }
  return result;
}

bool OperationSession::SaveChangesBeforeClosing(const std::string& question) {
  if (!document || !document->IsModified()) return true;
  switch (observer.AskSaveDiscardCancel(question)) {
    case YesNoReply::No: return true;
    case YesNoReply::Cancel: return false;
    case YesNoReply::Yes: break;
  }
  SaveWholeImage();
  // A cancelled Save As or a failed save keeps the window and its image.
  return !document->IsModified();
}
