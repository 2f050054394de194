/*
 * Moves the whole process into a new folder's bin/ and back again, so objects whose lives overlap
 * must go in reverse order of their making.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

TempGameDir::TempGameDir() : oldCwd(fs::current_path()) {
  std::string pattern = (fs::temp_directory_path() / "gametest-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
    // root stays empty, which tells the destructor to remove nothing.
    return;
  }
  root = pattern;
  fs::create_directory(Bin());
  fs::current_path(Bin());
}

TempGameDir::~TempGameDir() {
  std::error_code ec;
  // Leaves the tree before deleting it; the error_code forms report failure without throwing from
  // a destructor.
  fs::current_path(oldCwd, ec);
  if (!root.empty()) fs::remove_all(root, ec);
}

void TempGameDir::Write(std::string_view relativePath, std::string_view contents) const {
  fs::path target = root / fs::path(relativePath);
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), std::streamsize(contents.size()));
  if (!out) ADD_FAILURE() << "cannot write " << target;
}

std::string TempGameDir::Read(std::string_view relativePath) const {
  std::ifstream in(root / fs::path(relativePath), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
