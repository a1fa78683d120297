#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/testing/temp_dir.h"

namespace {

using tv::testing::ProgramPath;
using tv::testing::RunProgram;

TEST(MkHome, LaysOutANewOrEmptyFolderAndRefusesALaidOutHome) {
    tv::testing::TempDir dir;
    std::filesystem::create_directory(dir.Linux("BBS"));  // an empty home folder is taken
    auto r = RunProgram({ProgramPath("mkhome"), dir.Root()}, dir.Root());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_TRUE(dir.Exists("BBS/USERS/ALLUSERS.DAT"));

    // A second run stopped half way with a write fault after rewriting the configuration.
    dir.WriteFile("BBS/BOARDCFG.DAT", "kept");
    r = RunProgram({ProgramPath("mkhome"), dir.Root()}, dir.Root());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("is not empty: give a new or empty directory"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(dir.ReadFile("BBS/BOARDCFG.DAT") == "kept") << "the configuration was rewritten";
}

}  // namespace
