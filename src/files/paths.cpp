#include "files/paths.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace paths {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The system's text for an error as a player reads it in a line: lower case.
std::string Reason(int error) {
  if (error == ENOENT) return "no such file";
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = Lower(text[0]);
  return text;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy match with backtracking to the last '*'.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

fs::path Resolve(std::string_view gamePath) {
  std::string text(gamePath);
  std::replace(text.begin(), text.end(), '\\', '/');
  fs::path given(text);
  fs::path result;
  bool exists = true;  // whether every component so far exists on disk
  for (const fs::path& part : given) {
    std::string name = part.string();
    fs::path next = result.empty() ? part : result / part;
    if (!exists || name == "." || name == ".." || name == "/" || name.empty()) {
      result = next;
      continue;
    }
    std::error_code ec;
    if (fs::exists(next, ec)) {
      result = next;
      continue;
    }
    fs::path dir = result.empty() ? fs::path(".") : result;
    // Of several spellings ("Maps" and "MAPS") the first in byte order wins,
    // so the answer does not depend on the order the directory lists them in.
    fs::path match;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      fs::path candidate = it->path().filename();
      if (EqualsIgnoreCase(candidate.string(), name) && (match.empty() || candidate < match))
        match = candidate;
    }
    if (match.empty()) {
      exists = false;
      result = next;
    } else {
      result = result.empty() ? match : result / match;
    }
  }
  return result;
}

bool FileExists(std::string_view gamePath) {
  std::error_code ec;
  return fs::is_regular_file(Resolve(gamePath), ec);
}

File Open(std::string_view gamePath, const char* mode) {
  return File(std::fopen(Resolve(gamePath).c_str(), mode));
}

bool ReadFile(std::string_view gamePath, std::string& out, std::string* why) {
  auto fail = [why](int error) {
    if (why) *why = Reason(error);
    return false;
  };
  errno = 0;
  File f = Open(gamePath, "rb");
  if (!f) return fail(errno);
  std::string data;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) data.append(buffer, got);
  // A directory opens, and fails at the first read.
  if (std::ferror(f.get())) return fail(errno);
  out = std::move(data);
  return true;
}

bool WriteFileAtomic(std::string_view gamePath, std::string_view contents, std::string* why) {
  auto fail = [why](int error) {
    if (why) *why = std::strerror(error);
    return false;
  };
  fs::path target = Resolve(gamePath);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // One temporary name per process, so that two writers never share one.
  fs::path temp = target;
  temp += ".tmp" + std::to_string(getpid());
  {
    File f(std::fopen(temp.c_str(), "wb"));
    if (!f) return fail(errno);
    bool ok = std::fwrite(contents.data(), 1, contents.size(), f.get()) == contents.size();
    ok = std::fflush(f.get()) == 0 && ok;
    // On disk before the rename, or a system crash could leave an empty file.
    ok = fsync(fileno(f.get())) == 0 && ok;
    if (!ok) {
      const int error = errno;
      f.reset();
      fs::remove(temp, ec);
      return fail(error);
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    const int error = ec.value();
    fs::remove(temp, ec);
    return fail(error);
  }
  return true;
}

std::vector<std::string> ListFiles(std::string_view gameDir, std::string_view pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(Resolve(gameDir), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && WildcardMatch(pattern, name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace paths
