#include "platform/termkeys.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

using namespace tv;

namespace {
std::vector<InputEvent> Decode(std::string_view bytes) {
    TermInputDecoder d;
    d.Feed(bytes);
    std::vector<InputEvent> out;
    InputEvent e;
    while (d.Next(e, true)) out.push_back(e);
    return out;
}
}  // namespace

TEST(TermInputDecoder, KeysAsBiosWords) {
    const struct { const char* bytes; uint16_t key; uint8_t shift; int8_t numLock; } cases[] = {
        {"a", 'a', 0, -1},
        {"\r", 0x1C0D, 0, -1},
        {"\x7f", 0x0E08, 0, -1},
        {"\t", 0x0F09, 0, -1},
        {"\x1b[Z", 0x0F00, kShiftLeft, -1},                // Shift+Tab
        {"\x1b", 0x011B, 0, -1},                           // a lone Esc
        {"\x1bOP", 0x3B00, 0, -1},                         // F1
        {"\x1b[21~", 0x4400, 0, -1},                       // F10
        {"\x1b[[A", 0x3B00, 0, -1},                        // F1 and F5 of the Linux console
        {"\x1b[[E", 0x3F00, 0, -1},
        {"\x1b[7$", 0x4700, kShiftLeft, -1},              // rxvt's Shift+Home, Ctrl+End, Ctrl+Shift+Del
        {"\x1b[8^", 0x7500, kShiftCtrl, -1},
        {"\x1b[3@", 0x9300, kShiftCtrl | kShiftLeft, -1},
        {"\x1b[a", 0x4800, kShiftLeft, -1},               // and its Shift+Up and Ctrl+Left
        {"\x1bOd", 0x7300, kShiftCtrl, -1},
        {"\x1b[15;3~", 0x6C00, kShiftAlt, -1},             // Alt+F5
        {"\x1b[1;3S", 0x6B00, kShiftAlt, -1},              // Alt+F4
        {"\x1b[A", 0x4800, 0, -1},
        {"\x1bOB", 0x5000, 0, -1},
        {"\x1b[1;2D", 0x4B00, kShiftLeft, -1},             // Shift+Left: the arrow, Shift held
        {"\x1b[1;5C", 0x7400, kShiftCtrl, -1},             // Ctrl+Right
        {"\x1b[5;5~", 0x8400, kShiftCtrl, -1},             // Ctrl+PgUp
        {"\x1b[6~", 0x5100, 0, -1},
        {"\x1b[2~", 0x5200, 0, -1},
        {"\x1b[3~", 0x5300, 0, -1},
        {"\x1b[H", 0x4700, 0, -1},
        {"\x1b[F", 0x4F00, 0, -1},
        {"\x1bOw", 0x4737, 0, 1},                          // keypad 7 in application mode
        {"\x1bOp", 0x5230, 0, 1},
        {"\x1bOm", 0x4A2D, 0, -1},                         // grey minus
        {"\x1b[E", 0x4C00, 0, 0},                          // keypad 5 without NumLock
        {"\x1bk", 0x2500, kShiftAlt, -1},                  // Alt+K
        {"\x1by", 0x1500, kShiftAlt, -1},
        {"\x1b" "1", 0x7800, kShiftAlt, -1},              // Alt+1 .. Alt+0 and Alt+minus: the row
        {"\x1b" "0", 0x8100, kShiftAlt, -1},              // of the door's sysop keys
        {"\x1b-", 0x8200, kShiftAlt, -1},
        {"\x1bK", 0x2500, kShiftAlt, -1},                  // Alt+Shift+K, and Alt+Shift+O (or Alt+O
        {"\x1bO", 0x1800, kShiftAlt, -1},                  // with Caps Lock), which begins no
        {"\x1b[", '[', 0, -1},                             // sequence alone; Alt + "[" is "["
        {"\xe2\x96\x91", 0xB0, 0, -1},                     // a shade glyph as its CP437 code
        {"\xc3\xa9", 0x82, 0, -1},
        {"\x1b\xc3\xa9", 0x82, 0, -1},                     // Alt + it: the character, as Alt + a sign
        {"\x1b;", ';', 0, -1},
        {"\x1b\x1b[15~", 0x6C00, kShiftAlt, -1},           // rxvt's and PuTTY's Alt + a key: Esc in
        {"\x1b\x1b[14~", 0x6B00, kShiftAlt, -1},           // front of the key's own sequence
        {"\x1b\x1b[A", 0x9800, kShiftAlt, -1},
        {"\x1b\x1bOP", 0x6800, kShiftAlt, -1},
    };
    for (auto c : cases) {
        auto ev = Decode(c.bytes);
        ASSERT_EQ(ev.size(), 1u) << c.bytes;
        EXPECT_FALSE(ev[0].isMouse);
        EXPECT_EQ(ev[0].key, c.key) << c.bytes + 1;
        EXPECT_EQ(ev[0].shift, c.shift) << c.bytes + 1;
        EXPECT_EQ(ev[0].numLock, c.numLock) << c.bytes + 1;
    }
    // Esc pressed twice is two Esc keys still, and Esc before a click the Esc key and the click
    auto twice = Decode("\x1b\x1b");
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0].key, 0x011B);
    EXPECT_EQ(twice[1].key, 0x011B);
    auto click = Decode("\x1b\x1b[<0;10;5M");
    ASSERT_EQ(click.size(), 2u);
    EXPECT_EQ(click[0].key, 0x011B);
    EXPECT_TRUE(click[1].isMouse);
}

// Alt+Shift+O (or Alt+O with Caps Lock on) and Alt+[ with the next key right behind them, as keys
// typed ahead or repeated arrive: a control key, Esc, another sequence, a click or a character
// begins no sequence after Esc and "O", so the Alt key is a key of its own and the next one too.
TEST(TermInputDecoder, AltOWithTheNextKeyRightBehindIt) {
    const struct { const char* bytes; std::vector<uint16_t> keys; } cases[] = {
        {"\x1bO\r", {0x1800, 0x1C0D}},
        {"\x1bO\x1bO", {0x1800, 0x1800}},
        {"\x1bO\x1b[A", {0x1800, 0x4800}},
        {"\x1bO\x1bOP", {0x1800, 0x3B00}},
        {"\x1bO\x1b", {0x1800, 0x011B}},
        {"\x1bO\x7f", {0x1800, 0x0E08}},
        {"\x1bO\t", {0x1800, 0x0F09}},
        {"\x1bO\xc3\xa9", {0x1800, 0x82}},
        {"\x1b[\r", {'[', 0x1C0D}},
        {"\x1b[\x1b[B", {'[', 0x5000}},
        {"\x1b\x1bO\r", {0x011B, 0x1800, 0x1C0D}},  // Esc, then Alt+Shift+O
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> keys;
        for (const InputEvent& e : Decode(c.bytes)) keys.push_back(e.isMouse ? 0xFFFF : e.key);
        EXPECT_EQ(keys, c.keys) << c.bytes + 1;
    }
    auto click = Decode("\x1bO\x1b[<0;10;5M");
    ASSERT_EQ(click.size(), 2u);
    EXPECT_EQ(click[0].key, 0x1800);
    EXPECT_TRUE(click[1].isMouse);
}

// In a locale of one-byte characters (here ISO-8859-1, whose bytes are their own code points) the
// bytes 80h-FFh are letters, not UTF-8; sequences stay as they are.
TEST(TermInputDecoder, OneByteCharactersOfTheTerminalsLocale) {
    std::array<char32_t, 128> latin1{};
    for (size_t i = 0; i < latin1.size(); ++i) latin1[i] = char32_t(0x80 + i);
    TermInputDecoder d;
    d.UseOneByteCharset(latin1);
    d.Feed("\xe9t\xfc\x1b\xe9\xa4\x1b[A\xc4\xb5");
    std::vector<uint16_t> keys;
    InputEvent e;
    while (d.Next(e, true)) keys.push_back(e.key);
    // é, t, ü; Alt + é is é; ¤ has no CP437 code; Up; C4h B5h are "Ä" and "µ" here (as UTF-8 one
    // letter that CP437 lacks)
    const std::vector<uint16_t> want = {0x82, 't', 0x81, 0x82, 0x4800, 0x8E, 0xE6};
    EXPECT_EQ(keys, want);
}

TEST(TermInputDecoder, MouseReportsOfButtonEventTracking) {
    // the wheel (64, 65, and 66, 67 for its sideways tilt) and the extra buttons 8 to 11 (128 to
    // 131: back and forward on the side of many mice) are dropped
    auto ev = Decode("\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<0;12;6m\x1b[<2;1;1M\x1b[<64;1;1M\x1b[<128;3;3M"
                     "\x1b[<129;3;3m\x1b[<67;3;3M\x1b[M\xa0##\x1b[M !!");
    ASSERT_EQ(ev.size(), 5u);
    const struct { MouseEvent::Kind kind; int button, col, row; } want[] = {
        {MouseEvent::Press, 0, 10, 5}, {MouseEvent::Move, 0, 11, 5}, {MouseEvent::Release, 0, 12, 6},
        {MouseEvent::Press, 2, 1, 1}, {MouseEvent::Press, 0, 1, 1},
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(ev[i].isMouse) << i;
        EXPECT_EQ(ev[i].mouse.kind, want[i].kind) << i;
        EXPECT_EQ(ev[i].mouse.button, want[i].button) << i;
        EXPECT_EQ(ev[i].mouse.col, want[i].col) << i;
        EXPECT_EQ(ev[i].mouse.row, want[i].row) << i;
    }
}

TEST(TermInputDecoder, ABrokenCharacterTakesNoKeysAfterIt) {
    // a byte of another character set (Latin-1 e acute), or the rest of a character cut off
    for (const char* bytes : {"\xE9" "ab", "\xC3" "ab", "\xE2\x96" "ab"}) {
        auto ev = Decode(bytes);
        ASSERT_EQ(ev.size(), 2u) << bytes + 1;
        EXPECT_EQ(ev[0].key, 'a');
        EXPECT_EQ(ev[1].key, 'b');
    }
}

// Bytes that are no UTF-8 character between two letters type nothing: the rest of a character
// cut off, bytes of another character set (a lone "\xB1" was a plus-minus sign, "\xFF" a y with
// diaeresis), and a character in more bytes than it needs (the long forms of "A", Enter, Esc, "/"
// and the euro sign); the shortest forms are their PC characters.
TEST(TermInputDecoder, BytesThatAreNoCharacterTypeNothing) {
    for (const char* bytes : {"a\xB1" "b", "a\xA3" "b", "a\x80\xBF" "b", "a\xF8" "b", "a\xFF" "b",
                              "a\xC1\x81" "b", "a\xC0\x8D" "b", "a\xC0\x9B" "b", "a\xE0\x80\xAF" "b",
                              "a\xF0\x82\x82\xAC" "b", "a\xED\xA0\x80" "b", "a\xF4\x90\x80\x80" "b",
                              "a\xE2\xB1" "b"}) {
        auto ev = Decode(bytes);
        ASSERT_EQ(ev.size(), 2u) << bytes + 1;
        EXPECT_EQ(ev[0].key, 'a');
        EXPECT_EQ(ev[1].key, 'b');
    }
    EXPECT_EQ(Decode("\xC3\xB1").at(0).key, 0xA4);
    EXPECT_EQ(Decode("\xC2\xB1").at(0).key, 0xF1);
    EXPECT_EQ(Decode("\xE2\x82\xA7").at(0).key, 0x9E);
}

// A character that a slow line cuts after its first bytes ("Espa", a pause, then the rest of the
// n with tilde) is the one character when the rest comes, however late; meanwhile no key sequence
// is unfinished, so nothing waits for it. A byte that cannot go on it drops it.
TEST(TermInputDecoder, ACharacterCutByASlowLineIsWholeWhenItsRestComes) {
    const struct { std::vector<const char*> parts; std::vector<uint16_t> keys; } cases[] = {
        {{"Espa\xC3", "\xB1" "a"}, {'E', 's', 'p', 'a', 0xA4, 'a'}},
        {{"\xE2", "\x94", "\x80!"}, {0xC4, '!'}},
        {{"\x1b\xC3", "\xA9"}, {0x82}},  // Alt + it
        {{"a\xC3", "b"}, {'a', 'b'}},
    };
    for (const auto& c : cases) {
        TermInputDecoder d;
        InputEvent e;
        std::vector<uint16_t> keys;
        for (const char* part : c.parts) {
            d.Feed(part);
            while (d.Next(e, true)) keys.push_back(e.key);
            EXPECT_FALSE(d.HasPartial()) << c.parts[0];
        }
        EXPECT_EQ(keys, c.keys) << c.parts[0];
    }
}

TEST(TermInputDecoder, WaitsForTheRestOfASequence) {
    TermInputDecoder d;
    InputEvent e;
    d.Feed("\x1b[1;");
    EXPECT_FALSE(d.Next(e, false));
    EXPECT_TRUE(d.HasPartial());
    d.Feed("5Dx");
    ASSERT_TRUE(d.Next(e, false));
    EXPECT_EQ(e.key, 0x7300);
    ASSERT_TRUE(d.Next(e, false));
    EXPECT_EQ(e.key, 'x');
}

TEST(Keyboard, NumLockAndShiftFollowTheKeysRead) {
    Keyboard k;
    InputEvent e;
    e.key = 0x4737;
    e.numLock = 1;
    k.PushEvent(e);
    k.Push(0x4B00, kShiftLeft);
    k.Push('a');
    k.ReadKey();
    EXPECT_EQ(k.ShiftState(), kShiftNumLock);
    k.ReadKey();
    EXPECT_EQ(k.ShiftState(), kShiftNumLock | kShiftLeft);
    k.ReadKey();
    EXPECT_EQ(k.ShiftState(), kShiftNumLock);
}

TEST(Keyboard, KeysAndMouseInOrderAndFlushedApart) {
    Keyboard k;
    k.Push('a');
    k.PushMouse(MouseEvent::Press, 0, 3, 4);
    k.Push('b');
    k.PushMouse(MouseEvent::Release, 0, 3, 4);
    InputEvent e;
    ASSERT_TRUE(k.ReadEvent(e));
    EXPECT_EQ(e.key, 'a');
    ASSERT_TRUE(k.ReadEvent(e));
    EXPECT_TRUE(e.isMouse);
    k.FlushMouse();
    EXPECT_EQ(k.Pending(), 1u);
    k.PushMouse(MouseEvent::Press, 0, 1, 1);
    k.FlushKeys();
    ASSERT_TRUE(k.ReadEvent(e));
    EXPECT_TRUE(e.isMouse);
    EXPECT_FALSE(k.CanDeliver());
}

TEST(Screen, TallModeOnlyWhereTheDisplayHasTheRows) {
    Screen s;
    EXPECT_FALSE(s.SetTallMode(true));
    EXPECT_EQ(s.Rows(), 25);
    s.SetDeviceRows(45);
    EXPECT_TRUE(s.SetTallMode(true));
    EXPECT_EQ(s.Rows(), 43);
    s.SetDeviceRows(60);
    EXPECT_TRUE(s.SetTallMode(true));
    EXPECT_EQ(s.Rows(), 50);
    EXPECT_TRUE(s.SetTallMode(false));
    EXPECT_EQ(s.Rows(), 25);
}
