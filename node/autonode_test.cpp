#include "node/autonode.h"

#include "node/test_support.h"
#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

#include <sys/resource.h>

#include <cstdio>

namespace tv::node {
namespace {

using testing::ExitCodeOf;
using testing::FatalTexts;
using testing::NodeTest;

class AutoNodeTest : public NodeTest {
protected:
    void SetUp() override {
        NodeTest::SetUp();
        Open(kNodeInfoRecords, false);
    }
    AutoNodes& a = manager().autonodes;
};

TEST_F(AutoNodeTest, MissingTableIsMadeOfZeros) {
    ASSERT_FALSE(home.Exists("BBS/AUTONODE.DAT"));
    ASSERT_TRUE(OpenAutoNodes(a));
    EXPECT_EQ(home.ReadFile("BBS/AUTONODE.DAT"), std::string(250, '\0'));
    EXPECT_EQ(a.ValueOf(1), 0);
    EXPECT_EQ(a.Of(0), nullptr);  // node 0 has no byte
    EXPECT_EQ(a.Of(250), &a.table.Bytes[249]);
    EXPECT_EQ(a.Of(251), nullptr);
    EXPECT_TRUE(CloseAutoNodes(a));
    EXPECT_TRUE(FatalTexts().empty());
}

TEST_F(AutoNodeTest, WrittenBackOnlyWhenChanged) {
    std::string table(250, '\0');
    table[0] = 0x41;  // node 1: a bit that tvNODE does not use
    home.WriteFile("BBS/AUTONODE.DAT", table);
    ASSERT_TRUE(OpenAutoNodes(a));
    EXPECT_EQ(a.ValueOf(1), 0x41);
    // Another program changes the file meanwhile; a run that changed nothing leaves its change.
    std::string theirs = table;
    theirs[9] = kAutoNodeUse;
    home.WriteFile("BBS/AUTONODE.DAT", theirs);
    ASSERT_TRUE(CloseAutoNodes(a));
    EXPECT_EQ(home.ReadFile("BBS/AUTONODE.DAT"), theirs);

    ASSERT_TRUE(OpenAutoNodes(a));
    *a.Of(3) |= kAutoNodeUse | kAutoNodeInUse;
    *a.Of(10) &= uint8_t(~kAutoNodeUse);
    // Meanwhile a door takes node 10's id and another gives node 1's back: the sysop's bits go
    // into the file as it is now.
    std::string doors = theirs;
    doors[9] |= kAutoNodeInUse;
    doors[0] = 0x40;
    home.WriteFile("BBS/AUTONODE.DAT", doors);
    ASSERT_TRUE(CloseAutoNodes(a));
    std::string mine = doors;
    mine[2] = 0x03;
    mine[9] = kAutoNodeInUse;
    EXPECT_EQ(home.ReadFile("BBS/AUTONODE.DAT"), mine);
}

TEST_F(AutoNodeTest, CreateAndFirstWriteFailuresStopWithTheirBoxes) {
    // The file cannot be made at all, or it cannot take its 250 bytes: a file-size limit below
    // them fails the write as a full disk does.
    const struct {
        bool sizeLimit;
        const char* message;
    } cases[] = {
        {false, "Error creating AUTONODE.DAT file"},
        {true, "Error reading AUTONODE.DAT file"},
    };
    for (const auto& c : cases) {
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        if (c.sizeLimit) {
            rlimit low = saved;
            low.rlim_cur = 100;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
        } else {
            dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
                return op == dos::Op::Create && path.find("AUTONODE.DAT") != std::string::npos ? dos::kAccessDenied
                                                                                               : 0;
            });
        }
        EXPECT_EQ(ExitCodeOf([&] { OpenAutoNodes(a); }), 1) << c.message;
        dos::SetFaultHook(nullptr);
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_TRUE(kit.Shows(" PROGRAM HALTED "));
        EXPECT_NE(kit.Row(12).find(c.message), std::string::npos) << kit.Row(12);
        EXPECT_FALSE(home.Exists("BBS/AUTONODE.DAT")) << c.message;  // nothing half made is left
    }
}

// A stop at any moment of making the table (the power goes, the program is killed) leaves no
// table or a whole one: the next start opens it.
TEST_F(AutoNodeTest, AStopWhileTheTableIsMadeLeavesNoneOrAWholeOne) {
    for (int stop = 1; stop <= 2; ++stop) {
        const int rc = tv::testing::RunStoppedAt(stop, [&] {
            ExitCodeOf([&] { OpenAutoNodes(a); });
            return 0;
        });
        ASSERT_GE(rc, 0) << stop;
        ASSERT_TRUE(OpenAutoNodes(a)) << "stop " << stop;
        EXPECT_TRUE(FatalTexts().empty()) << "stop " << stop;
        EXPECT_EQ(home.ReadFile("BBS/AUTONODE.DAT"), std::string(250, '\0')) << "stop " << stop;
        EXPECT_TRUE(CloseAutoNodes(a));
        std::remove(home.Linux("BBS/AUTONODE.DAT").c_str());
    }
}

TEST_F(AutoNodeTest, ShortTableIsAReadFailure) {
    home.WriteFile("BBS/AUTONODE.DAT", std::string(100, '\0'));
    EXPECT_FALSE(OpenAutoNodes(a));
    ASSERT_EQ(FatalTexts().size(), 1u);
    EXPECT_EQ(FatalTexts()[0], "Error reading file AUTONODE.DAT");
}

}  // namespace
}  // namespace tv::node
