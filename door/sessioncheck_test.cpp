/*
 * Puts a session with a fake caller and a fake clock into a chosen state, runs the session check
 * or a time warning, and compares what the caller saw with what the session recorded. The node
 * record in t.node plays the part of another program's writes: a test changes it and the next
 * CheckSession has to act on it. Text read with caller.Take is used up, so each expectation covers
 * only what was written since the last one.
 */
#include "door/sessioncheck.h"

#include <gtest/gtest.h>

#include <string>

#include "door/doortest_support.h"
#include "door/input.h"
#include "door/macros.h"
#include "door/prompts.h"
#include "door/sessiontime.h"
#include "tools/mkhome/mkhome.h"

namespace tv::door {
namespace {

using testing::FakeCaller;

class SessionCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        board().Home = home.Dos("");
        OpenPromptFiles(false);
        InstallMacroValues();
        t.s.user.SecProfile = "NORMAL";
        // The end lies 1800 seconds ahead, so no test loses its caller to the time limit unless it
        // moves the stamp itself.
        t.s.time.end = StampPlus(NowStampOf(), 30 * 60);
    }
    void TearDown() override {
        CloseCaptureFile();
        ClosePromptFiles();
        board() = BoardSetup{};
    }
    mkhome::TempHome home;
    FakeClock clock;
    // Members are destroyed in reverse order, so the clock outlives the scope that refers to it,
    // and the session outlives its caller.
    ScopedClock useClock{clock};
    testing::TestSession t;
    FakeCaller caller{t.s};
};

TEST_F(SessionCheckTest, TheTimeUpEndsTheCallUnlessTheSessionHasNoLimit) {
    // The end passed one second ago and stays there for both checks; only the flag differs between
    // them.
    t.s.time.end = StampPlus(NowStampOf(), -1);
    t.s.SetFlags(kSessNoTimeLimit);
    CheckSession();
    EXPECT_TRUE(caller.online);
    t.s.ClearFlags(kSessNoTimeLimit);
    CheckSession();
    EXPECT_FALSE(caller.online);
    EXPECT_EQ(t.s.logOffReason, 2);
    const std::string got = caller.Take();
    EXPECT_NE(got.find("Your time is up.  Thank you for calling The Sample Board!"), std::string::npos);
    EXPECT_NE(got.find("You had 0 minutes left today."), std::string::npos);
}

TEST_F(SessionCheckTest, WhatOtherProgramsChangeInTheNodeRecord) {
    // a log-off request
    t.node.Flags = t.node.Flags | kNodeDropCaller;
    CheckSession();
    EXPECT_FALSE(caller.online);
    EXPECT_EQ(t.s.logOffReason, 4);
    EXPECT_EQ(caller.Take(), "") << "no goodbye for a caller thrown out";

    // a new security profile in the node record, when the profile exists
    caller.online = true;
    // Assigning the flags whole also drops kNodeDropCaller, which would otherwise end the call
    // again at the next check.
    t.node.Flags = kNodeScreenWrites;
    t.node.Status = kNodeLoggedIn;
    t.node.Security = "SYSOP";
    std::string notice;
    // Fills in the record before answering and accepts SYSOP alone, so NOSUCH below must leave the
    // user's profile unchanged.
    t.s.services.findProfile = [](std::string_view name, SecLevelRec& r) {
        r.Name = std::string(name);
        return name == "SYSOP";
    };
    t.s.services.notice = [&](std::string_view text) { notice = text; };
    CheckSession();
    EXPECT_EQ(t.s.user.SecProfile.str(), "SYSOP");
    EXPECT_EQ(t.s.profile.Name.str(), "SYSOP");
    EXPECT_EQ(notice, "Security profile changed to SYSOP via nodeinfo");
    t.node.Security = "NOSUCH";
    CheckSession();
    EXPECT_EQ(t.s.user.SecProfile.str(), "SYSOP");

    // the local display and the capture file follow the node flags
    t.node.Flags = kNodeCapture;
    CheckSession();
    EXPECT_FALSE(t.s.local.displayOn);
    EXPECT_TRUE(t.s.TestFlags(kSessCaptureOpen));
    DoorWrite("captured");
    t.node.Flags = kNodeScreenWrites;
    CheckSession();
    EXPECT_TRUE(t.s.local.displayOn);
    EXPECT_FALSE(t.s.TestFlags(kSessCaptureOpen));
    // Read only after a check has closed the capture file.
    EXPECT_EQ(home.ReadFile("BBS/CAPTURE.1"), "captured");
    t.node.Flags = kNodeScreenWrites | kNodeCapture;
    CheckSession();
    DoorWrite(" again");
    t.node.Flags = kNodeScreenWrites;
    CheckSession();
    EXPECT_EQ(home.ReadFile("BBS/CAPTURE.1"), "captured again") << "continued at its end";
}

TEST_F(SessionCheckTest, TheLastMinuteWarningComesOnce) {
    t.s.time.end = StampPlus(NowStampOf(), 5 * 60);
    WarnLastMinute();
    EXPECT_EQ(caller.Take(), "");
    // 241 of the 300 seconds pass, which leaves 59; the second call below must stay silent.
    clock.Advance(4 * 60 * 1000 + 1000);
    WarnLastMinute();
    WarnLastMinute();
    EXPECT_EQ(testing::Count(caller.Take(), "You have one minute left!"), 1);
    // in sysop chat the warnings of kinds 0 and 2 only ring
    t.s.SetFlags(kSessSysopChat);
    WarnTimeLeft(2);
    EXPECT_EQ(caller.Take(), "\r\n\a");
    WarnTimeLeft(1);
    EXPECT_NE(caller.Take().find("Please finish up"), std::string::npos);
}

}  // namespace
}  // namespace tv::door
