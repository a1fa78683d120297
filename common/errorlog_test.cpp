/*
 * Checks the error log, the fatal stops and the exit report by their outward effects: bytes of the
 * log file, cells of the screen, captured console output and exit codes. The fixture's clock
 * stands at 09:05:07 on 1 March 2024, so an entry can be compared whole. Its halt hook throws
 * instead of ending the process, and Stop turns that exception back into a number. Hook and log
 * name are put back after each fixture test; the exit report test runs without the fixture and
 * clears the shared screen itself.
 */
#include "common/errorlog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "tools/testing/temp_dir.h"

namespace tv {
namespace {

struct Halted {
    int code;
};
// Throwing leaves the fatal routine at the point of the halt, so nothing after it runs, as in a
// real stop, yet the test process lives on.
void ThrowHalt(int code) { throw Halted{code}; }

// A temporary current directory, a fake clock and the end of the program caught.
struct LogFixture : ::testing::Test {
    testing::TempDir dir;
    // Stands before the scope that refers to it: members are destroyed in reverse order, so the
    // clock outlives its use.
    FakeClock clk{LocalMsOf(2024, 3, 1, 9, 5, 7)};
    ScopedClock scope{clk};
    void SetUp() override {
        rt::SetHaltHook(ThrowHalt);
        ErrorLogName() = "TVPACK.LOG";
    }
    void TearDown() override {
        // A hook left in place would throw Halted into later tests that have no catch for it.
        rt::SetHaltHook(nullptr);
        ErrorLogName() = "ERROR.LOG";
    }
    // Runs a stop and returns its exit code (-1 when it returned).
    template <typename F>
    int Stop(F f) {
        try {
            f();
        } catch (Halted h) {
            return h.code;
        }
        return -1;
    }
    // The date argument carries the " Time: " part too, as in "03/01/24 Time: 09:05:07". Lines end
    // in CR LF, and the rule above is 40 dashes.
    static std::string Entry(const std::string& date, const std::string& message) {
        return std::string(40, '-') + "\r\nDate: " + date + "\r\n>>> " + message + " <<<\r\n";
    }
};

TEST_F(LogFixture, CreatesTheLogThenAppends) {
    WriteErrorLog("first");
    EXPECT_EQ(dir.ReadFile("TVPACK.LOG"), Entry("03/01/24 Time: 09:05:07", "first"));
    // Every field changes: 2031 must come out as 31 and second 1 as 01, with the month before the
    // day.
    clk.Set(LocalMsOf(2031, 12, 9, 23, 59, 1));
    WriteErrorLog("second");
    EXPECT_EQ(dir.ReadFile("TVPACK.LOG"),
              Entry("03/01/24 Time: 09:05:07", "first") + Entry("12/09/31 Time: 23:59:01", "second"));
}

// The date and time of an entry are one moment, also when the clock passes midnight between
// the two (it moves on at every reading here).
TEST_F(LogFixture, AnEntryAtMidnightIsDatedByOneMoment) {
    // One millisecond before midnight: a date from one reading and a time from the next would pair
    // 12/31/99 with 00:00:00.
    SteppingClock midnight(LocalMsOf(2099, 12, 31, 23, 59, 59, 999), 1);
    ScopedClock use(midnight);
    WriteErrorLog("late");
    EXPECT_EQ(dir.ReadFile("TVPACK.LOG"), Entry("12/31/99 Time: 23:59:59", "late"));
}

TEST_F(LogFixture, UnwritableLogIsReportedOnTheConsoleAndNeverRewritten) {
    // a directory where the log should be
    ASSERT_EQ(dos::MkDir("TVPACK.LOG"), 0);
    ::testing::internal::CaptureStdout();
    WriteErrorLog("lost");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ">>> Unable to create TVPACK.LOG <<<\n");
    // The directory has to go before a file of the same name can be written.
    ASSERT_EQ(dos::RmDir("TVPACK.LOG"), 0);

    // a log that another handle holds deny-all: the entry is lost, the old entries stay
    dir.WriteFile("TVPACK.LOG", "old entries\r\n");
    dos::Handle h;
    ASSERT_EQ(dos::Open("TVPACK.LOG", dos::kReadWrite | dos::kDenyAll, h), 0);
    ::testing::internal::CaptureStdout();
    // The console line says "create" here too, although the file exists: both causes share one
    // text.
    WriteErrorLog("lost");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ">>> Unable to create TVPACK.LOG <<<\n");
    dos::Close(h);
    EXPECT_EQ(dir.ReadFile("TVPACK.LOG"), "old entries\r\n");
}

// The packer logs while its window is on the terminal: the line telling that the log is lost is
// kept until the terminal is given back, and then read on the standard output (written at once,
// it went over the window and was gone with it).
TEST_F(LogFixture, UnwritableLogIsToldOnceTheTerminalIsGivenBack) {
    // Draws nothing; being set as the backend is enough for console lines to be held.
    struct Shown : ScreenBackend {
        void Show(const Screen&) override {}
    };
    ASSERT_EQ(dos::MkDir("TVPACK.LOG"), 0);
    screen().SetBackend(std::make_unique<Shown>());
    ::testing::internal::CaptureStdout();
    WriteErrorLog("lost");
    ConsoleWrite("Can't open C:\\BBS\\BOARDCFG.DAT");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The next capture starts after this call and still receives both lines, so it is the flush
    // that prints them, in the order they were written.
    screen().SetBackend(nullptr);
    ::testing::internal::CaptureStdout();
    FlushHeldConsoleLines();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              ">>> Unable to create TVPACK.LOG <<<\nCan't open C:\\BBS\\BOARDCFG.DAT\n");
}

TEST_F(LogFixture, ErrorTexts) {
    // Codes 7, 107 and 163 have no text and give an empty string, not a substitute; 106 and 162
    // are their neighbours that do have one.
    const struct {
        int code;
        const char* text;
    } cases[] = {{1, "INVALID FUNCTION NUMBER."}, {2, "FILE NOT FOUND."}, {7, ""}, {17, "CANNOT RENAME ACROSS DRIVES."},
                 {100, "DISK READ ERROR."}, {106, "INVALID NUMERIC FORMAT."}, {107, ""}, {150, "DISK IS WRITE PROTECTED."},
                 {162, "HARDWARE FAILURE."}, {163, ""}};
    for (auto c : cases) EXPECT_EQ(DosErrorText(c.code), c.text) << c.code;

    LogDosError("Seek failed", 6);
    // Without a text the two separating spaces stay at the end of the message.
    LogDosError("Odd", 7);
    LogIsamError("Get failed", 10070);
    EXPECT_EQ(dir.ReadFile("TVPACK.LOG"), Entry("03/01/24 Time: 09:05:07", "Seek failed  INVALID FILE HANDLE.") +
                                              Entry("03/01/24 Time: 09:05:07", "Odd  ") +
                                              Entry("03/01/24 Time: 09:05:07", "Get failed  FILE READ ERROR"));
    // The parts come to 260 characters even before a separator; the result is cut to 255.
    EXPECT_EQ(JoinMessage(std::string(250, 'x'), "0123456789").size(), 255u);
}

TEST(FatalWrap, SplitsAtTheLastWholeWord) {
    const std::string w59(59, 'w');
    // The first part holds at most 60 characters and the blanks at the break belong to neither
    // part. In the third case "abc " and 56 letters fill the line exactly, so the blank just past
    // it is the break. A word of 70 has no blank to break at and is cut into 60 and 10. Trailing
    // blanks go even when the message fits.
    const struct {
        std::string message, first, rest;
    } cases[] = {
        {std::string(60, 'a'), std::string(60, 'a'), ""},
        {w59 + " b", w59, "b"},                                  // 61 characters
        {"abc " + std::string(56, 'd') + " e", "abc " + std::string(56, 'd'), "e"},
        {std::string(70, 'x'), std::string(60, 'x'), std::string(10, 'x')},
        {"short   ", "short", ""},
        {w59 + "    next line", w59, "next line"},
    };
    for (const auto& c : cases) {
        std::string first, rest;
        WrapFirstLine(c.message, 60, first, rest);
        EXPECT_EQ(first, c.first) << c.message;
        EXPECT_EQ(rest, c.rest) << c.message;
    }
}

TEST_F(LogFixture, FatalErrorDrawsTheHaltedBoxLogsAndEndsWithOne) {
    Screen& s = screen();
    // 40 + 1 + 19 fills the 60 columns exactly, so "tail" goes to the second line.
    std::string message = std::string(40, 'a') + " " + std::string(19, 'b') + " tail";  // 65 characters
    EXPECT_EQ(Stop([&] { FatalError(message); }), 1);
    // At takes row, then column, both from 1. The frame spans columns 10 to 71, leaving 11 to 70
    // for the 60 characters of text.
    EXPECT_EQ(s.At(10, 10), (Cell{0xDA, 7}));
    EXPECT_EQ(s.At(10, 71), (Cell{0xBF, 7}));
    EXPECT_EQ(s.At(17, 10), (Cell{0xC0, 7}));
    EXPECT_EQ(s.At(17, 71), (Cell{0xD9, 7}));
    EXPECT_EQ(s.At(12, 10), (Cell{0xB3, 7}));
    EXPECT_EQ(s.At(10, 11), (Cell{0xC4, 7}));
    EXPECT_EQ(s.GetText(10, 33, 16), " PROGRAM HALTED ");
    EXPECT_EQ(s.GetText(12, 11, 60), std::string(40, 'a') + " " + std::string(19, 'b'));
    EXPECT_EQ(s.GetText(13, 39, 4), "tail");  // centred: (80 - 4) / 2 + 1
    EXPECT_EQ(s.GetText(15, 29, 24), "Please correct & restart");
    EXPECT_EQ(s.GetText(1, 1, 80), std::string(80, ' '));
    EXPECT_EQ(s.At(13, 39).attr, 7);
    EXPECT_EQ(s.WhereX(), 1);
    EXPECT_EQ(s.WhereY(), 23);
    // The log gets the message in one piece, not as wrapped for the box.
    EXPECT_EQ(dir.ReadFile("TVPACK.LOG"), Entry("03/01/24 Time: 09:05:07", message));
}

TEST_F(LogFixture, FatalIOErrorAppendsTheDosText) {
    EXPECT_EQ(Stop([] { FatalIOError("Unable to open MSG1.IX", 2); }), 1);
    // 22 + 2 + 15 = 39 characters; (80 - 39) / 2 rounds down to 20, so the text starts in column
    // 21.
    EXPECT_EQ(screen().GetText(12, 21, 39), "Unable to open MSG1.IX  FILE NOT FOUND.");
    EXPECT_EQ(dir.ReadFile("TVPACK.LOG"),
              Entry("03/01/24 Time: 09:05:07", "Unable to open MSG1.IX  FILE NOT FOUND."));
    EXPECT_EQ(Stop([] { FatalIsamError("Get", 10070); }), 1);
    // Searched for, not compared whole, because the entry of the first stop is still in the file.
    EXPECT_NE(dir.ReadFile("TVPACK.LOG").find(">>> Get  FILE READ ERROR <<<"), std::string::npos);
}

TEST_F(LogFixture, NodeManagerStopsWriteNoLog) {
    Screen& s = screen();
    EXPECT_EQ(Stop([] { FatalErrorBox("Corrupt NODEINFO.DAT file", ""); }), 1);
    // This box is one column narrower than FatalError's: its right edge is at 70 and column 71
    // stays blank.
    EXPECT_EQ(s.At(10, 70), (Cell{0xBF, 7}));
    EXPECT_EQ(s.At(10, 71), (Cell{' ', 7}));
    EXPECT_EQ(s.GetText(12, 28, 25), "Corrupt NODEINFO.DAT file");
    EXPECT_EQ(s.GetText(15, 29, 24), "Please correct & restart");

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Stop([] { FatalMessage("Could not find NODEINFO.DAT file"); }), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Could not find NODEINFO.DAT file\n");
    // The row that held the box's message is blank again after the plain one-line stop.
    EXPECT_EQ(s.GetRow(12), std::string(80, ' '));
    EXPECT_FALSE(dir.Exists("TVPACK.LOG"));
}

TEST_F(LogFixture, WithoutTerminalTheBoxIsAlsoWrittenAsLines) {
    // The lines on standard error are expected only without a terminal, so a backend left set
    // would make the test meaningless.
    ASSERT_FALSE(screen().HasTerminal());
    ::testing::internal::CaptureStderr();
    Stop([] { FatalError("Out of disk space"); });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("PROGRAM HALTED"), std::string::npos);
    EXPECT_NE(err.find("Out of disk space"), std::string::npos);
    EXPECT_NE(err.find("Please correct & restart"), std::string::npos);
}

TEST(ErrorAddr, ExitReportWritesOnTheBottomRowsAndClearsTheAddress) {
    Screen& s = screen();
    s.Clear();
    s.PutText(25, 1, "last row before", 7);
    rt::Runtime& r = rt::runtime();
    r.ExitCode = 216;
    // The high word is printed before the colon and the low word after it, in hexadecimal:
    // 0002:004A. The exit code is printed in decimal.
    r.ErrorAddr = 0x0002004A;
    r.ErrorAddrSet = true;
    ASSERT_TRUE(RunErrorPending());
    EXPECT_EQ(RunErrorLine(), "Error number 216 at 0002:004A.");
    // The three lines, the empty one included, take rows 22 to 24 and row 25 is left blank in
    // their colour. The old screen moves up by four, which brings row 25 to row 21.
    WriteExitReport({"", "A critical error has occurred.", RunErrorLine()});
    EXPECT_EQ(s.GetText(21, 1, 15), "last row before");
    EXPECT_EQ(s.GetText(23, 1, 30), "A critical error has occurred.");
    EXPECT_EQ(s.GetText(24, 1, 30), "Error number 216 at 0002:004A.");
    EXPECT_EQ(s.At(24, 1).attr, 79);
    EXPECT_EQ(s.At(25, 80), (Cell{' ', 79}));
    EXPECT_FALSE(RunErrorPending());
    // The runtime record is shared by the process, so 216 must not stay behind as its exit code.
    r.ExitCode = 0;
}

TEST(ErrorAddr, AddressesOfTheImageComeBackUnchanged) {
    // No base is added or taken off, and zero stays zero.
    EXPECT_EQ(MapErrorAddr(0x00012345), 0x00012345u);
    EXPECT_EQ(MapErrorAddr(0), 0u);
}

}  // namespace
}  // namespace tv
