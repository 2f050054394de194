// The game started on its shipped canyon level with one of its files missing,
// damaged or not a file: each says one line naming the file and the reason,
// on standard error and in the console (which standard output copies), and
// the game plays on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the real game program once per case, each time in a new directory that mirrors the shipped
// files as symbolic links with a single entry spoiled. The expected line must then turn up exactly
// once on standard error and once on standard output, and the run must still end with exit code 0.
// Damage selects what takes the place of the removed link: nothing, a text file or a directory.
enum class Damage { kMissing, kGarbage, kDirectory };

struct Case {
  const char* file;  // relative to the game's root
  Damage damage;
  const char* line;
};

// The search resumes one character after each match, so overlapping matches would count as well.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DamagedFilesE2e, EachFailureIsSaidOnceWithTheFileAndTheReason) {
  const Case cases[] = {
      {"art/terrain/grass.tga", Damage::kMissing,
       "cannot read ..\\art\\terrain\\grass.tga: no such file"},
      {"art/terrain/water.png", Damage::kGarbage,
       "cannot read ..\\art\\terrain\\water.png: damaged or not an image of its kind"},
      {"art/terrain/water_a.bmp", Damage::kDirectory,
       "cannot read ..\\art\\terrain\\water_a.bmp: is a directory"},
      {"art/ui/userinterface.ini", Damage::kMissing,
       "cannot read ..\\art\\ui\\userinterface.ini: no such file; using the defaults"},
      {"system/system.ini", Damage::kDirectory,
       "cannot read ..\\system\\system.ini: is a directory; using the defaults"},
      {"art/weather/clearday.ini", Damage::kMissing,
       "cannot read ..\\art\\weather\\clearday.ini: no such file; no fog, wind or sky colours"},
      {"art/characters/anim_terrorist.3da", Damage::kMissing,
       "cannot read ..\\art\\characters\\anim_terrorist.3da: no such file"},
      {"art/characters/anim_terrorist.3da", Damage::kGarbage,
       "cannot read ..\\art\\characters\\anim_terrorist.3da: no whole animation record (four "
       "lines each)"},
      {"art/characters/terrorist.ini", Damage::kMissing,
       "cannot read ..\\art\\characters\\terrorist.ini: no such file"},
      {"art/characters/avatar.ini", Damage::kDirectory,
       "cannot read ..\\art\\characters\\avatar.ini: is a directory"},
      {"art/characters/terrorist_rifle.ini", Damage::kMissing,
       "cannot read ..\\art\\characters\\terrorist_rifle.ini: no such file"},
      {"art/objects/weapons/rifle.ini", Damage::kMissing,
       "cannot read ..\\art\\objects\\weapons\\rifle.ini: no such file"},
      {"art/objects/decoration/crate.ini", Damage::kMissing,
       "cannot read ..\\art\\objects\\decoration\\crate.ini: no such file"},
      {"art/objects/trees/oak.ini", Damage::kMissing,
       "cannot read ..\\art\\objects\\trees\\oak.ini: no such file"},
      {"art/objects/trees/bark.tga", Damage::kGarbage,
       "cannot read ..\\art\\objects\\trees\\bark.tga: damaged or not an image of its kind"},
  };
  // The shipped folders lie beside the one that holds the game program, hence two steps up.
  const fs::path dist = fs::path(DistProgram("game")).parent_path().parent_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempGameDir dir;
    const std::string game = InstallGame(dir, {});
    // Every shipped file linked one by one, so that one can be damaged.
    for (const char* folder : {"art", "maps", "scripts", "system"}) {
      fs::create_directory(dir.Root() / folder);
      // The iterator yields a directory before its contents, so each parent exists by the time
      // something is linked into it.
      for (const fs::directory_entry& e : fs::recursive_directory_iterator(dist / folder)) {
        const fs::path to = dir.Root() / folder / fs::relative(e.path(), dist / folder);
        if (e.is_directory())
          fs::create_directory(to);
        else
          fs::create_symlink(e.path(), to);
      }
    }
    const fs::path file = dir.Root() / c.file;
    // This removes the link, not the shipped file behind it. It returns false when nothing was
    // there, so a case naming a file that is not shipped fails here.
    ASSERT_TRUE(fs::remove(file));
    // Writing has to follow the removal: through a link still in place it would overwrite the
    // shipped file itself.
    if (c.damage == Damage::kGarbage) dir.Write(c.file, "not what it claims to be");
    if (c.damage == Damage::kDirectory) fs::create_directory(file);

    // Thirty fixed steps of 0.02 make 0.6 seconds of game time, enough frames to show that play
    // goes on after the message.
    ProgramResult run = RunProgram(game, {"--no-launcher", "--renderer", "null", "--frames", "30",
                                          "--fixed-dt", "0.02"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Count(run.err, c.line), 1) << run.err;
    EXPECT_EQ(Count(run.out, c.line), 1) << run.out;
    // Nothing else is said about files: the damage is the only one.
    EXPECT_EQ(Count(run.err, "cannot read "), 1) << run.err;
  }
}

}  // namespace
