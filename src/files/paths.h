// Game data paths are written as the game's files and code write them
// ("..\maps\canyon.ini"): relative to the working directory (the game's bin/),
// with backslashes, in whatever letter case. One resolver turns them into real
// paths; every file the game opens goes through it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace paths {

// Backslashes become slashes, and each component that does not exist as
// written is matched against its directory's entries ignoring letter case.
// Components that match nothing are kept as given, so a missing file resolves
// to the path it would have if it were created.
std::filesystem::path Resolve(std::string_view gamePath);

// Whether the resolved path names an existing regular file.
bool FileExists(std::string_view gamePath);

// Opens the resolved path with fopen's mode ("rb", "wb", ...). Writing creates
// the file in the resolved directory under the name it was given.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
File Open(std::string_view gamePath, const char* mode);

// Reads a whole file; false when it cannot be opened or read. why, when given,
// gets the reason for a failure in lower case ("no such file", "is a directory").
bool ReadFile(std::string_view gamePath, std::string& out, std::string* why = nullptr);

// Writes a whole file through a temporary file and a rename, so that a crash
// never leaves it half written. Creates missing directories. why, when given,
// gets the system's reason for a failure ("Read-only file system").
bool WriteFileAtomic(std::string_view gamePath, std::string_view contents,
                     std::string* why = nullptr);

// Names (not paths) of the regular files in a directory that match a pattern of
// '*' and '?' wildcards, compared ignoring letter case: ListFiles("..\\Maps",
// "*.ini"). Sorted by name; empty when the directory does not exist.
std::vector<std::string> ListFiles(std::string_view gameDir, std::string_view pattern);

// Wildcard match of '*' and '?' ignoring ASCII letter case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// ASCII case-insensitive comparison, as the game compares file and key names.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace paths
