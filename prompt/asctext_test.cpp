#include "prompt/asctext.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tv::prompt {
namespace {

using namespace std::string_literals;

TEST(AscText, PromptsAndTheirLines) {
    const struct {
        std::string prompt, line;
    } cases[] = {
        {"Hello  ", "Hello~~"},
        {"\x1B[2J", "^[[2J"},
        {"^A", "^^A"},
        {"Press ^[ to stop", "Press ^^[ to stop"},
        {"^\x1B[0m", "^\\^[[0m"},      // a caret before ESC
        {"^\\", "^\\\\"},              // a caret before a backslash
        {"5^2 = 25", "5^2 = 25"},
        {"end^", "end^"},
        {"^^A", "^^^A"},
        {"a\r\nb\x1A", "a^M^Jb^Z"},
        {"\x01\x1B\x1C\x1F"s, "^A^[\x1C\x1F"},
        {"a\0b"s, "a\0b"s},
        {"  lead", "  lead"},
        {"", ""},
    };
    for (auto& c : cases) {
        EXPECT_EQ(EncodeAscLine(c.prompt), c.line) << c.prompt;
        EXPECT_EQ(DecodeAscLine(c.line), c.prompt) << c.line;
    }
    // Blanks an editor added after the tildes go; a prompt that ends in '~' comes back with blanks.
    EXPECT_EQ(DecodeAscLine("Hello~~   "), "Hello  ");
    EXPECT_EQ(DecodeAscLine("ok~"), "ok ");
    EXPECT_EQ(TildeDecode("a~ ~"), "a~  ");
}

// Decoding the line of a prompt gives the prompt back, except that '~' characters at its end
// (before any blanks there) come back as blanks; and no line holds a character of code 1 to 27 (no line end, no ^Z) or ends in a
// blank.
void ExpectRoundTrip(const std::string& prompt) {
    std::string line = EncodeAscLine(prompt);
    for (unsigned char c : line) ASSERT_FALSE(c >= 1 && c <= 27) << "prompt " << ::testing::PrintToString(prompt);
    ASSERT_TRUE(line.empty() || line.back() != ' ');
    std::string want = prompt;
    size_t i = want.size();
    while (i > 0 && want[i - 1] == ' ') --i;
    for (; i > 0 && want[i - 1] == '~'; --i) want[i - 1] = ' ';
    ASSERT_EQ(DecodeAscLine(line), want) << "line " << ::testing::PrintToString(line);
    // the whole line stands for the whole prompt, one character a caret pair
    ASSERT_EQ(CaretDecodedLength(line, line.size()), CaretDecode(line).size()) << ::testing::PrintToString(line);
}

TEST(AscText, EveryByteAndEveryPairRoundTrip) {
    for (int a = 0; a < 256; ++a) {
        ExpectRoundTrip(std::string(1, char(a)));
        for (int b = 0; b < 256; ++b) {
            ExpectRoundTrip({char(a), char(b)});
            ExpectRoundTrip({'^', char(a), char(b)});
            ExpectRoundTrip({char(a), '^', char(b), 'x'});
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(AscText, RandomPromptsRoundTripThroughAFile) {
    // Mostly the characters the codes are made of.
    const std::string alphabet = "^^^\\\\~~  AZ[]_@`a\x01\x1A\x1B\x1C\x1F\r\n\x7F\xFF"s + '\0';
    std::mt19937 rng(2024);
    std::vector<std::string> prompts;
    for (int i = 0; i < 5000; ++i) {
        std::string p(rng() % (kPromptMax + 1), ' ');
        for (char& c : p) c = rng() % 4 ? alphabet[rng() % alphabet.size()] : char(rng());
        ExpectRoundTrip(p);
        if (::testing::Test::HasFatalFailure()) return;
        prompts.push_back(p);
    }
    std::string file;
    for (auto& p : prompts) file += EncodeAscLine(p) + "\r\n";
    size_t pos = 0;
    std::string line;
    for (auto& p : prompts) {
        ASSERT_TRUE(NextAscLine(file, pos, line));
        ASSERT_EQ(DecodeAscLine(line), DecodeAscLine(EncodeAscLine(p)));
    }
    EXPECT_FALSE(NextAscLine(file, pos, line));
}

TEST(AscText, LinesAreNeverCutButPromptsAre) {
    std::string controls(kPromptMax, '\x1B');
    std::string line = EncodeAscLine(controls);
    EXPECT_EQ(line.size(), 2 * kPromptMax);
    std::string file = "first\r\n" + line + "\r\n";
    size_t pos = 0;
    std::string got;
    ASSERT_TRUE(NextAscLine(file, pos, got));
    ASSERT_TRUE(NextAscLine(file, pos, got));
    EXPECT_EQ(got, line);
    EXPECT_EQ(DecodeAscLine(got), controls);
    EXPECT_EQ(DecodeAscLine(std::string(200, 'x')), std::string(kPromptMax, 'x'));
    EXPECT_EQ(DecodeAscLine(std::string(170, 'x') + "^A"), std::string(kPromptMax, 'x'));
}

TEST(AscText, LinesOfAFile) {
    const struct {
        std::string data;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"\r\n", {""}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\rb\r\n", {"a\rb"}},
        {"a\r\nb\x1A" "c\r\nd\r\n", {"a", "b"}},
        {"a\r\n\x1A\r\n", {"a"}},
        {std::string(1000, 'x') + "\r\ny", {std::string(1000, 'x'), "y"}},
    };
    for (auto& c : cases) {
        std::vector<std::string> got;
        size_t pos = 0;
        std::string line;
        while (NextAscLine(c.data, pos, line)) got.push_back(line);
        EXPECT_EQ(got, c.lines) << ::testing::PrintToString(c.data);
    }
}

}  // namespace
}  // namespace tv::prompt
