// The operations on one document: read, write, verify, erase, the program
// cycle, the bits, the calibration byte, the serial number, the buffer
// utilities and the file commands. The window, the script engine and the
// command line are its clients: each hands it an observer that answers its
// questions and shows its progress and results, as it sees fit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "document/e2appwininfo.h"
#include "files/fileformat.h"
#include "gui/gui.h"

class E2Profile;

// Message levels of a session.
constexpr int kLevelErrorsOnly = 1;
constexpr int kLevelInteractive = 2;

// The filters of every image file dialog, made from the format records:
// first each format by its id, then each alias of a format, then all files,
// and last every name a format is known by (Open starts on it).
constexpr int kImageFilterCount = kFileFormatCount + kFileAliasCount + 2;
constexpr int kFilterAllFiles = kImageFilterCount - 2;
constexpr int kFilterAllSupported = kImageFilterCount - 1;
extern const std::array<std::string, kImageFilterCount> kImageFileFilters;
// What the dialogs show for each filter: the format's name and every
// extension it is known by.
extern const std::array<std::string, kImageFilterCount> kImageFilterLabels;
// The format a filter writes: its own format, the format of an alias, -1
// for all files and all supported files.
extern const std::array<int, kImageFilterCount> kImageFilterFormats;
// The file format a name's extension stands for (case ignored); -1 when none.
int FileFormatOfName(const std::string& path);
// How a load that placed a file lower than its addresses says so.
std::string LoadShiftText(const LoadShift& shift);
// What follows a file's name when its load failed: the line of a text file
// and why, e.g. ", line 3: bad record or checksum (-6)".
std::string LoadFailureReason(int code, int line);
// Why the stored serial number cannot be stamped into the document's
// image (its place or size); empty when it can.
std::string SerialNumberPlaceProblem(E2Profile& settings, const ImageDocument& document);

// What an operation asks of its client and tells it.
class SessionObserver {
 public:
  virtual ~SessionObserver() = default;
  // Questions: a Yes answer is true.
  virtual bool AskYes(const std::string& question) = 0;
  // A changed image before it would be lost: Yes saves, No discards, Cancel keeps it.
  virtual YesNoReply AskSaveDiscardCancel(const std::string& question) = 0;
  // A failure the chip may cure (absent, misplaced, another type).
  virtual RetryReply AskRetry(const std::string& text) = 0;
  virtual bool SelectFile(FileDialogRequest& request) = 0;
  // Whether a dialog can be shown at all.
  virtual bool HasDisplay() const = 0;
  virtual void Notice(const std::string& text) = 0;
  // What an unattended run goes on after: on stderr unless the client
  // has a place of its own for it.
  virtual void Warning(const std::string& text);
  // A failure shown as a notice.
  virtual void Failure(const std::string& text) = 0;
  // The record of what happened: each result and each failure.
  virtual void Report(const std::string& text, bool failure) = 0;
  // The progress of a long operation (its percentage comes through the
  // application's progress broadcast).
  virtual void ShowProgress(const char* text) = 0;
  virtual void CloseProgress() = 0;
  virtual bool IsProgressShowing() const = 0;

  // What a view of the document shows changed.
  virtual void ImageChanged(bool fromStart) {}
  virtual void StatusChanged() {}
  virtual void TitleChanged() {}
  virtual void NoteChanged() {}
  virtual void TypeChanged(int32_t type) {}
  virtual void FilesChanged() {}
  // The commands that only a dialog of the client can run.
  virtual int EditBits() { return E2ERR_NOTSUPPORTED; }
  virtual int FillBufferDialog() { return E2ERR_NOTSUPPORTED; }
};

// What the operations need of the application: the settings, the identity
// checks the drivers relax on Ignore, the event pump and the calibration.
class SessionServices {
 public:
  virtual ~SessionServices() = default;
  virtual E2Profile& Settings() = 0;
  virtual void RelaxIdentityChecks(bool relax) = 0;
  virtual void PumpEvents() = 0;
  virtual int CalibrateDelays() = 0;
  // Whether the program runs only a script (no window comes after it).
  virtual bool RunsScriptOnly() const = 0;
};

class OperationSession {
 public:
  OperationSession(SessionServices& services, SessionObserver& observer)
      : services(services), settings(services.Settings()), observer(observer) {}

  void SetDocument(ImageDocument* doc) { document = doc; }
  ImageDocument* GetDocument() const { return document; }
  SessionObserver& Observer() { return observer; }
  SessionServices& Services() { return services; }
  int GetMessageLevel() const { return messageLevel; }
  void SetMessageLevel(int level) { messageLevel = level; }

  // Device operations: 0 success, negative a result code.
  int DoRead(int type);
  int DoWrite(int type, bool verify);
  int DoVerify(int type);
  int DoErase(int type);
  int DoProgram();
  int DoReadBits();
  int DoWriteBits();
  int DoReadLock();
  int DoWriteLock();
  int DoReadFuse();
  int DoWriteFuse();
  int DoReadCalibration(int calibrationAddress);
  int DoSerialNumber();
  int DoReset();
  int DoCalibration();
  int DoClearBuffer();
  int DoByteSwap();
  // The document's type, and the DeviceType setting a new window starts on.
  void SelectDeviceType(int32_t type);

  // File commands: 0 success, negative a result code.
  int DoOpen(int type, const char* name = nullptr, int relocation = 0);
  int DoSave(int type, const char* name = nullptr);
  int DoSaveAs(int type);
  int DoReload();
  int DoReloadLast();
  int DoReloadPrevious();
  // Loads a recent file again: 0 the last, 1 the previous, up to 7.
  int ReloadRecent(int index);
  // Saves the whole image to its file, or through Save As without one.
  int SaveWholeImage();
  // Before a changed image is lost: Save, Discard or Cancel. True when it
  // may go (saved or discarded), false on Cancel or a failed save.
  bool SaveChangesBeforeClosing(const std::string& question);

  // Shows the message of a result, with its reason where it names what to
  // fix (a port, a board, a setting); 0 Abort (and every notice), 1 Retry, 2 Ignore.
  int ShowError(const Result& result, const char* fallback = nullptr);
  // A bare code; 0 shows that the device did not respond.
  int ShowError(int code, const char* fallback = nullptr) {
    return ShowError(Result(static_cast<E2Code>(code)), fallback);
  }

  // The retry protocol: Abort (and every plain notice) ends it, Retry runs
  // the attempt again, Ignore runs it again with the identity checks
  // relaxed. onFailure runs before the question; progressText (may be
  // null) shows while the attempt runs. The last attempt's result.
  Result RunWithRetry(const char* progressText, const char* fallback, const std::function<Result()>& attempt,
                      const std::function<void()>& onFailure = nullptr);

 private:
  void Notice(const std::string& text) { observer.Notice(text); }
  bool AskYes(const std::string& text) { return observer.AskYes(text); }
  void Report(const std::string& text);
  void Fail(const std::string& text);
  std::string WithDifference(const std::string& text, int type);
  void ShowProgressText(const char* text);
  // The image bytes before an operation that may change them.
  struct ImageSnapshot {
    std::vector<uint8_t> bytes;
    bool Differs(const ImageDocument& doc) const;
  };
  ImageSnapshot TakeSnapshot() const;
  // What every save does first: 0, or why there is nothing to save.
  int BeginSave(int type);
  int OpenImageFile(const char* name);
  int SaveImageFile(bool ask);
  bool SaveTargetAgreed(const std::string& path);

  SessionServices& services;
  E2Profile& settings;
  // Whether the last attempt of RunWithRetry ran with the checks relaxed.
  bool lastAttemptRelaxed = false;
  SessionObserver& observer;
  ImageDocument* document = nullptr;
  int messageLevel = kLevelInteractive;
};
