// A fresh game-like directory tree for one test: a unique temporary folder
// with bin/ in it, made the working directory so that game paths such as
// "..\maps\canyon.ini" land inside it. The old working directory comes back
// and the tree is removed when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class TempGameDir {
 public:
  TempGameDir();
  ~TempGameDir();
  TempGameDir(const TempGameDir&) = delete;
  TempGameDir& operator=(const TempGameDir&) = delete;

  // The folder that holds bin/ (the game's root).
  const std::filesystem::path& Root() const { return root; }
  // bin/, the working directory while the object lives.
  std::filesystem::path Bin() const { return root / "bin"; }

  // Writes a file at a path relative to the root ("maps/canyon.ini"), making
  // folders as needed. Letter case is taken as given; nothing is resolved.
  void Write(std::string_view relativePath, std::string_view contents) const;
  // Reads a file relative to the root; empty when it is missing.
  std::string Read(std::string_view relativePath) const;

 private:
  std::filesystem::path root;
  std::filesystem::path oldCwd;
};
