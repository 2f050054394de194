/*
 * Runs gametool's fonts command beside a skin file that names two faces, then again with a face
 * given as an argument.
 */
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

TEST(GametoolFonts, PrintsTheGameFacesAndTheSkinsOwn) {
  TempGameDir dir;
  dir.Write("art/ui/userinterface.ini", "[general]\nfont=Tahoma\n[button]\nfont=Courier New\n");
  const ProgramResult r = RunProgram(DistProgram("gametool"), {"fonts"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Names are padded to 16 characters. Only Arial and Courier New pin the substitute.
  for (const char* line : {"Tahoma           -> ", "Verdana          -> ",
                           "Arial            -> Liberation Sans", "Lucida Console   -> ",
                           "Courier New      -> Liberation Mono"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;

  const ProgramResult one = RunProgram(DistProgram("gametool"), {"fonts", "Nothing Like It"});
  EXPECT_EQ(one.exitCode, 0);
  // rfind from position 0 tests for a prefix.
  EXPECT_EQ(one.out.rfind("Nothing Like It  -> ", 0), 0u) << one.out;
}

}  // namespace
