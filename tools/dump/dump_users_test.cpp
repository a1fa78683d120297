/*
 * Checks the nodes and users listings of tvdump against the sample board, and that users refuses a
 * database whose records do not fit. The program runs as a child process on a temporary board
 * home, with TVDRIVES pointing drive C: at it. The second test first builds its own database
 * through the engine in the test process, and closes it before the child opens the same files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/users.h"
#include "isam/btree.h"
#include "isam/engine.h"
#include "isam/fileblock.h"
#include "isam/records.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"

namespace {

using tv::testing::ProgramPath;
using tv::testing::RunProgram;

TEST(TvDumpUsers, PrintsNodesAndUsersWithoutPrivateFields) {
    tv::mkhome::TempHome home;
    const std::string env = "TVDRIVES=C=" + home.Root();
    auto r = RunProgram({ProgramPath("tvdump"), "nodes", "NODEINFO.DAT"}, home.HomeLinux(), {env});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("252 records of 241 bytes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  ActiveNodes: 1 2\n"), std::string::npos);
    EXPECT_NE(r.out.find("    CallerName: \"Ann Marie Lee\"\n"), std::string::npos);
    EXPECT_NE(r.out.find("249 fresh node records not shown"), std::string::npos);

    r = RunProgram({ProgramPath("tvdump"), "users", "C:\\BBS\\USERS\\ALLUSERS"}, home.HomeLinux(), {env});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("36 users, records of 733 bytes"), std::string::npos) << r.out;
    // One string spans the heading and the first field, so it also checks their order and that
    // fields are indented by four spaces.
    EXPECT_NE(r.out.find("  user 7 (record 7):\n    UserName: \"Ann Marie Lee\"\n"), std::string::npos);
    EXPECT_NE(r.out.find("    UserName: \"Carol Dunn\"\n"), std::string::npos);
    // These numbers come from USERCONF.DAT, so the line appears only if the position in the user
    // record, the index entry and the block were all followed correctly.
    EXPECT_NE(r.out.find("    LastRead: 1 1 0 1\n"), std::string::npos);
    EXPECT_NE(r.out.find("    Password: (set, not shown)\n"), std::string::npos);
    // The sample passwords are "PW" and a number; phones begin "555-01".
    EXPECT_EQ(r.out.find("PW1"), std::string::npos);
    // The listing must hold neither the private values nor, for the balance checked next, the
    // field's name.
    EXPECT_EQ(r.out.find("555-01"), std::string::npos);
    EXPECT_EQ(r.out.find("Balance"), std::string::npos);

    r = RunProgram({ProgramPath("tvdump"), "users", "C:\\BBS\\NONE"}, home.HomeLinux(), {env});
    EXPECT_EQ(r.exitCode, 1);

    // The caller node 1 hands its doors is that user under her own number, as the node record says.
    const std::string drop = home.ReadFile("BBS/TVWORK/NODE1/USERREC.BIN");
    // The size is asserted first because the memcpy below reads a full UsersRec from the string; a
    // shorter file would be read past its end.
    ASSERT_EQ(drop.size(), sizeof(tv::UsersRec));
    tv::UsersRec caller;
    std::memcpy(&caller, drop.data(), sizeof caller);
    EXPECT_EQ(caller.UserName.str(), "Ann Marie Lee");
    EXPECT_EQ(int32_t(caller.UserNumber), 7);
}

TEST(TvDumpUsers, RefusesADatabaseOfAnotherRecordSize) {
    tv::mkhome::TempHome home;
    // Six keys like ALLUSERS, but records larger than a user record, one of them keyed by number.
    tv::isam::IsamUnitInit();
    ASSERT_GT(tv::isam::BTInitIsam(tv::isam::kNetSingleUser, tv::isam::kBufferHeapLimited), 0);
    tv::isam::KeyDescrSet keys{};
    // Key descriptions are numbered from 1, so slot 0 stays unused. Each key here is 5 characters
    // long and takes no duplicates.
    for (int k = 1; k <= 6; ++k) keys[k] = {5, 0};
    tv::isam::CreateFileBlock("C:\\BBS\\BIG", 2000, 6, keys);
    ASSERT_TRUE(tv::isam::engine().IsamSucceeded);
    tv::isam::Fileblock* fb = nullptr;
    tv::isam::OpenFileBlock(fb, "C:\\BBS\\BIG", false, false, false, false);
    ASSERT_NE(fb, nullptr);
    // The buffer is exactly the record length given to CreateFileBlock, since AddRec gets only a
    // pointer and no size.
    std::string rec(2000, 'x');
    int32_t ref = 0;
    tv::isam::AddRec(fb, ref, rec.data());
    // The entry gives the database a record that can be reached through an index. Had tvdump gone
    // on to read it, 2000 bytes would have gone into a user record of 733.
    tv::isam::AddKey(fb, 5, ref, "12345");
    ASSERT_TRUE(tv::isam::engine().IsamSucceeded);
    tv::isam::CloseFileBlock(fb);
    tv::isam::IsamUnitInit();

    const std::string env = "TVDRIVES=C=" + home.Root();
    auto r = RunProgram({ProgramPath("tvdump"), "users", "C:\\BBS\\BIG"}, home.HomeLinux(), {env});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // The message quotes the length and key count of the opened file. Six keys are enough, so it
    // is the record length that causes the refusal.
    EXPECT_NE(r.out.find("not a users database (records of 2000 bytes, 6 keys)"), std::string::npos) << r.out;
}

}  // namespace
