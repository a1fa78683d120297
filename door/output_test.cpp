/*
 * Checks the door output and the values of display codes against a fake caller's line, a sample
 * home and a fixed clock. A test loads the answers into caller.keys, writes text, and compares the
 * bytes that Take hands over with the session's flags and the local screen cells. Take is also
 * called just to discard earlier bytes before a check. Many loops reuse one session, so state left
 * by a case carries into the next unless it is reset, usually with ResetPageCounter. The macro
 * tests build on the same fixture and add a filled-in user, node and conference.
 */
#include "door/output.h"

#include <gtest/gtest.h>

#include <string>

#include "door/doortest_support.h"
#include "door/input.h"
#include "door/macros.h"
#include "door/prompts.h"
#include "door/sessiontime.h"
#include "platform/speaker.h"
#include "tools/mkhome/mkhome.h"

namespace tv::door {
namespace {

using testing::FakeCaller;

using testing::Count;

std::string Lines(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += "Line " + std::to_string(i) + "\r\n";
    return out;
}

// A session on the sample home with a caller on a fake line; the door's hooks as the session
// start installs them.
class DoorOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, while TearDown still runs.
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        OpenPromptFiles(false);
        InstallMacroValues();
        // Without this hook no line end would be counted, so there would be neither pauses nor key
        // checks.
        t.s.afterLine = CountOutputLine;
        t.s.user.UserFlags = 0x0004;  // single-key answers
        t.s.user.PageLength = 24;
        // Comes after PageLength is set, because the counter is computed from it: 24 gives 23
        // lines.
        ResetPageCounter();
    }
    void TearDown() override {
        ClosePromptFiles();
        // The configuration is reached through board() and outlives the fixture, so it is blanked
        // for the next test.
        board().Config = BoardConfigRec{};
    }
    std::string Screen(int row) const {
        std::string r;
        for (const Cell& c : t.s.local.cells[row]) r += char(c.ch);
        // Trims the blanks at the right. For a blank row find_last_not_of returns npos, npos + 1
        // wraps to 0, and the result is empty.
        return r.substr(0, r.find_last_not_of(' ') + 1);
    }

    // Members are built in this order and destroyed in reverse: useClock refers to clock, and
    // caller attaches to the session in t, so each must follow what it uses.
    mkhome::TempHome home;
    FakeClock clock;
    ScopedClock useClock{clock};
    testing::TestSession t;
    FakeCaller caller{t.s};
};

TEST_F(DoorOutputTest, PagingAt24OneAndNoLines) {
    const struct { uint8_t pageLength; int lines; std::string keys; int pauses; int firstPauseAfter; } cases[] = {
        {24, 30, "C", 1, 23}, {24, 46, "CC", 2, 23}, {1, 3, "CCC", 3, 1}, {0, 60, "", 0, 0}, {2, 4, "CCCC", 4, 1},
    };
    for (const auto& c : cases) {
        t.s.user.PageLength = c.pageLength;
        t.s.paging.on = true;
        ResetPageCounter();
        caller.keys = c.keys;
        caller.Take();
        DoorWrite(Lines(1, c.lines));
        const std::string got = caller.Take();
        EXPECT_EQ(Count(got, "More?"), c.pauses) << int(c.pageLength);
        // Each pause must use up exactly one key; a key left over would mean a missing pause.
        EXPECT_TRUE(caller.keys.empty()) << int(c.pageLength);
        if (c.pauses) {
            const size_t more = got.find("More?");
            // Searches backwards from the prompt for the last line due before it. The next check
            // wants the following line not to come earlier; npos passes too, being larger than any
            // position.
            EXPECT_NE(got.rfind(Lines(c.firstPauseAfter, c.firstPauseAfter), more), std::string::npos);
            EXPECT_EQ(got.find(Lines(c.firstPauseAfter + 1, c.firstPauseAfter + 1)) < more, false) << int(c.pageLength);
        }
        EXPECT_NE(got.find(Lines(c.lines, c.lines)), std::string::npos) << "all lines shown";
    }
    // paging off: no pause whatever the counter says
    t.s.paging.on = false;
    // This length would pause at every line if paging were on, so a lack of prompts can only come
    // from the switch.
    t.s.user.PageLength = 1;
    ResetPageCounter();
    DoorWrite(Lines(1, 5));
    EXPECT_EQ(Count(caller.Take(), "More?"), 0);
}

TEST_F(DoorOutputTest, MorePromptAnswers) {
    t.s.user.PageLength = 3;
    t.s.paging.on = true;

    // N: no more pauses until the next reset
    ResetPageCounter();
    // Lower case on purpose: the answer is upper-cased before it is compared. Ten lines would
    // pause five times if each answer were to continue.
    caller.keys = "n";
    DoorWrite(Lines(1, 10));
    std::string got = caller.Take();
    EXPECT_EQ(Count(got, "More? (C)ontinue, (N)onstop, (S)top:"), 1);
    EXPECT_NE(got.find("Line 10"), std::string::npos);

    // S: the rest of the output reaches neither the caller nor the local screen
    ResetPageCounter();
    caller.keys = "s";
    DoorWrite(Lines(1, 10));
    // A separate write after the stop shows that the flag holds across calls, not just for the
    // rest of one text.
    DoorWrite("after the stop");
    got = caller.Take();
    EXPECT_NE(got.find("Line 2\r\n"), std::string::npos);
    EXPECT_EQ(got.find("Line 3"), std::string::npos);
    EXPECT_EQ(got.find("after the stop"), std::string::npos);
    EXPECT_TRUE(t.s.outputStopped);
    EXPECT_EQ(t.s.paging.abortKey, ' ');
    for (int r = 0; r < kVirtualRows; ++r) EXPECT_EQ(Screen(r).find("after"), std::string::npos);
    // Clears the stop, so the next write reaches the caller again.
    ResetPageCounter();
    DoorWrite("shown again");
    EXPECT_EQ(caller.Take(), "shown again");

    // without stopping allowed prompt 9 is asked and S is refused: the caller must answer C or N
    t.s.paging.stopAllowed = false;
    ResetPageCounter();
    // The refused s is read and thrown away while the question waits, then c answers it; both keys
    // must be gone at the end.
    caller.keys = "sc";
    DoorWrite(Lines(1, 3));
    got = caller.Take();
    EXPECT_EQ(Count(got, "More? (C)ontinue, (N)onstop:"), 1);
    EXPECT_FALSE(t.s.outputStopped);
    EXPECT_NE(got.find("Line 3"), std::string::npos);
    EXPECT_TRUE(caller.keys.empty());
    // the prompt and the answer are erased
    EXPECT_NE(got.find("\r" + std::string(30, ' ') + "\r"), std::string::npos) << ::testing::PrintToString(got);
}

TEST_F(DoorOutputTest, AStopAtAPauseCodeDropsTheRestOfTheWrite) {
    // the pause of @PAUSE@ or a more prompt in the middle of a line: after S nothing more comes
    for (const std::string text : {"before@PAUSE@after the stop\r\nand the next line", "@PAUSE@after the stop"}) {
        // Needed for the second text, since the first one leaves the output stopped. The page
        // counter stands at 23 here, so the only prompt comes from the code itself.
        ResetPageCounter();
        caller.keys = "s";
        DoorWrite(text);
        const std::string got = caller.Take();
        EXPECT_EQ(Count(got, "More? (C)ontinue, (N)onstop, (S)top:"), 1) << text;
        EXPECT_EQ(got.find("after"), std::string::npos) << text;
        EXPECT_EQ(got.find("next"), std::string::npos) << text;
        // The sysop's copy must lack the dropped text as well, not just the caller's line.
        for (int r = 0; r < kVirtualRows; ++r) EXPECT_EQ(Screen(r).find("after"), std::string::npos) << text;
        EXPECT_TRUE(t.s.outputStopped);
    }
}

TEST_F(DoorOutputTest, TheCallersSpaceStopsOutputALocalKeyOnlyWithTheLocalKeyboard) {
    // Keys are checked at line ends even with paging off; only the page count depends on this
    // switch.
    t.s.paging.on = false;
    // a key outside the abort set stays waiting
    caller.keys = "x";
    DoorWrite(Lines(1, 2));
    EXPECT_FALSE(t.s.outputStopped);
    // The key was only peeked at, so it is still there for the next question.
    EXPECT_EQ(caller.keys, "x");

    caller.Take();
    caller.keys = " ";
    DoorWrite(Lines(1, 5));
    EXPECT_TRUE(t.s.outputStopped);
    EXPECT_EQ(t.s.paging.abortKey, ' ');
    // The fake line records each purge by its letter; the single O shows that one purge was made,
    // of the output side.
    EXPECT_EQ(caller.purges, "O");
    std::string got = caller.Take();
    EXPECT_EQ(got.find("Line 2"), std::string::npos);
    EXPECT_NE(got.find("\x1b[0;1;40;33m\r\n"), std::string::npos) << "prompt 1 and a line end: " << got;

    // the sysop's space bar stops it only with the local keyboard on
    const struct { int32_t nodeFlags; bool stops; } cases[] = {{0x0020, false}, {0x0028, true}};
    for (auto c : cases) {
        ResetPageCounter();
        t.node.Flags = c.nodeFlags;
        keyboard().Clear();
        keyboard().Push(' ');
        DoorWrite(Lines(1, 3));
        EXPECT_EQ(t.s.outputStopped, c.stops) << c.nodeFlags;
        EXPECT_EQ(keyboard().Pending(), c.stops ? 0u : 1u) << "an unused key is kept";
    }
    // keys the sysop typed ahead during the output keep their order
    ResetPageCounter();
    t.node.Flags = 0x0028;
    keyboard().Clear();
    // None of these letters is in the abort set, so four line ends poll the keyboard and must
    // leave all three keys in place.
    keyboard().PushText("yes");
    DoorWrite(Lines(1, 4));
    EXPECT_FALSE(t.s.outputStopped);
    std::string typed;
    while (keyboard().KeyPressed()) typed += char(keyboard().ReadKey());
    EXPECT_EQ(typed, "yes");
    // a key that stops nothing does not hide the sysop's space bar typed after it
    ResetPageCounter();
    keyboard().Clear();
    // Only the space is taken from the middle, which leaves x and y in the order typed.
    keyboard().PushText("x y");
    DoorWrite(Lines(1, 4));
    EXPECT_TRUE(t.s.outputStopped);
    typed.clear();
    while (keyboard().KeyPressed()) typed += char(keyboard().ReadKey());
    EXPECT_EQ(typed, "xy");
    // a sysop's key left waiting does not keep the caller's space bar from stopping the output
    ResetPageCounter();
    // The keyboard bit is off and an x waits locally, so the stop can come only from the caller's
    // side, which is looked at after the local keys.
    t.node.Flags = 0x0020;
    keyboard().Clear();
    keyboard().Push('x');
    caller.keys = " ";
    DoorWrite(Lines(1, 5));
    EXPECT_TRUE(t.s.outputStopped);
    EXPECT_EQ(caller.keys, "");
    EXPECT_EQ(keyboard().Pending(), 1u);
    keyboard().Clear();

    // stopping not allowed: keys are left alone
    ResetPageCounter();
    // CountOutputLine tests this flag before calling CheckOutputAbort, so the waiting space is not
    // even looked at.
    t.s.paging.stopAllowed = false;
    caller.keys = " ";
    DoorWrite(Lines(1, 3));
    EXPECT_FALSE(t.s.outputStopped);
}

TEST_F(DoorOutputTest, StopAndNoStopCodesActOnlyWhileAFileAllowsThem) {
    // The order of the cases matters, because each one starts from the value the previous one
    // left. Stopping is allowed at first; @NOSTOP@ is ignored, then turns it off, @STOP@ is
    // ignored, then turns it on again.
    const struct { bool codeActions; const char* text; bool stopAllowed; } cases[] = {
        {false, "@NOSTOP@", true}, {true, "@NOSTOP@", false}, {false, "@STOP@", false}, {true, "@STOP@", true},
    };
    for (auto c : cases) {
        if (c.codeActions) t.s.SetFlags(kSessCodeActions);
        else t.s.ClearFlags(kSessCodeActions);
        DoorWrite(c.text);
        EXPECT_EQ(t.s.paging.stopAllowed, c.stopAllowed) << c.text << c.codeActions;
    }
    t.s.SetFlags(kSessCodeActions);
    // After @NOCODE@ the rest of the text is taken literally, so @CLS@ arrives as characters and
    // the screen is not cleared. The first seven characters are enough to show it.
    DoorWrite("@NOCODE@@CLS@ is text");
    EXPECT_EQ(caller.Take().substr(0, 7), "@CLS@ i");
}

TEST_F(DoorOutputTest, ClearScreenByTerminal) {
    // Type 4 is a RIP caller. The third row shows that he gets the ANSI sequence with its CR even
    // when ANSI was not detected.
    const struct { bool ansi; uint8_t type; std::string bytes; } cases[] = {
        {true, 0, "\x1b[H\x1b[2J"}, {true, 4, "\x1b[H\x1b[2J\r"}, {false, 4, "\x1b[H\x1b[2J\r"}, {false, 0, "\f"},
    };
    for (const auto& c : cases) {
        t.s.comm.ansiDetected = c.ansi;
        t.s.terminalType = c.type;
        // Puts something on the screen and moves the tracker off column 1, so the checks below can
        // see both reset.
        DoorWrite("text");
        caller.Take();
        // Values a plain reset would change: noPause must survive the clear, while the counter
        // must be computed again, to 24 - 1 = 23 or to -1 for the RIP caller.
        t.s.paging.noPause = true;
        t.s.paging.linesUntilPause = 2;
        ClearScreen();
        EXPECT_EQ(caller.Take(), c.bytes);
        EXPECT_TRUE(t.s.paging.noPause) << "kept";
        EXPECT_EQ(t.s.paging.linesUntilPause, c.type == 4 ? -1 : 23) << "the RIP page length for a RIP caller";
        EXPECT_EQ(Screen(0), "");
        EXPECT_EQ(t.s.tracker.col, 1);
    }
    t.s.terminalType = 0;
    // The column comes first in the call but the row first in the sequence, so 5 and 12 arrive as
    // 12;5.
    AnsiGotoXY(5, 12);
    EXPECT_EQ(caller.Take(), "\x1b[12;5f");
}

TEST_F(DoorOutputTest, BellToTheCallerAndLocallyWithTheNodeBellFlag) {
    // The speaker's count is not reset by the fixture, so the checks compare with its value at the
    // start.
    const int before = speaker().tones;
    RingBell();
    EXPECT_EQ(caller.Take(), "\a");
    EXPECT_EQ(speaker().tones, before);
    t.node.Flags = t.node.Flags | 0x0004;
    // Rings through the display code this time, which must give the same single character and,
    // with the flag now set, one local tone.
    DoorWrite("@BELL@");
    EXPECT_EQ(caller.Take(), "\a");
    EXPECT_EQ(speaker().tones, before + 1);
    EXPECT_EQ(speaker().lastHz, 220);
    EXPECT_EQ(speaker().lastMs, 200);
}

TEST_F(DoorOutputTest, LogOffTellsTheCallerHisTimeUnlessThrownOut) {
    const struct { uint8_t reason; bool told; } cases[] = {{2, true}, {4, false}, {7, false}, {1, true}};
    for (auto c : cases) {
        // LogOffCaller hangs up and switches the display off, so both are turned on again for each
        // case.
        caller.online = true;
        t.s.local.displayOn = true;
        // Ten minutes to the end of the session plus five extra make the 15 in the farewell.
        t.s.time.end = StampPlus(NowStampOf(), 10 * 60);
        t.s.time.extraMinutes = 5;
        LogOffCaller(c.reason);
        const std::string got = caller.Take();
        EXPECT_EQ(got.find("You had 15 minutes left today.") != std::string::npos, c.told) << int(c.reason);
        // The two line ends are the ones LogOffCaller writes after prompt 1397.
        EXPECT_EQ(got.find("Thank you for calling The Sample Board.  Goodbye!\x1b[0;40;37m\r\n\r\n") != std::string::npos,
                  c.told) << got;
        EXPECT_FALSE(caller.online);
        EXPECT_FALSE(t.s.local.displayOn);
        EXPECT_EQ(t.s.logOffReason, c.reason);
    }
}

TEST_F(DoorOutputTest, WhatACallerTypesIsEchoedWithoutCodes) {
    // Holds a clear, a colour and a wait for Enter; all three must come out as typed, and the code
    // mode must be Active again afterwards.
    WriteRaw("@CLS@@1F@@ENTER@");
    EXPECT_EQ(caller.Take(), "@CLS@@1F@@ENTER@");
    EXPECT_EQ(Screen(0), "@CLS@@1F@@ENTER@");
    EXPECT_EQ(t.s.codeMode, CodeMode::Active);
}

// --- MacroValue ------------------------------------------------------------------------------------

class MacroValueTest : public DoorOutputTest {
protected:
    void SetUp() override {
        // Runs first because it loads the configuration and opens the prompts; the record values
        // below are then laid over that session.
        DoorOutputTest::SetUp();
        const int32_t today = clock.DayNumber();
        UsersRec& u = t.s.user;
        u.UserName = "JOHN Q SMITH";
        u.Location = "Springfield, IL";
        u.Address1 = "1 Main St";
        u.Alias = "Johnny";
        u.City = "Springfield";
        u.State = "IL";
        u.Zip = "62701";
        u.Phone = "555-0100";
        u.DataPhone = "555-0101";
        u.Computer = "PC/AT";
        u.Company = "Acme";
        u.SecProfile = "REGULAR";
        u.Memo[0] = "first memo";
        u.Memo[4] = "fifth memo";
        u.Calls = 42;
        u.Uploads = 3;
        u.Downloads = 7;
        u.MsgsLeft = 11;
        // Together with MaxDK of 100 this gives a KBLEFT of 100 - 150 = -50, which shows that the
        // value may go below zero.
        u.BytesToday = 150;
        u.UploadK = 1234;
        u.DownloadK = 5678;
        // Balances are kept in hundredths: 1250 shows as 12.50, and -5 below as -0.05.
        u.AccountBalance = 1250;
        u.NetBalance = -5;
        u.UserNumber = 77;
        u.Protocol = 8;
        // Ten days before the fixed date of March 1, 2024, which is February 20 because of the
        // leap day. EXPDAYS shows the difference of -10 as an unsigned 16-bit number, 65536 - 10 =
        // 65526.
        u.ExpiryDate = uint16_t(today - 10);
        u.BirthDate = uint16_t(DayNumberOf(1970, 1, 2));
        t.s.profile.MaxDK = 100;
        t.s.profile.MaxDL = 20;
        t.s.profile.MaxRatio = 5;
        t.s.conference.Name = "Main Board";
        t.s.conference.ConfOp = "Alice Admin";
        t.node.LastCaller = "Mary Jones";
        t.node.LastLogOff = Stamp{uint16_t(today), 13 * 3600 + 5 * 60};
        t.master.TotalCalls = 1000;
        t.master.TotalUsers = 55;
        t.master.TotalFiles = 321;
        t.master.TotalMessages = 4321;
        t.master.ChatUsers = 2;
        t.s.sub[0] = "one";
        // The array counts from 0 and the codes from 1, so element 9 is SUB10; Memo[4] is MEMO5 in
        // the same way.
        t.s.sub[9] = "ten";
        t.s.connectText = "CONNECT 14400";
        t.s.callerIdText = "555-0199";
        // 125 seconds ago; TIMEON gives whole minutes, so it shows 2.
        t.s.time.start = StampPlus(NowStampOf(), -125);
        t.s.time.end = StampPlus(NowStampOf(), 45 * 60);
    }
};

TEST_F(MacroValueTest, EveryCodeThatHasAValue) {
    using C = DisplayCode;
    const struct { C code; std::string value; } cases[] = {
        {C::ACCBAL, "12.50"}, {C::ADDR1, "1 Main St"}, {C::ALIAS, "Johnny"}, {C::BAUD, "38400"},
        {C::BBS, "The Sample Board"}, {C::BDATE, "01/02/70"}, {C::CALLS, "42"}, {C::CITY, "Springfield"},
        {C::COMPANY, "Acme"}, {C::CONF, "Main Board"}, {C::CONFOP, "Alice Admin"}, {C::CPU, "PC/AT"},
        {C::DATA, "555-0101"}, {C::DATE, "03/01/24"}, {C::DAYBYTES, "150"}, {C::DLKLIMIT, "100"},
        {C::DOWNK, "5678"}, {C::DOWNS, "7"}, {C::EXDATE, "02/20/24"}, {C::EXPDAYS, "65526"},
        {C::FIRST, "JOHN"}, {C::LAST, "SMITH"}, {C::FROM, "Springfield, IL"}, {C::KBLEFT, "-50"},
        {C::LASTCALL, "03/01/24 13:05"}, {C::LEFT, "45"}, {C::MAXDK, "100"}, {C::MAXDL, "20"},
        {C::MAXRATIO, "5"}, {C::MEMO1, "first memo"}, {C::MEMO5, "fifth memo"}, {C::MSGSLEFT, "11"},
        {C::NETBAL, "-0.05"}, {C::NODE, "1"}, {C::PHONE, "555-0100"}, {C::PREVON, "Mary Jones"},
        {C::PROTOCOL, "Kermit"}, {C::SEC, "REGULAR"}, {C::STATE, "IL"}, {C::SYSOP, "Sam Sysop"},
        {C::TCALLS, "1000"}, {C::TFILE, "321"}, {C::TIME, "12:00"}, {C::TIMEON, "2"}, {C::TMSG, "4321"},
        {C::TUSER, "55"}, {C::UPK, "1234"}, {C::UPS, "3"}, {C::USER, "JOHN Q SMITH"}, {C::VER, "4.0 MP \xE2"},
        {C::ZIP, "62701"}, {C::SUB1, "one"}, {C::SUB10, "ten"}, {C::ID, "SAMPLE"}, {C::XX, "@0E@"},
        {C::CONNECT, "CONNECT 14400"}, {C::MODEM, "Sample 28800 Modem"}, {C::USERID, "77"}, {C::INCHAT, "2"},
        {C::CALLID, "555-0199"}, {C::YNDEF, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MacroValue(int(c.code), 0, false), c.value) << DisplayCodeName(int(c.code));
    // the action codes have no value
    for (C a : {C::BELL, C::CLS, C::NOPAUSE, C::NOSTOP, C::PAUSE, C::STOP, C::ENTER, C::LOGOFF, C::NOPREV, C::NOCODE})
        EXPECT_EQ(MacroValue(int(a), 0, false), "") << DisplayCodeName(int(a));
    EXPECT_EQ(caller.Take(), "") << "no action acted";
    EXPECT_EQ(MacroValue(87, 0, true), "");
    // With no user loaded the user codes give an empty value, although the record is still filled
    // in.
    t.s.loaded = false;
    EXPECT_EQ(MacroValue(int(C::USER), 0, false), "");
}

TEST_F(MacroValueTest, ServicesAndSpecialCases) {
    using C = DisplayCode;
    // The alias appears once this flag is set and the service below is supplied.
    t.s.conference.Flags = 0x0080;  // alias names
    t.s.services.aliasOf = [](std::string_view n) { return "alias of " + std::string(n); };
    EXPECT_EQ(MacroValue(int(C::CONFOP), 0, false), "alias of Alice Admin");
    board().Config.SysopName = "";
    EXPECT_EQ(MacroValue(int(C::SYSOP), 0, false), "SYSOP");
    // Numbers without a protocol of their own, such as 0 and 20, give the same name as 12.
    const struct { int protocol; std::string name; } protocols[] = {
        {1, "ASCII"}, {2, "Xmodem"}, {4, "Ymodem"}, {9, "Sealink"}, {10, "Zmodem"}, {11, "Ymodem-G"},
        {12, "None"}, {0, "None"}, {20, "None"},
    };
    for (const auto& p : protocols) EXPECT_EQ(ProtocolName(p.protocol), p.name) << p.protocol;
    // The pictures cover letter case, hour format and outer blanks. In the second, te makes 13:07
    // into 01:07pm; in the third, TE turns 0 seconds into 12:00 AM, and the blanks around both
    // masks are dropped.
    const struct { const char* date; const char* time; uint16_t day; int32_t secs; std::string text; } pictures[] = {
        {"DD.MM.YYYY", "HH:MM:SS", uint16_t(DayNumberOf(2024, 3, 9)), 9 * 3600 + 5, "09.03.2024 09:00:05"},
        {"m/d/yy", "hh:mmte", uint16_t(DayNumberOf(2024, 11, 30)), 13 * 3600 + 7 * 60, "11/30/24 01:07pm"},
        {"  MM-DD  ", " H:MM TE ", uint16_t(DayNumberOf(1999, 1, 2)), 0, "01-02 12:00 AM"},
    };
    for (const auto& p : pictures) {
        board().Config.DateMask = p.date;
        board().Config.TimeMask = p.time;
        EXPECT_EQ(StampToText(Stamp{p.day, p.secs}), p.text) << p.date;
    }
    // A name of one word counts as the first name and leaves the last name empty.
    t.s.user.UserName = "CHER";
    EXPECT_EQ(MacroValue(int(C::FIRST), 0, false), "CHER");
    EXPECT_EQ(MacroValue(int(C::LAST), 0, false), "");
    t.s.input.ynDefHint = "[Y/n]";
    EXPECT_EQ(MacroValue(int(C::YNDEF), 0, false), "[Y/n]");
    // Longer than both limits: MacroValue cuts the 300 characters to 255, and the interpreter then
    // writes 80 of them.
    t.s.sub[2] = std::string(300, 'x');
    EXPECT_EQ(MacroValue(int(C::SUB3), 0, false).size(), 255u);
    // the interpreter uses 80 characters of a value
    DoorWrite("@SUB3@");
    EXPECT_EQ(caller.Take(), std::string(80, 'x'));
}

TEST_F(MacroValueTest, NodeStatusPromptsFromTheNodeFile) {
    OpenNodeInfo();
    const struct { uint8_t status; std::string text; } cases[] = {
        {kNodeUp, "Waiting for a caller"}, {kNodeDown, "Not in use"}, {kNodeMaintenance, "Down for maintenance"},
        {kNodeLoggedIn, "Bob calling from Boston"}, {kNodeSigningOn, ""}, {kNodeFax, ""},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, so nothing carries over from the status before.
        NodeInfoRec r{};
        r.Status = c.status;
        r.CallerName = "Bob";
        r.CallerLocation = "Boston";
        ASSERT_TRUE(WriteNodeRec(3, r));
        EXPECT_EQ(NodeStatusPrompt(3), c.text) << int(c.status);
        // The node number goes in the second argument, and the result must match the direct call.
        EXPECT_EQ(MacroValue(kNodeStatusCode, 3, true), c.text);
    }
    EXPECT_EQ(NodeStatusPrompt(251), "");
    // Node 3 still has the last status written, kNodeFax, which has no text; 300 gives nothing
    // either, so only the brackets remain.
    DoorWrite("[@NODE3@][@NODE300@]");
    EXPECT_EQ(caller.Take(), "[][]");
    CloseNodeInfo();
}

}  // namespace
}  // namespace tv::door
