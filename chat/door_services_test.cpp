/*
 * Tests the profile, conference and user lookups against the fixture's data files, and the chat's
 * error reports as well. The report test puts a node with a recording door in use, so that lines
 * shown, lines logged and calls to end the program can be told apart. The last test leaves the
 * fixture's own door in place and reads the log file it writes.
 */
#include "chat/door_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/reports.h"
#include "chat/test_support.h"
#include "common/typedfile.h"
#include "common/users.h"

namespace tv::chat {
namespace {

using testing::ChatNode;
using testing::ChatTest;

using DoorServicesTest = ChatTest;

TEST_F(DoorServicesTest, TheCallersProfileIsFoundByItsName) {
    ASSERT_TRUE(OpenSecLevel());
    const struct {
        const char* profile;
        int32_t number;
    } cases[] = {{"NEW", 0}, {"NORMAL", 1}, {"SYSOP", 2}, {"sysop", -1}, {"REGULAR", -1}, {"", -1}};
    // Profile names are compared exactly: "sysop" finds nothing although "SYSOP" is profile 2.
    for (const auto& c : cases) {
        UsersRec user{};
        user.SecProfile = c.profile;
        EXPECT_EQ(FindSecProfile(user), c.number) << c.profile;
    }
    CloseSecLevel();
    UsersRec sysop{};
    sysop.SecProfile = "SYSOP";
    EXPECT_EQ(FindSecProfile(sysop), -1);  // closed
}

TEST_F(DoorServicesTest, LoadConferenceMakesItTheCurrentOne) {
    ASSERT_TRUE(LoadConference(1));
    EXPECT_EQ(chat().conference.Name.str(), "Programming");
    EXPECT_EQ(chat().conference.DisplayPath.str(), "C:\\BBS\\DISPLAY\\");
    EXPECT_FALSE(LoadConference(4));  // beyond the configured conferences
    // The failed load must leave the conference loaded before it untouched.
    EXPECT_EQ(chat().conference.Name.str(), "Programming");
}

TEST_F(DoorServicesTest, NamesAndAliasesOfTheUsersDatabase) {
    TUsersDatabase db;
    ASSERT_TRUE(db.Init());
    UsersRec rec{};
    EXPECT_TRUE(UserNameTaken(db, "alice MARTIN", rec));
    EXPECT_EQ(rec.UserName.str(), "Alice Martin");
    // The whole name has to match, so the beginning of one is not enough; an empty name is turned
    // down before the key search.
    EXPECT_FALSE(UserNameTaken(db, "Alice", rec));
    EXPECT_FALSE(UserNameTaken(db, "", rec));
    EXPECT_TRUE(AliasTaken(db, "nick1", rec));
    EXPECT_EQ(rec.UserName.str(), "Alice Martin");
    // Names and aliases have separate keys, so a user name is not found as an alias.
    EXPECT_FALSE(AliasTaken(db, "Alice Martin", rec));
    EXPECT_EQ(FoundUserNumber(db, "Sam Sysop", rec), 1);
    EXPECT_EQ(FoundUserNumber(db, "Alice Martin", rec), 2);
    EXPECT_EQ(FoundUserNumber(db, "Nobody Here", rec), 0);
    db.Done();
}

TEST_F(DoorServicesTest, ReportsShowLogAndEndWhatTheySay) {
    ChatNode node(3, "Ann");
    ScopedChat use(node.session);
    ChatInternalReport("Internal Error 415", 0);
    ChatFileReport("Error Writing ChatFile: \"X\"", 29);
    EXPECT_FALSE(node.session.done);
    ChatFatalReport("Unable to open main area!", 0);
    EXPECT_TRUE(node.session.done);
    // ChatFatalReport only sets done; the door's end is not called for it. FatalErrorPair calls it
    // at once, which makes the first end, and the typed file that cannot be opened makes the
    // second.
    EXPECT_EQ(node.door.ends, 0);
    FatalErrorPair("Unable to create nodeinfo file", "C:\\BBS\\NODEINFO.DAT");
    EXPECT_EQ(node.door.ends, 1);
    // The typed-file layer's fatal stops end the program through the door.
    SetFatalReport(FatalErrorReport);
    TypedFile f;
    EXPECT_FALSE(OpenTypedFile(f, "C:\\BBS\\NOSUCH.DAT", 10));
    EXPECT_EQ(node.door.ends, 2);
    const std::vector<std::string> lines = {"Internal Error 415", "Error Writing ChatFile: \"X\"",
                                            "Unable to open main area!",
                                            "Unable to create nodeinfo file C:\\BBS\\NODEINFO.DAT",
                                            "Error opening file C:\\BBS\\NOSUCH.DAT"};
    EXPECT_EQ(node.door.lines, lines);
    // The error number goes to the log alone; the line on the screen, compared above, does not
    // have it.
    EXPECT_EQ(node.door.logged[1], "Error Writing ChatFile: \"X\" (error 29)");
    EXPECT_EQ(node.door.logged[4], "Error opening file C:\\BBS\\NOSUCH.DAT (error 2)");
}

TEST_F(DoorServicesTest, TheConsoleDoorAppendsNodeLinesToTheHomesErrorLog) {
    // Both reports must be in the file afterwards, the second behind the first.
    ChatInternalReport("Internal Error 400", 0);
    ChatInternalReport("Internal Error 401", 0);
    EXPECT_EQ(home_.ReadFile("BBS/ERROR.LOG"), "Node 1: Internal Error 400\r\nNode 1: Internal Error 401\r\n");
}

}  // namespace
}  // namespace tv::chat
