/*
 * Checks how game paths, with either slash and in any letter case, are mapped onto real files, and
 * how reading, writing, listing and wildcard matching build on that. The fixture lays out a small
 * tree in mixed case, and the tests then reach it through differently spelled paths starting with
 * "..". Expected results are given both as resolved paths and as file contents read back through
 * the fixture's folder.
 */
#include "files/paths.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so files added or replaced in one test do not
// show up in another.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("Maps/Canyon.INI", "[map]\n");
    dir.Write("Maps/mountains.ini", "[map]\n");
    dir.Write("Maps/readme.txt", "");
    dir.Write("Art/Characters/avatar.ini", "");
    fs::create_directory(dir.Root() / "Maps" / "old.ini");  // a folder, not a level
  }
  TempGameDir dir;
};

TEST_F(PathsTest, ResolvesEachComponentIgnoringCase) {
  // Each component is matched on its own and the result uses the name found on disk: "maps"
  // becomes "Maps" even when the file after it does not exist.
  struct Case {
    const char* gamePath;
    const char* expected;
  } cases[] = {
      {"..\\maps\\canyon.ini", "../Maps/Canyon.INI"},
      {"..\\MAPS\\CANYON.ini", "../Maps/Canyon.INI"},
      {"../art/characters/AVATAR.INI", "../Art/Characters/avatar.ini"},
      {"..\\Maps\\mountains.ini", "../Maps/mountains.ini"},
      // Missing parts keep the case they were given; found parts still resolve.
      {"..\\maps\\New.ini", "../Maps/New.ini"},
      {"..\\NoSuch\\Sub\\x.ini", "../NoSuch/Sub/x.ini"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(paths::Resolve(c.gamePath), fs::path(c.expected)) << c.gamePath;
}

TEST_F(PathsTest, PrefersTheExactSpellingWhenBothExist) {
  // Needs a file system that tells case apart, since "maps" must become a second folder beside
  // "Maps".
  dir.Write("maps/canyon.ini", "lower");
  EXPECT_EQ(paths::Resolve("..\\maps\\canyon.ini"), fs::path("../maps/canyon.ini"));
  EXPECT_EQ(paths::Resolve("..\\Maps\\Canyon.INI"), fs::path("../Maps/Canyon.INI"));
}

TEST_F(PathsTest, ChoosesAmongSeveralSpellingsInByteOrder) {
  // No folder is spelled exactly "art", so the candidates ART, Art and aRt are ranked by byte
  // value. Capitals come before small letters in ASCII, which puts ART first.
  dir.Write("ART/x.ini", "upper");
  dir.Write("aRt/x.ini", "mixed");
  EXPECT_EQ(paths::Resolve("..\\art\\x.ini"), fs::path("../ART/x.ini"));
}

TEST_F(PathsTest, ReadsFilesAndReportsMissingOnes) {
  std::string text = "untouched";
  EXPECT_TRUE(paths::FileExists("..\\MAPS\\canyon.ini"));
  ASSERT_TRUE(paths::ReadFile("..\\MAPS\\canyon.ini", text));
  EXPECT_EQ(text, "[map]\n");

  // The successful read replaced the marker, so it is set again to show that a failed read leaves
  // the output string alone.
  text = "untouched";
  EXPECT_FALSE(paths::FileExists("..\\maps\\missing.ini"));
  EXPECT_FALSE(paths::ReadFile("..\\maps\\missing.ini", text));
  EXPECT_EQ(text, "untouched");
  EXPECT_FALSE(paths::FileExists("..\\maps"));  // a folder is not a file
  EXPECT_FALSE(paths::ReadFile("..\\maps\\old.ini", text));
  EXPECT_FALSE(paths::Open("..\\nosuch\\a.ini", "rb"));
}

// The scan at the end searches whole paths, so the temporary root's own path must not contain
// ".tmp" either.
TEST_F(PathsTest, AtomicWritesKeepTheGivenCaseAndReplaceExistingFiles) {
  ASSERT_TRUE(paths::WriteFileAtomic("..\\maps\\New.ini", "a=1\n"));
  EXPECT_EQ(dir.Read("Maps/New.ini"), "a=1\n");

  // An existing file is replaced under its own name, whatever case the caller used.
  ASSERT_TRUE(paths::WriteFileAtomic("..\\MAPS\\CANYON.INI", "b=2\n"));
  EXPECT_EQ(dir.Read("Maps/Canyon.INI"), "b=2\n");

  // Missing folders are made as given.
  ASSERT_TRUE(paths::WriteFileAtomic("..\\Screenshots\\Day1\\shot.txt", ""));
  EXPECT_TRUE(fs::is_regular_file(dir.Root() / "Screenshots" / "Day1" / "shot.txt"));

  // No temporary file is left behind.
  for (const auto& entry : fs::recursive_directory_iterator(dir.Root()))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(PathsTest, AtomicWriteFailsWhereNoFileCanBe) {
  // "Maps/readme.txt" is a file, so nothing can be made beneath it.
  EXPECT_FALSE(paths::WriteFileAtomic("..\\maps\\readme.txt\\x.ini", "x"));
  // A folder cannot be replaced by a file.
  EXPECT_FALSE(paths::WriteFileAtomic("..\\maps\\old.ini", "x"));
  // The failed write must not have removed the folder to make room for the file.
  EXPECT_TRUE(fs::is_directory(dir.Root() / "Maps" / "old.ini"));
}

TEST_F(PathsTest, OpenForWritingCreatesTheFileInTheResolvedFolder) {
  {
    paths::File f = paths::Open("..\\maps\\Written.ini", "wb");
    ASSERT_TRUE(f);
    // The text may sit in the stdio buffer until the stream is closed, so f has to go out of scope
    // before the file is read back.
    std::fputs("x", f.get());
  }
  EXPECT_EQ(dir.Read("Maps/Written.ini"), "x");
}

TEST_F(PathsTest, ListsMatchingFilesSortedIgnoringCase) {
  // The folder "old.ini" matches the pattern too but is left out, because only files are listed.
  EXPECT_EQ(paths::ListFiles("..\\Maps", "*.ini"),
            (std::vector<std::string>{"Canyon.INI", "mountains.ini"}));
  EXPECT_EQ(paths::ListFiles("..\\maps", "*.TXT"), std::vector<std::string>{"readme.txt"});
  EXPECT_TRUE(paths::ListFiles("..\\nosuch", "*.ini").empty());
}

TEST(WildcardMatch, MatchesStarsAndQuestionMarksIgnoringCase) {
  // The pattern must cover the whole name, so "*.ini" rejects "canyon.ini.bak". A star may match
  // nothing, while a question mark needs exactly one character, which is why "c?nyon.*" rejects
  // "cnyon.ini".
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.ini", "canyon.ini", true},
      {"*.ini", "CANYON.INI", true},
      {"*.ini", "canyon.ini.bak", false},
      {"*.ini", ".ini", true},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"c?nyon.*", "canyon.ini", true},
      {"c?nyon.*", "cnyon.ini", false},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b", "ab_ba", false},
      {"a**b", "ab", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(paths::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(EqualsIgnoreCase, ComparesAsciiLettersOnly) {
  EXPECT_TRUE(paths::EqualsIgnoreCase("NoString", "nostring"));
  EXPECT_FALSE(paths::EqualsIgnoreCase("nostring", "nostrin"));
  EXPECT_FALSE(paths::EqualsIgnoreCase("[", "{"));  // not letters: 0x5B vs 0x7B
  // These bytes differ by 0x20, just like "A" and "a", but lie outside ASCII and so stay distinct.
  EXPECT_FALSE(paths::EqualsIgnoreCase("\xC4", "\xE4"));
}

}  // namespace
