// Replacing a file as a whole: the content goes to a temporary file in the
// target's folder, which is renamed over the target only once it is fully
// written and synced. The old file keeps its permissions (and, where we may,
// its owner); any failure leaves it as it was.
#pragma once

#include <string>
#include <string_view>

// 0; -4 (E2ERR_CREATEFILE) when no temporary file can be made in the folder
// or the target is no regular file; -7 (E2ERR_FILEWRITE) when writing,
// syncing or renaming failed.
// On failure the system's reason is left for the caller to show
// (LastSystemReason).
int WriteFileAtomically(const char* path, std::string_view content);

// Whether path names an existing file (through links) that its mode or the
// system does not let us write. Replacing it is the user's decision, so
// savers ask before they call WriteFileAtomically.
bool IsReadOnlyFile(const char* path);
