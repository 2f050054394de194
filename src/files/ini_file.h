// INI files with the rules of Windows profile files: section and key names
// compared ignoring letter case, the first matching section and key win,
// blanks around names and values trimmed, a value in matching double quotes
// unquoted, LF and CRLF lines, ';' comment lines. Paths are game paths
// ("..\system\system.ini"). No call keeps state: each read parses the file anew.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace IniFile {

// What a string read gives for an absent key or file.
inline constexpr std::string_view kNotFound = "nostring";

// Whether a string read found something: any value but "nostring".
inline bool Found(std::string_view value) { return value != kNotFound; }

// The value (at most 127 characters), or "nostring" when the key or file is absent.
std::string ReadString(std::string_view file, std::string_view section, std::string_view key);

// 0 when the read text equals "nostring" in any letter case; otherwise the
// longest leading decimal number of the text (0 when it does not begin with one).
double ReadNumber(std::string_view file, std::string_view section, std::string_view key);

// Leading decimal digits with an optional sign; the default when the key or
// file is absent.
int ReadInt(std::string_view file, std::string_view section, std::string_view key,
            int defaultValue);

// Writes the value as signed decimal text, creating file, section or key as
// needed and keeping every other line of the file; the file is replaced
// through a temporary file and a rename. False when the file cannot be written.
bool WriteInt(std::string_view file, std::string_view section, std::string_view key, int value);

// The same rules over the text of a file.
// The raw value (trimmed and unquoted, not cut), or nothing when the key is absent.
std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key);
// The text with the key set to value: an existing key line keeps everything
// before its value, a new key goes after the last line of its section, a new
// section at the end; every other byte is kept. Nothing when the section or key
// name could not be read back (empty, line breaks, ']' in a section, '=' in a
// key, a key starting with ';' or '[').
std::optional<std::string> SetValue(std::string_view text, std::string_view section,
                                    std::string_view key, std::string_view value);

}  // namespace IniFile
