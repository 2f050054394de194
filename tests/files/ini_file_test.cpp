/*
 * Checks how ini text is parsed, turned into numbers and edited. The file readers are tested by
 * writing small texts into a temporary game folder and reading them back through paths that start
 * with "..", while FindValue and SetValue work on text in memory. What SetValue produces is parsed
 * again with FindValue, which holds writer and reader to the same rules.
 */
#include "files/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "support/temp_dir.h"

namespace {

struct ReadCase {
  const char* text;
  const char* section;
  const char* key;
  const char* expected;
};

TEST(IniFile, ReadStringFollowsTheProfileRules) {
  // The result "nostring" means the key was not found, while "key=" is found and gives an empty
  // string. Only the first section with a matching name is searched, so a key under a later [MAP]
  // is missed. Quotes come off only as a pair; a lone one stays in the value.
  const ReadCase cases[] = {
      {"[map]\nviewdistance=900\n", "map", "viewdistance", "900"},
      {"[Map]\nViewDistance=900\n", "MAP", "viewDISTANCE", "900"},
      {"[map]\nkey=first\nkey=second\n", "map", "key", "first"},
      {"[map]\na=1\n[other]\nkey=x\n[MAP]\nkey=late\n", "map", "key", "nostring"},
      {"[ map ]\n  key  =  spaced value  \n", "map", "key", "spaced value"},
      {"[map]\nkey=\"  quoted  \"\n", "map", "key", "  quoted  "},
      {"[map]\nkey=\"half\n", "map", "key", "\"half"},
      {"[map]\nkey=\"\n", "map", "key", "\""},
      {"[map]\r\nkey=crlf\r\nnext=1\r\n", "map", "key", "crlf"},
      {"[map]\n;key=comment\n  ; key=indented comment\n", "map", "key", "nostring"},
      {"key=outside\n[map]\n", "map", "key", "nostring"},
      {"[map]\nkey=a=b\n", "map", "key", "a=b"},
      {"[map]\nkey=\n", "map", "key", ""},
      {"[map]\nkey\n=orphan\n", "map", "key", "nostring"},
      {"[map]\nother=1\n", "map", "key", "nostring"},
      {"[other]\nkey=1\n", "map", "key", "nostring"},
      {"\xEF\xBB\xBF[map]\nkey=bom\n", "map", "key", "bom"},
      {"[map\nkey=unclosed\n", "map", "key", "unclosed"},
      {"[map]\nkey=NOSTRING\n", "map", "key", "NOSTRING"},
      {"[map]\nkey=last", "map", "key", "last"},
      {"", "map", "key", "nostring"},
  };
  for (const ReadCase& c : cases) {
    // A new folder per row keeps one row's file from reaching the next.
    TempGameDir dir;
    dir.Write("system/test.ini", c.text);
    EXPECT_EQ(IniFile::ReadString("..\\system\\test.ini", c.section, c.key), c.expected)
        << "text: " << c.text;
  }
}

TEST(IniFile, ReadStringCutsLongValuesAndTreatsMissingFilesAsEmpty) {
  TempGameDir dir;
  std::string longValue(200, 'x');
  dir.Write("System/System.ini", "[map]\nkey=" + longValue + "\n");
  // ReadString cuts at 127 characters but FindValue returns all 200, so the limit belongs to the
  // file reader, not the parser.
  EXPECT_EQ(IniFile::ReadString("..\\system\\system.ini", "map", "key"), std::string(127, 'x'));
  EXPECT_EQ(IniFile::FindValue("[map]\nkey=" + longValue, "map", "key"), longValue);

  EXPECT_EQ(IniFile::ReadString("..\\system\\missing.ini", "map", "key"), "nostring");
  EXPECT_EQ(IniFile::ReadNumber("..\\system\\missing.ini", "map", "key"), 0);
  EXPECT_EQ(IniFile::ReadInt("..\\system\\missing.ini", "map", "key", 77), 77);
  EXPECT_EQ(IniFile::ReadInt("..\\system", "map", "key", 77), 77);  // a folder
}

TEST(IniFile, ReadNumberTakesTheLongestLeadingNumber) {
  // Conversion stops at the first character that cannot extend the number: "1e" gives 1 because
  // the exponent has no digits, "0x10" gives 0 at the x, and "1.5.2" gives 1.5. The words inf and
  // nan count as text and give 0.
  struct Case {
    const char* value;
    double expected;
  } cases[] = {
      {"12", 12},  {"12abc", 12}, {"abc", 0},    {"NOSTRING", 0}, {"nostring", 0}, {"-3.5e2", -350},
      {".5", 0.5}, {"+4", 4},     {"\" 7\"", 7}, {"1e", 1},       {"0x10", 0},     {"inf", 0},
      {"nan", 0},  {"", 0},       {"-", 0},      {"1.5.2", 1.5},  {"1e-999", 0},
  };
  for (const Case& c : cases) {
    TempGameDir dir;
    dir.Write("maps/a.ini", std::string("[s]\nk=") + c.value + "\n");
    EXPECT_DOUBLE_EQ(IniFile::ReadNumber("..\\maps\\a.ini", "s", "k"), c.expected) << c.value;
  }
  TempGameDir dir;
  dir.Write("maps/a.ini", "[s]\nk=1e999\n");
  // Overflow becomes infinity here, whereas ReadInt clamps to the int range.
  EXPECT_TRUE(std::isinf(IniFile::ReadNumber("..\\maps\\a.ini", "s", "k")));
  EXPECT_EQ(IniFile::ReadNumber("..\\maps\\a.ini", "s", "absent"), 0);
}

TEST(IniFile, ReadIntUsesTheProfileIntegerRules) {
  // A value with no leading integer gives 0, not the caller's default. That covers "- 5" too,
  // because the sign must touch its digits. The default of -1 passed below keeps the empty value
  // distinct from these zeros.
  struct Case {
    const char* value;
    int expected;
  } cases[] = {
      {"42", 42},
      {"-5", -5},
      {"+7", 7},
      {"12abc", 12},
      {"abc", 0},
      {"3.9", 3},
      {"- 5", 0},
      {"\"-8\"", -8},
      {"007", 7},
      {"", -1},  // an empty value reads like an absent key
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {"-2147483648", INT_MIN},
  };
  for (const Case& c : cases) {
    TempGameDir dir;
    dir.Write("maps/a.ini", std::string("[s]\nk=") + c.value + "\n");
    EXPECT_EQ(IniFile::ReadInt("..\\maps\\a.ini", "s", "k", -1), c.expected) << c.value;
  }
  TempGameDir dir;
  dir.Write("maps/a.ini", "[s]\nk=1\n");
  EXPECT_EQ(IniFile::ReadInt("..\\maps\\a.ini", "s", "absent", 123), 123);
  EXPECT_EQ(IniFile::ReadInt("..\\maps\\a.ini", "absent", "k", 123), 123);
}

TEST(IniFile, SetValueKeepsEverythingElse) {
  // For an existing key the value is replaced along with a trailing "; old", while the key's
  // spelling, indent and spacing stay. A new key goes after the last key of the first matching
  // section, or after a bare header, so blank lines and comments above the next section stay next
  // to it. With [s] repeated, k is added to the first block even though the second has one,
  // because lookups stop at the first.
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"", "s", "k", "5", "[s]\nk=5\n"},
      {"; top\n[s]\nK = 1 ; old\nother=2\n", "s", "k", "-5", "; top\n[s]\nK = -5\nother=2\n"},
      {"[S]\n  Key=1\n", "s", "KEY", "2", "[S]\n  Key=2\n"},
      {"[s]\na=1\n\n[t]\nb=2\n", "s", "k", "3", "[s]\na=1\nk=3\n\n[t]\nb=2\n"},
      {"[s]\na=1\n; about t\n[t]\n", "s", "k", "3", "[s]\na=1\nk=3\n; about t\n[t]\n"},
      {"[t]\nb=2", "s", "k", "3", "[t]\nb=2\n[s]\nk=3\n"},
      {"[s]", "s", "k", "3", "[s]\nk=3\n"},
      {"[s]\r", "s", "k", "3", "[s]\r\nk=3\n"},
      {"[s]\r\na=1\r\n", "s", "k", "3", "[s]\r\na=1\r\nk=3\r\n"},
      {"[s]\r\nk=1\r\n", "s", "k", "30", "[s]\r\nk=30\r\n"},
      {"[s]\na=1\n[s]\nk=1\n", "s", "k", "3", "[s]\na=1\nk=3\n[s]\nk=1\n"},
      {"\xEF\xBB\xBF[s]\nk=1\n", "s", "k", "2", "\xEF\xBB\xBF[s]\nk=2\n"},
      {"[s]\nk=\n", "s", "k", "4", "[s]\nk=4\n"},
      {"k=outside\n", "s", "k", "4", "k=outside\n[s]\nk=4\n"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> after = IniFile::SetValue(c.before, c.section, c.key, c.value);
    ASSERT_TRUE(after) << c.before;
    EXPECT_EQ(*after, c.after) << "before: " << c.before;
    EXPECT_EQ(IniFile::FindValue(*after, c.section, c.key), c.value) << c.before;
  }
}

TEST(IniFile, SetValueRefusesNamesThatWouldNotReadBack) {
  // None of these would parse back as the same name: blanks are trimmed, a line break splits the
  // line, "]" closes the header, "=" ends the key, and a leading ";" or "[" makes the line a
  // comment or a header.
  const std::pair<const char*, const char*> names[] = {
      {"", "k"},    {" ", "k"},   {"s", ""},   {"a\nb", "k"}, {"s", "k\r"},
      {"a]b", "k"}, {"s", "k=x"}, {"s", ";k"}, {"s", "[k"},
  };
  for (const auto& [section, key] : names)
    EXPECT_FALSE(IniFile::SetValue("[s]\nk=1\n", section, key, "1")) << section << "/" << key;
  // The line break would turn the rest of the value into a section header of its own.
  EXPECT_FALSE(IniFile::SetValue("", "s", "k", "1\n[x]"));
}

TEST(IniFile, WriteIntCreatesAndUpdatesFilesThroughTheResolver) {
  TempGameDir dir;
  // Creates the folder with a capital S, so the lowercase path below must resolve to it.
  dir.Write("Screenshots/keep.txt", "");
  ASSERT_TRUE(IniFile::WriteInt("..\\screenshots\\screenshots.ini", "screenshots", "count", -5));
  EXPECT_EQ(dir.Read("Screenshots/screenshots.ini"), "[screenshots]\ncount=-5\n");
  ASSERT_TRUE(IniFile::WriteInt("..\\SCREENSHOTS\\Screenshots.INI", "Screenshots", "COUNT", 6));
  // File, section and key keep the spelling of the first write.
  EXPECT_EQ(dir.Read("Screenshots/screenshots.ini"), "[screenshots]\ncount=6\n");
  EXPECT_EQ(IniFile::ReadInt("..\\screenshots\\screenshots.ini", "screenshots", "count", 0), 6);

  // A folder in the way, or a name that cannot be written, fails and leaves the file.
  EXPECT_FALSE(IniFile::WriteInt("..\\screenshots", "s", "k", 1));
  EXPECT_FALSE(IniFile::WriteInt("..\\screenshots\\screenshots.ini", "s", "k=1", 1));
  EXPECT_EQ(dir.Read("Screenshots/screenshots.ini"), "[screenshots]\ncount=6\n");
}

}  // namespace
