/*
 * Runs the doorrun program end to end through CallDoor, each time on a temporary board home, and
 * checks the caller's final screen, the raw bytes and the exit code. One test covers the default
 * display file, the other a name that does not exist.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/doorrun/doorcall.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"

namespace tv::testing {
namespace {

// Joins the rows with newlines, so a searched text must lie within one row; it also serves as the
// failure message.
std::string Screen(const DoorCall& c) {
    std::string all;
    for (const std::string& r : c.rows) all += r + "\n";
    return all;
}

TEST(DoorRun, ACallerOnAPseudoTerminalSeesTheWelcomeScreen) {
    mkhome::TempHome home;
    // TVDRIVES places drive C on the temporary home, where TVHOME then names the board's
    // directory. The Enter key answers the closing prompt, without which the call would run into
    // its timeout.
    const DoorCall c = CallDoor({ProgramPath("doorrun")}, {"TVDRIVES=C=" + home.Root(), "TVHOME=C:\\BBS"},
                                "Press [Enter]", "\r");
    // Stops here if the door did not start, announced no terminal or had to be killed.
    ASSERT_EQ(c.error, "");
    EXPECT_TRUE(c.sawText) << Screen(c);
    EXPECT_EQ(c.exitCode, 0) << Screen(c);
    // the terminal was asked for ANSI, answered, and got the colour form of the file
    EXPECT_EQ(c.received.find("\x1b[6n"), 0u);
    EXPECT_NE(c.received.find("\x1b[!"), std::string::npos);
    // Looks in the raw bytes, since the colour sequence is no longer visible in the screen's text.
    EXPECT_NE(c.received.find("\x1b[0;1;44;37m  Welcome to The Sample Board"), std::string::npos);
    const std::string screen = Screen(c);
    EXPECT_NE(screen.find("Welcome to The Sample Board"), std::string::npos) << screen;
    EXPECT_NE(screen.find("you are on node 1."), std::string::npos) << screen;
    // an hour from the start; taken to whole minutes, the call may have begun in the minute before
    EXPECT_TRUE(screen.find("You have 60 minutes left today.") != std::string::npos ||
                screen.find("You have 59 minutes left today.") != std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Thank you for calling The Sample Board.  Goodbye!"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("@"), std::string::npos) << "no code reached the caller";
}

// A missing file is no fatal error: the message takes its place, the prompt still follows and the
// door exits with 0.
TEST(DoorRun, AMissingDisplayFileIsSaidSo) {
    mkhome::TempHome home;
    const DoorCall c = CallDoor({ProgramPath("doorrun"), "NOSUCH"}, {"TVDRIVES=C=" + home.Root(), "TVHOME=C:\\BBS"},
                                "Press [Enter]", "\r");
    EXPECT_EQ(c.exitCode, 0);
    EXPECT_NE(Screen(c).find("There is no display file NOSUCH."), std::string::npos) << Screen(c);
}

}  // namespace
}  // namespace tv::testing
