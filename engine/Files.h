#pragma once
// Small file helpers for saves and settings, where a crash mid-write must never leave a
// half-written file behind.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng::files {

// Writes a temporary file (path + ".tmp-PID-N") beside path, syncs it and renames it over
// path. True exactly when path then holds the new bytes; on failure path is left as it
// was, no temporary remains, and error (if given) says why. The folder is synced as well
// where it can be opened, which a folder one may write but not list cannot.
bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error);
// The same for a file only its owner may read or write (mode 0600 from its first byte on):
// for secrets.
bool WritePrivateFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                            std::string* error);

// Removes the temporaries of path that a process killed in the middle of WriteFileAtomic
// left behind: regular files named as above whose process is gone, or is this one (call
// it before this process writes path). Anything else is left alone. Returns the count.
size_t RemoveStaleTemporaries(const std::string& path);

// The whole file, or nullopt with error set (missing, unreadable, not a regular file,
// or larger than maxBytes).
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, std::string* error,
                                             size_t maxBytes = 16u << 20);

// Makes a rename in dir survive a power cut, where it can: opening the folder needs the
// right to list it, and some file systems cannot sync a folder at all.
void SyncFolder(const std::string& dir);

bool Exists(const std::string& path);
// Removes a file or an empty folder; true when something was removed.
bool Remove(const std::string& path);
// mkdir -p; true when path is a folder afterwards.
bool MakeDirs(const std::string& path);
// a/b with exactly one separator; an empty side yields the other, an absolute b wins.
std::string Join(const std::string& a, const std::string& b);
// Renames path to path + suffix, or path + suffix + "-1", "-2", ... when that is taken,
// never replacing an existing file. Returns the new path, or "" with error (if given) set.
std::string MoveAside(const std::string& path, const std::string& suffix,
                      std::string* error = nullptr);

}  // namespace eng::files
