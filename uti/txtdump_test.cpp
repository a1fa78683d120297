#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/clock.h"
#include "uti/drivers.h"

namespace tv::uti {
namespace {

std::string Lines(std::string_view text) {
    std::string out;
    AppendTextLines(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), out);
    return out;
}

msg::MsgHeaderRec FullHeader() {
    msg::MsgHeaderRec h{};
    msg::MarkLive(h);
    h.Number = 1234;
    h.FromName = "Alice Martin";
    h.ToName = std::string("Bob\xFFKeller");
    h.Subject = "Modem settings";
    h.Origin = "LOCAL";
    h.Date = uint16_t(DayNumberOf(1995, 7, 4));
    h.Time = 13 * 3600 + 5 * 60 + 59;
    h.Flags = msg::kMsgPrivate | msg::kMsgReceived | 0x0100;
    h.ReplyTo = 1200;
    return h;
}

TEST(TxtDumpBlock, FullySetHeaderGivesTheExactBytes) {
    msg::MsgHeaderRec h = FullHeader();
    const std::string text = "Hello\r\xFFthere\r";
    h.TextLength = uint16_t(text.size());
    std::string out;
    AppendMessageBlock(h, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), out);
    EXPECT_EQ(out,
              "Bob Keller\r\n"
              "Alice Martin\r\n"
              "Modem settings\r\n"
              "1234\r\n"
              "1200\r\n"
              "07/04/95\r\n"
              "13:05\r\n"
              "PRIVATE\r\n"
              "Y\r\n"
              "Y\r\n"
              "TEXT:\r\n"
              "Hello\r\n"
              " there\r\n"
              "\xFF\r\n");
}

TEST(TxtDumpBlock, PublicUnreceivedEmptyAndUndated) {
    msg::MsgHeaderRec h = FullHeader();
    h.Flags = 0;
    h.Date = msg::kNoDate;
    h.Time = -1;
    h.TextLength = 0;
    std::string out;
    AppendMessageBlock(h, nullptr, 0, out);
    EXPECT_EQ(out.substr(out.find("1200\r\n")),
              "1200\r\n00/00/00\r\n00:00\r\nPUBLIC\r\nN\r\nY\r\nTEXT:\r\n-empty-\r\n\xFF\r\n");
}

// The two lines after the time are each their own flag's: a public message that was received, or a
// private one that was not, must reach the network as it is.
TEST(TxtDumpBlock, PrivateAndReceivedLinesFollowTheirOwnFlags) {
    const struct {
        uint16_t flags;
        const char* lines;
    } cases[] = {
        {0, "PUBLIC\r\nN\r\n"},
        {msg::kMsgPrivate, "PRIVATE\r\nN\r\n"},
        {msg::kMsgReceived, "PUBLIC\r\nY\r\n"},
        {msg::kMsgPrivate | msg::kMsgReceived, "PRIVATE\r\nY\r\n"},
    };
    for (const auto& c : cases) {
        msg::MsgHeaderRec h = FullHeader();
        h.Flags = c.flags;
        h.TextLength = 0;
        std::string out;
        AppendMessageBlock(h, nullptr, 0, out);
        EXPECT_NE(out.find(std::string("13:05\r\n") + c.lines + "Y\r\nTEXT:\r\n"), std::string::npos) << c.flags;
    }
}

TEST(TxtDumpBlock, DatesAndTimes) {
    EXPECT_EQ(FormatMsgDate(0), "01/01/00");
    EXPECT_EQ(FormatMsgDate(uint16_t(DayNumberOf(2024, 12, 31))), "12/31/24");
    EXPECT_EQ(FormatMsgTime(0), "00:00");
    EXPECT_EQ(FormatMsgTime(86399), "23:59");
}

TEST(TxtDumpText, LinesOfATable) {
    const std::string noCr(100, 'a');
    const struct {
        std::string text, lines;
    } cases[] = {
        {"abcde\r\rfghij\r", "abcde\r\n\r\nfghij\r\n"},
        {"", ""},
        {"\x1A" "abc\r", ""},
        {"abc\r\x1A" "def\r", "abc\r\n"},
        {"last line", "last line\r\n"},                                   // no CR at the end
        {noCr, std::string(81, 'a') + "\r\n" + std::string(19, 'a') + "\r\n"},  // no CR in 81 bytes
        {std::string(80, 'b') + "\r", std::string(80, 'b') + "\r\n"},     // CR at the window's edge
        {std::string("\0zz\rok\r", 7), "ok\r\n"},                          // a line beginning with 00h
        {"a\nb\r", "a\nb\r\n"},                                           // LF is an ordinary byte
    };
    for (const auto& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

// The text-line rule read plainly, byte by byte: the reference for the export's faster loop.
std::string ReferenceLines(const std::vector<uint8_t>& t) {
    std::string out;
    size_t pos = 0;
    while (pos < t.size() && t[pos] != 0x1A) {
        size_t end = std::min(t.size(), pos + 81), len = 0;
        while (pos + len < end && t[pos + len] != '\r') ++len;
        if (len == 0 || t[pos] != 0) {
            for (size_t i = 0; i < len; ++i) out += t[pos + i] == 0xFF ? ' ' : char(t[pos + i]);
            out += "\r\n";
        }
        pos += len + (pos + len < end ? 1 : 0);
    }
    return out;
}

TEST(TxtDumpText, LinesOfRandomTextsFollowTheRule) {
    // Lines of every length around the 16-byte steps and the 81-byte window, CR, LF, 00h, ^Z and
    // FFh among letters; each text in a buffer of its exact size, so a read past it is caught.
    std::mt19937 rng(1);
    const uint8_t rare[] = {'\r', '\n', 0x00, 0x1A, 0xFF};
    for (int n = 0; n < 3000; ++n) {
        std::vector<uint8_t> t(1 + rng() % 400);
        int rareEvery = 2 + int(rng() % 120);
        for (uint8_t& b : t) b = rng() % rareEvery ? uint8_t('a' + rng() % 26) : rare[rng() % (n % 2 ? 5 : 4)];
        std::string out;
        AppendTextLines(t.data(), uint32_t(t.size()), out);
        ASSERT_EQ(out, ReferenceLines(t)) << n;
    }
}

TEST(TxtDumpText, BeginningWithEofGivesNoLinesAtAll) {
    msg::MsgHeaderRec h = FullHeader();
    const std::string text = "\x1A" "hidden\r";
    h.TextLength = uint16_t(text.size());
    std::string out;
    AppendMessageBlock(h, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), out);
    EXPECT_NE(out.find("TEXT:\r\n\xFF\r\n"), std::string::npos);
    EXPECT_EQ(out.find("-empty-"), std::string::npos);
}

TEST(TxtDumpFilter, DeletedNetworkOriginAndSubject) {
    const struct {
        uint16_t flags;
        const char* origin;
        const char* subject;
        bool plain, network;
    } cases[] = {
        {0, "", "Hello", true, true},
        {msg::kMsgDeleted, "", "Hello", false, false},
        {0, "UTI", "Hello", true, false},
        {0, "uti", "Hello", true, true},      // the origin tag must be exactly "UTI"
        {0, "UTIX", "Hello", true, true},
        {0, "", "NE: echo", true, false},
        {0, "", "Re: NE: echo", true, true},  // only a subject that begins with it
        {msg::kMsgDeleted, "UTI", "NE:", false, false},
    };
    for (const auto& c : cases) {
        msg::MsgHeaderRec h = FullHeader();
        h.Flags = c.flags;
        h.Origin = c.origin;
        h.Subject = c.subject;
        EXPECT_EQ(ExportsMessage(h, false), c.plain) << c.origin << "/" << c.subject;
        EXPECT_EQ(ExportsMessage(h, true), c.network) << c.origin << "/" << c.subject;
    }
}

}  // namespace
}  // namespace tv::uti
