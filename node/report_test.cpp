/*
 * Tests tvNODE's failure reports on the screen, in the log and on the console, and the way each
 * one ends. Keys are queued before a box opens, and screen copies catch boxes that have closed
 * again. The halt hook throws, so ExitCodeOf gives the exit code, or -1 when the call simply
 * returned.
 */
#include "node/report.h"

#include "node/test_support.h"
#include "platform/dosfs.h"

namespace tv::node {
namespace {

using testing::ExitCodeOf;
using testing::NodeTest;
using testing::ScreenShots;

class ReportTest : public NodeTest {};

TEST_F(ReportTest, LogIsMadeWhenMissingThenAppended) {
    clock.Set(LocalMsOf(2024, 3, 7, 9, 5, 30));
    WriteBoardLog("Cannot allocate picklist");
    // The log has no seconds: 09:05:30 is written as "09:05", and the line ends in CR LF.
    EXPECT_EQ(home.ReadFile("BBS/BOARDCFG.LOG"), "03/07 09:05 - Cannot allocate picklist\r\n");
    clock.Set(LocalMsOf(2024, 12, 31, 23, 59, 0));
    WriteBoardLog("Second");
    EXPECT_EQ(home.ReadFile("BBS/BOARDCFG.LOG"),
              "03/07 09:05 - Cannot allocate picklist\r\n12/31 23:59 - Second\r\n");
}

TEST_F(ReportTest, LogThatCannotBeWrittenIsReportedAndTheProgramGoesOn) {
    for (dos::Op failing : {dos::Op::Open, dos::Op::Write}) {
        // Only the chosen operation on the log fails; 0 lets everything else through, so the box
        // is the log's own failure.
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
            return op == failing && path.find("BOARDCFG.LOG") != std::string::npos ? dos::kAccessDenied : 0;
        });
        ScreenShots shots;
        kit::PushKeys("<Enter>");
        EXPECT_EQ(ExitCodeOf([] { WriteBoardLog("Lost"); }), -1);
        EXPECT_TRUE(shots.Saw(" BOARDCFG Error Report ")) << int(failing);
        EXPECT_TRUE(shots.Saw(" Error occured while writing error log : 5. ")) << int(failing);
        // The box must have used up the queued Enter, which shows that it really waited for its
        // button.
        EXPECT_EQ(keyboard().Pending(), 0u);
    }
}

TEST_F(ReportTest, StopsEndWithTheirCodes) {
    {
        ScreenShots shots;
        kit::PushKeys("<Enter>");
        EXPECT_EQ(ExitCodeOf([] { ReportAndStop("Error reading NODEINFO.DAT file"); }), 0);
        EXPECT_TRUE(shots.Saw(" Error reading NODEINFO.DAT file. "));
    }
    clock.Set(LocalMsOf(2024, 3, 7, 9, 5, 30));
    EXPECT_EQ(ExitCodeOf([] { LogAndStop("Cannot allocate picklist"); }), 1);
    EXPECT_EQ(home.ReadFile("BBS/BOARDCFG.LOG"), "03/07 09:05 - Cannot allocate picklist\r\n");
    EXPECT_TRUE(kit.Shows(" PROGRAM HALTED "));
    EXPECT_NE(kit.Row(12).find("BOARDCFG could not continue"), std::string::npos);
    EXPECT_NE(kit.Row(13).find("Cannot allocate picklist"), std::string::npos);
}

TEST_F(ReportTest, TypedFileFailuresEndOnTheConsole) {
    // An I/O failure gets its code added. The lock failure drops 10335, because NodeFatalReport
    // knows that text by its first words.
    const struct {
        const char* text;
        int code;
        const char* shown;
    } cases[] = {
        {"Error reading file C:\\BBS\\NODEINFO.DAT", 5, "Error reading file C:\\BBS\\NODEINFO.DAT, Error: 5\n"},
        {"Unable to lock file C:\\BBS\\NODEINFO.DAT", 10335, "Unable to lock file C:\\BBS\\NODEINFO.DAT\n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        int code = ExitCodeOf([&] { NodeFatalReport(c.text, c.code); });
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.shown);
        EXPECT_EQ(code, 1);
    }
}

}  // namespace
}  // namespace tv::node
