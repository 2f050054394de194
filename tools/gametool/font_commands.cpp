// gametool fonts: which installed font each face name the game asks for becomes.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "ui/font_face.h"
#include "ui/ui_window.h"

namespace {

int Fonts(const std::vector<std::string>& args) {
  std::vector<std::string> faces = args;
  if (faces.empty()) {
    faces = {"Tahoma", "Verdana", "Arial", "Lucida Console"};
    // The skin names its own faces; run from the game's bin/ to see them.
    for (const char* section : {"general", "button"}) {
      const std::string face = IniFile::ReadString(kSkinFile, section, "font");
      if (!IniFile::Found(face)) continue;
      bool known = false;
      for (const std::string& f : faces) known = known || paths::EqualsIgnoreCase(f, face);
      if (!known) faces.push_back(face);
    }
  }
  int status = 0;
  for (const std::string& face : faces) {
    const auto match = ResolveFontFace(face);
    if (!match) {
      std::printf("%-16s -> no installed font\n", face.c_str());
      status = 1;
      continue;
    }
    std::printf("%-16s -> %s %s (%s)\n", face.c_str(), match->family.c_str(), match->style.c_str(),
                match->file.c_str());
  }
  return status;
}

Command fonts{"fonts", "[FACE...]  show the installed font each face name resolves to", Fonts};

}  // namespace
