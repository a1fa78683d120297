/*
 * Checks the search order for help files, the reading of one, and the folder reported for the
 * running program. Each case of the first test lays out home, program folder and current directory
 * afresh. The search reads the global board().Home, so the tests set or clear it themselves before
 * relying on it.
 */
#include "toolui/helpfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/config.h"
#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

using namespace tv;
using namespace tv::toolui;
using tv::testing::TempDir;

TEST(FindHelpFile, TheHomeFirstThenBesideTheProgram) {
    TempDir dir;
    const std::string program = dir.Linux("BIN");
    const struct {
        const char* home;     // board().Home
        bool inHome, beside;  // where X.HLP lies
        std::string found;
    } cases[] = {
        {"", true, true, "X.HLP"},                      // the home is the current directory
        {"", false, true, program + "/X.HLP"},
        {"", false, false, ""},
        {"C:\\BBS\\", true, false, "C:\\BBS\\X.HLP"},    // a home of its own
        {"C:\\BBS\\", false, true, program + "/X.HLP"},  // one in the current directory does not count
    };
    // Leftovers of the case before would be found by this one, so all three places are emptied
    // first; both spellings go because the cases write either.
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir.Root() + "/BBS");
        std::filesystem::remove_all(program);
        std::filesystem::remove(dir.Linux("X.HLP"));
        std::filesystem::remove(dir.Linux("x.hlp"));
        std::filesystem::create_directories(program);
        const std::string homeRel = c.home[0] ? "BBS/" : "";
        if (c.inHome) dir.WriteFile(homeRel + "x.hlp", "@@1 T\n");  // names match without regard to case
        if (c.beside) dir.WriteFile("BIN/X.HLP", "@@1 T\n");
        // A decoy: with a home set, a copy in the current directory must be ignored.
        if (c.home[0] && !c.inHome) dir.WriteFile("X.HLP", "@@1 T\n");
        board().Home = c.home;
        const std::string found = FindHelpFile("X.HLP", program);
        EXPECT_EQ(found.empty(), c.found.empty()) << c.home << c.inHome << c.beside << ": " << found;
        if (!c.found.empty()) {
            std::string want, got;
            // The expected path may be in DOS form and the found one may differ in case, so both
            // are turned into canonical Linux paths before they are compared.
            ASSERT_EQ(dos::ToLinuxPath(c.found, want), 0);
            ASSERT_EQ(dos::ToLinuxPath(found, got), 0);
            EXPECT_EQ(std::filesystem::canonical(got), std::filesystem::canonical(want)) << found;
        }
    }
    board().Home.clear();
    // The last case left its decoy here, and with an empty home the search would find it.
    std::filesystem::remove(dir.Linux("X.HLP"));
    EXPECT_EQ(FindHelpFile("X.HLP", ""), "");  // no program folder known, none in the home
}

TEST(OpenHelpFile, ReadsTheTopicsOrAnswersFileNotFound) {
    TempDir dir;
    board().Home.clear();
    kit::HelpFile file;
    EXPECT_EQ(OpenHelpFile(file, "NOWHERE.HLP"), dos::kFileNotFound);
    // The line before the first "@@" belongs to no topic, so two are expected. Topics are indexed
    // by their order: topic number 20 is at index 1.
    dir.WriteFile("HERE.HLP", "note\r\n@@1 First\r\ntext\r\n@@20 Second\r\n");
    ASSERT_EQ(OpenHelpFile(file, "HERE.HLP"), 0);
    ASSERT_EQ(file.Topics().size(), 2u);
    EXPECT_EQ(file.Topics()[1].title, "Second");
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    // Holds only while the test program is built under the name toolui_test.
    EXPECT_TRUE(std::filesystem::exists(folder + "/toolui_test"));
}
