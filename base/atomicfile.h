// Replacing a file as a whole: the content goes to a temporary file in the
// target's folder, which is renamed over the target only once it is fully
// written and synced. The old file keeps its permissions (and, where we may,
// its owner); any failure leaves it as it was.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

// Ok; -4 (E2ERR_CREATEFILE) when no temporary file can be made in the folder,
// the target is no regular file, or it is read-only and replaceReadOnly is
// not set; -7 (E2ERR_FILEWRITE) when writing, syncing or renaming failed,
// each with the path and the system's reason. A symbolic link is followed:
// the file it names is replaced, the link stays. why, when given, receives
// the short reason alone.
Result WriteFileAtomically(const char* path, std::string_view content, bool replaceReadOnly = false,
                        std::string* why = nullptr);

// The file a path names once symbolic links are followed, also when the last
// link dangles (its target does not exist yet). The path itself when it is no
// link, or when the links loop.
std::string ResolveFilePath(const std::string& path);

// True when the file exists and its user may not write it: its mode grants
// no write permission to anyone (so also for root), or access() refuses it.
bool FileIsReadOnly(const char* path);

// Removes the temporary files that an interrupted WriteFileAtomically left
// beside the file. Only safe while no other program is writing that file,
// that is, while holding its FileLock.
void RemoveStaleTemporaries(const std::string& path);

// Removes the temporaries of path that a program killed during a save left
// behind, without its lock: only regular files of ours with one link, left
// unchanged for kAbandonedTemporaryAgeS and locked by no one.
inline constexpr long kAbandonedTemporaryAgeS = 60;
void RemoveAbandonedTemporaries(const std::string& path);

// The same question as FileIsReadOnly, under the name the savers use.
inline bool IsReadOnlyFile(const char* path) { return FileIsReadOnly(path); }
