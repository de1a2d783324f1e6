#pragma once
// Small file helpers for saves and settings, where a crash mid-write must never leave a
// half-written file behind.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng::files {

// Writes a temporary file beside path, syncs it, renames it over path and syncs the
// folder. On failure path is left as it was, no temporary remains, and error (if given)
// says why. If only the final folder sync fails the new file is in place but false is
// returned, since it may not survive a power cut.
bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error);

// The whole file, or nullopt with error set (missing, unreadable, not a regular file,
// or larger than maxBytes).
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, std::string* error,
                                             size_t maxBytes = 16u << 20);

bool Exists(const std::string& path);
// Removes a file or an empty folder; true when something was removed.
bool Remove(const std::string& path);
// mkdir -p; true when path is a folder afterwards.
bool MakeDirs(const std::string& path);
// a/b with exactly one separator; an empty side yields the other, an absolute b wins.
std::string Join(const std::string& a, const std::string& b);
// Renames path to path + suffix, or path + suffix + "-1", "-2", ... when that is taken,
// never replacing an existing file. Returns the new path, or "" on failure.
std::string MoveAside(const std::string& path, const std::string& suffix);

}  // namespace eng::files
