#include "door/input.h"

#include <gtest/gtest.h>

#include <string>

#include "door/doortest_support.h"
#include "door/iotable.h"
#include "door/macros.h"
#include "door/output.h"
#include "door/prompts.h"
#include "door/sessiontime.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/scoped_locale.h"
#include "tools/testing/terminal_emulator.h"

namespace tv::door {
namespace {

using testing::FakeCaller;

using testing::Count;

// A caller on a fake line in a session on the sample home; an ANSI terminal unless a test says
// otherwise.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        board().Config.KeyTimeoutSecs = 30;
        OpenPromptFiles(false);
        InstallMacroValues();
        t.s.afterLine = CountOutputLine;
        t.s.comm.ansiDetected = true;
        t.s.user.ScreenDisplay = 1;
        t.s.input.timeoutSwitch = true;
        t.s.language.YesChar = 'Y';
        t.s.language.NoChar = 'N';
    }
    void TearDown() override {
        ClosePromptFiles();
        board().Config = BoardConfigRec{};
    }
    // Edits `tmpl` with the caller typing `keys`; the caller's screen is fed to libvterm.
    std::string Edit(const std::string& keys, std::string_view tmpl, uint16_t flags = 0, std::string value = {},
                     std::string_view allowed = {}) {
        caller.keys = keys;
        EditLine("> ", tmpl, flags, allowed, value, 255);
        vt.Feed(caller.Take());
        return value;
    }
    std::string Row(int r) const {
        std::string s = vt.Row(r);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    mkhome::TempHome home;
    FakeClock clock;
    ScopedClock useClock{clock};
    testing::TestSession t;
    FakeCaller caller{t.s};
    tv::testing::TerminalEmulator vt{25, 80};
};

TEST_F(InputTest, EditingKeysOfAnAnsiCallerOnHisOwnScreen) {
    const std::string X20(20, 'X');
    const struct { const char* name; std::string keys; std::string result; } cases[] = {
        {"plain", "hello\r", "hello"},
        {"backspace", "helo\b\bllo\r", "hello"},
        {"arrows and insert", "helo\x1b[D\x16l\r", "hello"},
        {"overwrite", "hxllo\x1b[H\x04" "e\r", "hello"},
        {"home and end", "ello\x1b[Hh\x1b[K!\r", "hllo!"},  // overwrite mode at the start
        {"control S and D", "abc\x13\x13\x16X\x04Y\r", "aXbYc"},
        {"quick moves", "abc\x11\x13Z\x11\x04!\r", "Zbc!"},
        {"delete under the cursor", "abcd\x1b[D\x1b[D\x07\r", "abd"},
        {"DEL at the end rubs out", "abcd\x7f\r", "abc"},
        {"clear the field", "abcd\x19xy\r", "xy"},
        {"control bytes dropped", "a\x01\x02\x12" "2\x14\x0c" "b\r", "a2b"},
        {"an ESC with another key", "ab\x1b" "c\r", "abc"},
        // the editing and function keys of today's terminals type nothing into the line
        {"Delete, PgUp and a modified arrow", "ab\x1b[3~c\x1b[5~\x1b[1;5Cd\r", "abcd"},
        {"F1 to F4", "ab\x1bOPc\x1bOS\r", "abc"},
        {"the caller's zero byte", std::string("a\0Kb\r", 5), "aKb"},
        {"a move right at the end stays there", "ab\x04\x1b[Cc\r", "abc"},
        {"inserting into a full field", std::string(20, 'a') + "\x1b[H\x16Z\r", std::string(20, 'a')},
    };
    for (const auto& c : cases) {
        vt.Feed("\x1b[2J\x1b[H");
        EXPECT_EQ(Edit(c.keys, X20), c.result) << c.name;
        EXPECT_EQ(Row(0), "> " + c.result) << c.name;
        int row, col;
        vt.Cursor(row, col);
        EXPECT_EQ(col, 22) << c.name << ": behind the field";
    }
}

TEST_F(InputTest, SlotsTakeOnlyTheirCharacters) {
    const struct { const char* name; std::string keys; std::string tmpl; uint16_t flags; std::string allowed; std::string result; } cases[] = {
        {"digits", "1a2-3 4\r", "999999", 0, "", "1234"},
        {"yes and no letters", "xyn\r", "YYY", 0, "", "YN"},
        {"a set", "abcabc\r", "RRRR", 0, "ab", "abab"},
        {"a set upper-cased", "abc\r", "RRR", 0, "AB", "AB"},
        {"E takes nothing", "abc\r", "EEE", 0, "", ""},
        {"E with any-slot", "abc\r", "EEE", kEditAnySlot, "", "ABC"},
        {"literals between slots", "123456\r", "99/99/99", 0, "", "12/34/56"},
        {"the field is full", "1234567\r", "999", 0, "", "123"},
        {"upper and trim", "  ab c  \r", "XXXXXXXXXX", kEditUpper | kEditTrim, "", "AB C"},
        {"high characters refused", "a\xe9" "b\r", "XXXX", 0, "", "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(Edit(c.keys, c.tmpl, c.flags, {}, c.allowed), c.result) << c.name;
    t.s.conference.Flags = 0x0002;
    EXPECT_EQ(Edit("a\xe9" "b\r", "XXXX"), "a\xe9" "b") << "allowed by the conference";
}

// ESC O takes only an ASCII letter after it as a function key of the caller's terminal, whatever
// the locale the door runs in: in one of one-byte characters the C library calls the PC's theta
// (E9h) a letter, and the caller's character was thrown away.
TEST_F(InputTest, EscOThenAPcCharacterTypesItInAOneByteLocale) {
    tv::testing::ScopedOneByteLocale locale;
    if (!locale.Made()) GTEST_SKIP() << "this machine cannot make an ISO-8859-1 locale";
    t.s.conference.Flags = 0x0002;
    EXPECT_EQ(Edit("a\x1bO\xe9" "b\x1bOPc\r", "XXXXXX"), "a\xe9" "bc");
}

TEST_F(InputTest, FlagsOfTheField) {
    // secret input
    EXPECT_EQ(Edit("pw d\r", "XXXXXXXX", kEditSecret), "pw d");
    EXPECT_EQ(Row(0), "> ** *");
    // single key: the first character other than a blank ends the input
    vt.Feed("\x1b[2J\x1b[H");
    EXPECT_EQ(Edit(" yz", "XXXX", kEditSingleKey), " y");
    EXPECT_EQ(caller.keys, "z");
    caller.keys.clear();
    // the default is kept, the cursor starts on it or behind it, the first key clears it
    EXPECT_EQ(Edit("\r", "XXXXXX", 0, "abc"), "abc");
    EXPECT_EQ(Edit("Z\r", "XXXXXX", 0, "abc"), "Zbc");
    EXPECT_EQ(Edit("Z\r", "XXXXXX", kEditCursorEnd, "abc"), "abcZ");
    EXPECT_EQ(Edit("Z\r", "XXXXXX", kEditClearFirst, "abc"), "Z");
    EXPECT_EQ(Edit("\x1b[CZ\r", "XXXXXX", kEditClearFirst, "abc"), "aZc") << "a move keeps the default";
    // a default longer than the template is shown and taken whole
    vt.Feed("\x1b[2J\x1b[H");
    EXPECT_EQ(Edit("\r", "XXX", 0, "a longer default"), "a longer default");
    EXPECT_EQ(Row(0), "> a longer default");
    // the line end
    caller.keys = "ok\r";
    std::string v;
    EditLine("", "XX", kEditLineEnd, {}, v, 10);
    EXPECT_EQ(caller.Take().substr(0, 6), "  \x1b[2D");
    EXPECT_EQ(v, "ok");
}

TEST_F(InputTest, ARipCallersCrAfterAOneKeyAnswerIsSwallowed) {
    const struct { uint8_t type; std::string left; } cases[] = {{4, ""}, {0, "\r"}};
    for (const auto& c : cases) {
        t.s.terminalType = c.type;
        caller.keys = "y\r";
        std::string v;
        EditLine("", "X", kEditSingleKey, {}, v, 1);
        EXPECT_EQ(v, "y");
        EXPECT_EQ(caller.keys, c.left) << int(c.type);
        caller.keys.clear();
    }
    t.s.terminalType = 0;
}

TEST_F(InputTest, FramedFieldWithColours) {
    caller.keys = "ab\r";
    std::string v;
    EditLine("Name: ", "XXXX", kEditFramed | kEditColors, {}, v, 10);
    vt.Feed(caller.Take());
    EXPECT_EQ(v, "ab");
    EXPECT_EQ(Row(0), "Name: [ab  ]");  // the words of prompt 4 around the field
    // prompt 1 before the prompt text, prompt 2 on the field, prompt 3 after
    EXPECT_EQ(vt.PcAttribute(0, 0), 0x0E);
    EXPECT_EQ(vt.PcAttribute(0, 6), 0x0F);
    EXPECT_EQ(vt.PcAttribute(0, 7), 0x1F);
    EXPECT_EQ(vt.PcAttribute(0, 10), 0x1F);
    EXPECT_EQ(vt.PcAttribute(0, 11), 0x0F);
    EXPECT_EQ(t.s.local.attr, 0x07);
    // without a colour setting the colours are left out
    t.s.user.ScreenDisplay = 0;
    caller.keys = "\r";
    EditLine("@0C@Name: ", "XX", kEditColors, {}, v, 10);
    EXPECT_EQ(caller.Take().substr(0, 14), "\x1b[0;1;40;31mNa");
}

TEST_F(InputTest, CallersWithoutAnsiSeeAppendsAndRubOuts) {
    t.s.comm.ansiDetected = false;
    const struct { std::string keys; std::string value; std::string result; std::string echo; } cases[] = {
        {"abc\b\bX\r", "", "aX", "> abc\b \b\b \bX"},
        {"Z\r", "def", "Z", "> def\b \b\b \b\b \bZ"},        // the first key clears the default
        {"\r", "def", "def", "> def"},
        {"12\x1b[D3\r", "", "123", "> 123"},                 // no cursor keys
        {"123\x7f\r", "", "12", "> 123\b \b"},
        {"1234\r", "", "12/34", "> 12/34"},
    };
    for (const auto& c : cases) {
        caller.keys = c.keys;
        std::string v = c.value;
        EditLine("> ", c.result == "12/34" ? "99/99" : "XXXXXX", 0, {}, v, 20);
        EXPECT_EQ(v, c.result) << c.keys;
        EXPECT_EQ(caller.Take(), c.echo) << c.keys;
    }
}

TEST_F(InputTest, TypedCodesAreEchoedAsText) {
    EXPECT_EQ(Edit("@CLS@@1F@\r", std::string(20, 'X')), "@CLS@@1F@");
    EXPECT_EQ(Row(0), "> @CLS@@1F@");
    EXPECT_EQ(t.s.local.attr, 0x07);
}

TEST_F(InputTest, ALineTypedFastPastTheScreenEdgeKeepsEveryBlank) {
    // The echo wraps at the edge like a line end; the blank typed next is the caller's text, not a
    // key that stops the output.
    std::string words;
    while (words.size() < 200) words += "b ";
    words += "end";
    for (const bool ansi : {true, false})
        for (const std::string& line : {words, "x" + words}) {
            t.s.comm.ansiDetected = ansi;
            vt.Feed("\x1b[2J\x1b[H");
            EXPECT_EQ(Edit(line + "\r", std::string(240, 'X'), kEditLineEnd), line) << ansi;
            if (ansi) continue;  // a wide field of an ANSI caller is drawn across the rows first
            EXPECT_EQ(vt.Row(0) + vt.Row(1), "> " + line.substr(0, 158));
            EXPECT_EQ(Row(2), line.substr(158));
        }
}

// The warning of the last minute comes while the caller types: it takes his cursor to a line of
// its own, so the text typed so far is drawn again there. Else he went on behind the warning, his
// rub-outs erased nothing on his screen, and the line he sent was not the one he saw.
TEST_F(InputTest, TheLineBeingTypedIsDrawnAgainBelowAWarningThatInterruptsIt) {
    t.s.input.timeoutSwitch = false;  // he thinks for a while
    for (const bool ansi : {false, true}) {
        t.s.comm.ansiDetected = ansi;
        t.s.time.end = StampPlus(NowStampOf(), 150);
        t.s.ClearFlags(kSessLastMinute);
        t.s.input.sessionTimerRunning = false;
        vt.Feed("\x1b[2J\x1b[H");
        caller.TypeLater(75000, "\b\b\bxyz\r");
        EXPECT_EQ(Edit("hello wor", std::string(30, 'X'), kEditLineEnd), "hello xyz") << ansi;
        EXPECT_EQ(Row(0), "> hello wor") << ansi;
        EXPECT_EQ(Row(1), "You have one minute left!") << ansi;
        EXPECT_EQ(Row(2), "hello xyz") << ansi;
    }
    t.s.time.end = Stamp{kNoDay, 0};
}

TEST_F(InputTest, TimeOutBellsOnTheFakeClock) {
    const int64_t start = clock.LocalMs();
    std::string v = "typed";
    caller.Take();
    EXPECT_EQ(EditLine("", "XXXXXX", 0, {}, v, 10), kWaitTimeout);
    EXPECT_EQ(v, "") << "a time-out empties the input";
    EXPECT_EQ(Count(caller.Take(), "\a"), 3) << "one bell at 10 seconds, two at 5";
    const int64_t waited = clock.LocalMs() - start;
    EXPECT_GE(waited, 30000);
    EXPECT_LE(waited, 30100);
    EXPECT_TRUE(t.s.TestFlags(kSessNoKeyTyped));

    // a key within the last seconds: only the bells before it
    caller.TypeLater(22000, "x\r");
    EXPECT_EQ(EditLine("", "XXXXXX", 0, {}, v, 10), kWaitKey);
    EXPECT_EQ(v, "x");
    EXPECT_EQ(Count(caller.Take(), "\a"), 1);
    // without the time-out switch nothing rings
    t.s.input.timeoutSwitch = false;
    caller.TypeLater(40000, "y\r");
    EXPECT_EQ(EditLine("", "XXXXXX", 0, {}, v, 10), kWaitKey);
    EXPECT_EQ(Count(caller.Take(), "\a"), 0);
}

TEST_F(InputTest, AnEscAloneIsIgnored) {
    caller.keys = "ab\x1b";
    caller.TypeLater(5000, "c\r");
    std::string v;
    EditLine("", "XXXXXX", 0, {}, v, 10);
    EXPECT_EQ(v, "abc");
}

TEST_F(InputTest, CarrierLossReturnsTheTextSoFar) {
    caller.keys = "half a li";
    caller.dropWhenEmpty = true;
    std::string v;
    EXPECT_EQ(EditLine("", std::string(20, 'X'), 0, {}, v, 20), kWaitGone);
    EXPECT_EQ(v, "half a li");
    // every later wait ends at once
    uint8_t k;
    EXPECT_EQ(WaitKey(k), kWaitGone);
    int32_t n = 0;
    EXPECT_FALSE(InputNumber(3, 1, 100, n));
    EXPECT_FALSE(AskCallerYesNo(false));
}

TEST_F(InputTest, TypeAheadAnswersThreeQuestions) {
    caller.keys = "12 34 y\r";
    std::string word;
    InputCommandWord("Command? ", 0, word, 10);
    EXPECT_EQ(word, "12");
    const int64_t start = clock.LocalMs();
    int32_t n = 0;
    EXPECT_TRUE(InputNumber(3, 1, 100, n));
    EXPECT_EQ(n, 34);
    EXPECT_TRUE(AskCallerYesNo(false));
    EXPECT_TRUE(TypeAheadEmpty());
    EXPECT_EQ(clock.LocalMs() - start, 0) << "nobody waited";
}

TEST_F(InputTest, TheStackHoldsTenWordsOfTenCharacters) {
    SetTypeAhead("  a,b.c:d;e|f g  h i j k l m n o  ");
    std::string all;
    while (!TypeAheadEmpty()) all += PopTypeAhead() + "/";
    EXPECT_EQ(all, "a/b/c/d/e/f/g/h/i/j/");
    SetTypeAhead("abcdefghijklmno,,x");
    EXPECT_EQ(PopTypeAhead(), "abcdefghij");
    EXPECT_EQ(PopTypeAhead(), "x");
    EXPECT_EQ(PopTypeAhead(), "");
    SetTypeAhead("   ");
    EXPECT_TRUE(TypeAheadEmpty());

    // a stacked word answers an edit without waiting; WaitForEnter returns at once
    SetTypeAhead("first second");
    std::string w;
    InputLine("", 10, 0, w, 3);
    EXPECT_EQ(w, "fir");
    WaitForEnter();
    EXPECT_EQ(caller.Take(), "");
    ClearTypeAhead();
}

TEST_F(InputTest, NumbersInARange) {
    t.s.user.UserFlags = 0x0004;  // single-key answers: a field of nine slots
    caller.keys = "5x0\r7\r";
    int32_t v = 0;
    EXPECT_TRUE(InputNumber(2, 1, 20, v));
    EXPECT_EQ(v, 7);
    const std::string got = caller.Take();
    EXPECT_EQ(Count(got, "Please enter a number in the range shown."), 1) << "50 is out of range";
    caller.keys = "\r";
    EXPECT_FALSE(InputNumber(2, 1, 20, v)) << "an empty answer";
    // line answers
    t.s.user.UserFlags = 0;
    caller.keys = "abc\r300\r-4\r";
    EXPECT_TRUE(InputNumber(3, -10, 10, v));
    EXPECT_EQ(v, -4);
    EXPECT_EQ(Count(caller.Take(), "Please enter a number"), 2);
    uint8_t byte = 0;
    uint16_t word = 0;
    caller.keys = "200\r";
    EXPECT_TRUE(InputNumberByte(3, 0, 255, byte));
    EXPECT_EQ(byte, 200);
    caller.keys = "65535\r";
    EXPECT_TRUE(InputNumberWord(5, 0, 65535, word));
    EXPECT_EQ(word, 65535);
}

// A line refused as the number asked for takes the words typed behind it with it, as a refused
// key answer does: they were typed ahead for later questions, and one by one they showed the
// caller the refusal once for each word, or answered this question with a number he never gave it.
TEST_F(InputTest, ARefusedNumberLineTakesTheWordsTypedBehindIt) {
    t.s.user.UserFlags = 0;  // line answers
    const struct {
        std::string keys;
        int32_t value;
    } cases[] = {
        {"still here?\r5\r", 5},
        {"abc def ghi\r6\r", 6},
        {"30 4\r7\r", 7},  // 30 is out of range; the 4 was typed ahead, not an answer to this
    };
    for (const auto& c : cases) {
        caller.keys = c.keys;
        int32_t v = 0;
        EXPECT_TRUE(InputNumber(2, 1, 20, v)) << c.keys;
        EXPECT_EQ(v, c.value) << c.keys;
        EXPECT_EQ(Count(caller.Take(), "Please enter a number in the range shown."), 1) << c.keys;
        EXPECT_TRUE(TypeAheadEmpty());
    }
}

TEST_F(InputTest, SingleKeyQuestions) {
    // hot keys: one key; a key outside the set is refused silently
    t.s.user.UserFlags = 0x0004;
    uint8_t answer = 'C';
    caller.keys = "xn";
    AskKey(answer, "CNS", 0);
    EXPECT_EQ(answer, 'N');
    caller.keys = "\r";
    AskKey(answer, "CNS", 0);
    EXPECT_EQ(answer, 'N') << "Enter takes the default";
    // line answers: a word, asked again with prompt 7 until its first character fits
    t.s.user.UserFlags = 0;
    caller.keys = "xyz\rstop\r";
    AskKey(answer, "CNS", 0);
    EXPECT_EQ(answer, 'S');
    EXPECT_EQ(Count(caller.Take(), "Please answer with one of the keys shown."), 1);
    caller.keys = "\r";
    AskKey(answer, "CNS", 0);
    EXPECT_EQ(answer, 'S') << "empty keeps the default";
    caller.keys = "q\r";
    AskKey(answer, "", kAskAnyFirst);
    EXPECT_EQ(answer, 'Q');
    // a one-key field on request
    caller.keys = "c";
    AskKey(answer, "CNS", kAskOneKey);
    EXPECT_EQ(answer, 'C');

    // yes and no in the caller's language, with the hint of YNDEF while asking
    t.s.language.YesChar = 'S';
    caller.keys = "\r";
    EXPECT_TRUE(AskCallerYesNo(true));
    caller.keys = "s\r";
    EXPECT_TRUE(AskCallerYesNo(false));
    caller.keys = "y\rn\r";
    EXPECT_FALSE(AskCallerYesNo(true)) << "y is no answer in Spanish";
    EXPECT_EQ(t.s.input.ynDefHint, "");
}

// The sysop presses a key that ends the wait (Alt-1 with no ALT1.BBS, F6 after his chat) while the
// caller is half-way through a line: the line goes on where he left it, drawn again behind what the
// key showed, and Enter gives all of it. With nothing typed the wait ends, as it always did.
TEST_F(InputTest, ASysopKeyThatEndsTheWaitKeepsTheCallersHalfTypedLine) {
    static bool pressed;
    static bool (*ready)();
    static FakeCaller* typist;
    pressed = false;
    ready = t.s.io.CharReady;
    typist = &caller;
    t.s.io.CharReady = [] {
        if (typist->keys.empty() && !pressed) {
            pressed = true;  // the sysop's key comes once the caller has typed "hel"
            keyboard().Push(0x7800);
            return false;
        }
        return ready();
    };
    std::string shows;
    t.s.services.sysopKey = [&](uint8_t scan) {
        EXPECT_EQ(scan, 120);
        if (!shows.empty()) DoorWrite(shows);
        caller.keys += "lo\r";
        return 2;
    };
    const struct { const char* name; bool ansi; std::string shows; int row; } cases[] = {
        {"ANSI caller, the key shows a screen", true, "\r\nBack from the sysop\r\n", 2},
        {"plain caller, the key shows a screen", false, "\r\nBack from the sysop\r\n", 2},
        {"plain caller, the key shows nothing", false, "", 0},
    };
    for (const auto& c : cases) {
        t.s.comm.ansiDetected = c.ansi;
        shows = c.shows;
        pressed = false;
        vt.Feed("\x1b[2J\x1b[H");
        caller.keys = "hel";
        std::string v;
        EXPECT_EQ(EditLine("> ", std::string(20, 'X'), 0, {}, v, 20), kWaitKey) << c.name;
        vt.Feed(caller.Take());
        EXPECT_TRUE(pressed) << c.name;
        EXPECT_EQ(v, "hello") << c.name;
        EXPECT_EQ(Row(c.row), c.row == 0 ? "> hello" : "hello") << c.name;
    }
    // Before the caller typed anything the key ends the wait.
    pressed = false;
    caller.keys.clear();
    std::string v;
    EXPECT_EQ(EditLine("> ", std::string(20, 'X'), 0, {}, v, 20), kWaitSysopEnd);
    EXPECT_EQ(v, "");
    caller.keys.clear();
}

TEST_F(InputTest, TheSysopsKeysStayApartFromTheCallersBytes) {
    std::vector<uint8_t> sysopKeys;
    t.s.services.sysopKey = [&](uint8_t scan) {
        sysopKeys.push_back(scan);
        return scan == 68 ? 2 : 1;
    };
    // the caller sends what a local F7 would be: a zero byte and scan code 65 ('A')
    caller.keys = std::string("\0A\r", 3);
    std::string v;
    EditLine("", "XXXX", 0, {}, v, 4);
    EXPECT_EQ(v, "A");
    EXPECT_TRUE(sysopKeys.empty());

    // the sysop's keys: function keys go to the dispatcher; typing only with the local keyboard
    keyboard().Push(0x4100);  // F7
    keyboard().Push('q');
    caller.keys = "z\r";
    EditLine("", "XXXX", 0, {}, v, 4);
    EXPECT_EQ(v, "z");
    EXPECT_EQ(sysopKeys, std::vector<uint8_t>{65});
    t.node.Flags = t.node.Flags | 0x0008;
    keyboard().Push('q');
    keyboard().Push(0x4B00);  // left
    keyboard().Push('p');
    keyboard().Push('\r');
    EditLine("", "XXXX", 0, {}, v, 4);
    EXPECT_EQ(v, "p");
    // an Esc and then an arrow: the arrow moves, the key after it is typed
    for (uint16_t key : {uint16_t('a'), uint16_t(0x011B), uint16_t(0x4B00), uint16_t('b'), uint16_t('\r')})
        keyboard().Push(key);
    EditLine("", "XXXX", 0, {}, v, 4);
    EXPECT_EQ(v, "b");
    // F10 asks the wait to end
    keyboard().Push(0x4400);
    uint8_t k;
    EXPECT_EQ(WaitKey(k), kWaitSysopEnd);
    // a scroll-back key is the viewer's
    t.s.local.scrollBack = TScrollBack::Create(64 * 1024);
    DoorWrite(std::string(60, '\n'));
    keyboard().Push(0x4800);  // up
    EXPECT_EQ(PollKey(k), kPollNone);
    EXPECT_TRUE(t.s.local.viewing);
}

// A wait for a silent caller sleeps a timer tick at a turn, at the local console and on a port:
// ten seconds are some 180 turns, not thousands (each turn is a sleep on the program's clock).
TEST(WaitLoop, ASilentCallerIsWaitedForATickAtATurn) {
    uint8_t k = 0;
    {
        FakeClock clock;
        ScopedClock use{clock};
        testing::TestSession t;
        const int before = clock.Sleeps();
        EXPECT_EQ(WaitKeyTimed(k, 10), kWaitTimeout);
        EXPECT_LE(clock.Sleeps() - before, 200) << "at the local console";
    }
    testing::RemoteBench<testing::TerminalLine> b;
    testing::SessionConfig cfg;
    testing::TestSession t;
    t.s.ClearFlags(kSessLocalOnline);
    InitCommIO();
    ASSERT_TRUE(t.s.comm.port);
    const int before = b.bench.clock.Sleeps();
    EXPECT_EQ(WaitKeyTimed(k, 10), kWaitTimeout);
    EXPECT_LE(b.bench.clock.Sleeps() - before, 200) << "on COM1";
    b.line->Type("x");
    EXPECT_EQ(WaitKeyTimed(k, 10), kWaitKey);
    EXPECT_EQ(k, 'x');
    CloseCommPort();
}

}  // namespace
}  // namespace tv::door
