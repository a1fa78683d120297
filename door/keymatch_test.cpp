/*
 * Checks the matcher on a small table, both directly and through ReadKeyCommand with scripted
 * keys. Table builds the entries in a fixed order, which the expected offsets and first-match
 * results rely on.
 */
#include "door/keymatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv::door {
namespace {

// Entries: ^K B -> 10, ^K K -> 11, F1 -> 12, Esc -> 13 (only when the table has it), ^Y -> 14.
std::string Table(bool withEsc) {
    std::string t;
    auto entry = [&](std::string keys, uint8_t cmd) {
        // The length counts the command byte too: ^K B has two keys and gets length 3.
        t += char(keys.size() + 1);
        t += keys;
        t += char(cmd);
    };
    entry("\x0b" "\x02", 10);
    entry("\x0b" "\x0b", 11);
    // The explicit size keeps the leading 0 in the string; ";" is 3Bh, the scan code of F1.
    entry(std::string("\0;", 2), 12);
    if (withEsc) entry("\x1b", 13);
    entry("\x19", 14);
    t += '\0';
    return t;
}

TEST(KeyMatcher, ControlForms) {
    // "@" and "`" lie just outside the range that is folded, "_" is its last character.
    const struct { uint8_t in, out; } cases[] = {{'a', 1}, {'B', 2}, {'k', 11}, {'_', 31}, {'@', '@'}, {'1', '1'}, {'~', '~'}, {'`', '`'}};
    for (auto c : cases) EXPECT_EQ(ControlOf(c.in), c.out) << c.in;
}

TEST(KeyMatcher, SequencesByTable) {
    // `used` is the number of keys that must have been read when the command is known.
    const struct { std::vector<uint16_t> keys; bool fold, withEsc; uint8_t command; size_t used; } cases[] = {
        {{0x0b, 'b'}, true, false, 10, 2},      // ^K then b, folded
        {{0x0b, 'B'}, true, false, 10, 2},
        {{0x0b, 'k'}, true, false, 11, 2},
        {{0x0b, 'x'}, true, false, 0, 2},       // ^K x: unknown
        {{0x0b, 'b'}, false, false, 0, 2},      // without folding b is no ^B
        {{0x0b, 0x02}, false, false, 10, 2},
        {{0x3b00}, true, false, 12, 1},         // F1, an extended key
        {{0x3c00}, true, false, 0, 1},
        {{'q'}, true, false, 1, 1},             // printable: a character for the caller
        {{27}, true, false, 0, 1},              // Esc with no entry
        {{27}, true, true, 13, 1},
        {{0x19}, true, false, 14, 1},
        {{127}, true, false, 0, 1},
        {{'y'}, true, false, 1, 1},             // a letter typed first is itself, not the control key ^Y
        {{'Y'}, true, false, 1, 1},
    };
    for (const auto& c : cases) {
        size_t next = 0;
        uint16_t last = 0;
        // at() throws when the matcher asks for a key beyond the script, so reading too far fails
        // the test.
        const uint8_t got = ReadKeyCommand(Table(c.withEsc), [&] { return c.keys.at(next++); }, last, c.fold);
        EXPECT_EQ(got, c.command) << c.keys[0] << "," << (c.keys.size() > 1 ? c.keys[1] : 0);
        EXPECT_EQ(next, c.used);
        EXPECT_EQ(last, c.keys[c.used - 1]);
    }
}

TEST(KeyMatcher, MatchResults) {
    const std::string t = Table(false);
    uint8_t cmd = 0;
    // Starts at -1 so that the offset 0 expected below shows that the call set it.
    int pos = -1;
    const uint8_t ctrlK[] = {0x0b, 0x0b};
    // With count 1 only the first ^K is seen, which begins both ^K entries.
    EXPECT_EQ(MatchKeySequence(t, ctrlK, 1, cmd, pos), kKeysPartial);
    EXPECT_EQ(pos, 0) << "the first entry that fits decides";
    EXPECT_EQ(MatchKeySequence(t, ctrlK, 2, cmd, pos), kKeysFull);
    EXPECT_EQ(cmd, 11);
    // The first entry takes four bytes (length, two keys, command), so the second starts at 4.
    EXPECT_EQ(pos, 4);
    // The ^Y entry is shorter than the typed keys, agrees with them as far as it goes, and so ends
    // the search without a match.
    const uint8_t longer[] = {0x19, 'x'};
    EXPECT_EQ(MatchKeySequence(t, longer, 2, cmd, pos), kKeysNoMatch);
    EXPECT_EQ(MatchKeySequence(std::string(1, '\0'), ctrlK, 1, cmd, pos), kKeysNoMatch) << "an empty table";
    EXPECT_EQ(MatchKeySequence(std::string("\x05\x0b"), ctrlK, 1, cmd, pos), kKeysNoMatch) << "a cut table";
    const uint8_t ctrlY[] = {0x19};
    EXPECT_EQ(MatchKeySequence(std::string("\x02\x19"), ctrlY, 1, cmd, pos), kKeysNoMatch)
        << "a table cut before an entry's command";
}

}  // namespace
}  // namespace tv::door
