// A Key=Value settings file, loaded lazily into a table of lines and
// rewritten as a whole on every change, or once for a set of changes.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/filelock.h"
#include "base/result.h"

class Profile {
 public:
  static constexpr int kMaxLines = 1024;      // table entries read and kept
  static constexpr int kMaxLineChars = 511;   // characters per table entry
  // A file larger than this is no settings file: it reads as empty and is
  // never overwritten.
  static constexpr long kMaxFileBytes = 4L * 1024 * 1024;

  explicit Profile(const std::string& fileName);
  virtual ~Profile() = default;
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  // A different name drops what was read from the old file; an empty name is ignored.
  void SetFileName(const std::string& path);
  const std::string& GetFileName() const { return fileName; }

  // The value text of the first line whose key matches, or null when the key
  // is null or empty, the file cannot be read, or no line matches. The
  // pointer stays valid until the next SetValue or reload.
  const char* GetValue(const char* key);

  // Ok (also when the file itself could not be rewritten: the table keeps
  // the value, and SettingsNotStored tells why); -2 (bad parameters) for a
  // key null, empty or not a plain key, a value null or not one line (a
  // line break, or more than 511 characters with its key); -31 (out of
  // memory) for a new key when the table is full, or memory running out.
  // Each failure's reason names the key.
  Result SetValue(const char* key, const char* value);

  // The text without leading and trailing white space, at most 511 characters.
  static std::string StripValue(const char* text);

  // A value for this run only: GetValue answers it before the file, and a
  // SetValue of the key changes it instead of the file. Refused as
  // SetValue refuses a key or a value.
  Result SetRunValue(const std::string& key, const std::string& value);
  bool HasRunValue(const char* key) const;

  // Ok, or -31 when memory runs out.
  Result ReadFile();
  // Ok; -4 the file cannot be (re)placed; -7 writing it failed, each with
  // the file and the reason. The old file stays intact on any failure.
  Result WriteFile();

  // Runs update with the file locked against other programs and the table
  // read afresh from the file (with an open change set's values put in
  // again); the update's SetValue calls reach the file at once, also inside
  // a change set. Ok; -7 when the file cannot be locked, read or written,
  // its reason naming the settings file; or the update's own failure.
  Result UpdateExclusively(const std::function<Result()>& update);

  // Why the file exists but cannot be used as the settings (not a regular
  // file, unreadable, too large, more than one name); empty when it can, or
  // when it is missing.
  std::string FileProblem();

  // How long a change waits for another program's change to the same file.
  static constexpr int kLockWaitMs = 10000;
  void SetLockWaitMs(int ms) { lockWaitMs = ms; }

  // A change set: while one is open, SetValue changes the table and notes
  // the key; when the outermost set ends, the file is locked, read afresh,
  // given every noted key and rewritten once (not at all when it already
  // holds every value). Sets nest. UpdateExclusively still writes at once,
  // and takes the open set's changes with it.
  void BeginChanges();
  // Ok (also when nothing needed writing, or an inner set ended); else the
  // failed rewrite's result, which SettingsNotStored has been told.
  Result EndChanges();
  // Ends the outermost set without writing: its changes go with the file's
  // next rewrite, or with WriteChanges.
  void PostponeChanges();
  // Writes postponed changes now (nothing while a set is open); as EndChanges.
  Result WriteChanges();
  bool InChangeSet() const { return changeDepth > 0; }
  // Changes of an open or postponed set not yet in the file.
  bool ChangesPending() const { return !changes.empty(); }

  class ChangeSet {
   public:
    explicit ChangeSet(Profile& p) : profile(p) { profile.BeginChanges(); }
    ~ChangeSet() { profile.EndChanges(); }
    ChangeSet(const ChangeSet&) = delete;
    ChangeSet& operator=(const ChangeSet&) = delete;
   private:
    Profile& profile;
  };

 protected:
  // A rewrite could not be stored. Called once for a run of failed rewrites,
  // again only after one succeeded.
  virtual void SettingsNotStored(const std::string& reason) { (void)reason; }

 private:
  struct Line {
    std::string text;
    bool continuation = false;  // rest of the previous entry's physical line
  };

  enum class ReadState { kNotRead, kMissing, kUnreadable, kLoaded };

  // Holds the file's lock for one change; nested holders share it.
  class LockHolder {
   public:
    explicit LockHolder(Profile& p);
    ~LockHolder();
    int Result() const { return result; }
   private:
    Profile& profile;
    int result;
  };

  int ReadFileContent();
  // Re-reads the file unless the table holds values it lacks.
  void ReloadIfCurrent();
  // Puts the entry into the table: 1 changed, 0 it already said so,
  // -3 new key and the table is full, -2 out of memory.
  int PutLine(const char* key, const std::string& text);
  // Puts the entry into the table and notes it among the changes the file
  // still lacks; the Put results.
  int NoteChange(const char* key, std::string text);
  std::string LockFailureText(int result) const;
  // The lock could not be had: told once, like a failed rewrite.
  void NoteLockFailure(int result);
  // Puts the open set's entries into the table again; 1 when that changed it.
  int ReapplyChanges();
  Result WriteTable();
  // What a failed PutLine means for key.
  Result PutFailure(const char* key, int put) const;
  void NoteWrite(int result, const std::string& why);
  int FindLine(const char* key) const;
  bool TableFull() const;
  std::string Serialize() const;

  std::string fileName;
  std::vector<Line> lines;
  std::string tail;   // bytes past the last table entry, kept verbatim
  int loaded = 0;
  ReadState readState = ReadState::kNotRead;
  std::string unusableWhy;     // why readState is kUnreadable
  FileLock fileLock;
  int lockDepth = 0;
  int lockWaitMs = kLockWaitMs;
  std::string cleanedFor;      // file whose stale temporaries were removed
  int lastWrite = 0;           // result of the last rewrite
  std::string lastWhy;
  bool failureReported = false;
  bool exclusive = false;      // inside UpdateExclusively
  int exclusiveFailures = 0;
  int changeDepth = 0;
  // Keys changed in the open set and their entries, in the order first set.
  std::vector<std::pair<std::string, std::string>> changes;
  // The run's own values (key, value), never written.
  std::vector<std::pair<std::string, std::string>> runValues;
};
