#include "platform/serial/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace tv::serial {
namespace {

std::string Filter(TelnetFilter& f, std::string in) {
    size_t n = f.FilterInput(reinterpret_cast<uint8_t*>(in.data()), in.size());
    return in.substr(0, n);
}

TEST(TelnetFilter, RemovesNegotiationAndReadsTheClientsEnterAsCr) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"\xFF\xFB\x01" "a\xFF\xFD\x03" "b", "ab"},                  // WILL ECHO, DO SUPPRESS-GO-AHEAD
        {"x\xFF\xFF" "y", "x\xFF" "y"},                              // an escaped FFh is data
        {"\xFF\xFA\x18\x01VT100\xFF\xF0" "z", "z"},                  // a subnegotiation
        {"\xFF\xFA\x01\xFF\xFF\x02\xFF\xF0" "k", "k"},               // FFh inside a subnegotiation
        {"\xFF\xF1" "n", "n"},                                       // NOP
        {std::string("a\r\0b", 4), "a\rb"},                          // Enter from a telnet client
        {"a\r\nb", "a\rb"},                                         // Enter from a client that sends CR LF
        {"a\nb\n", "a\nb\n"},                                       // a line feed of its own is data
        {std::string("\r\0\r\0", 4), "\r\r"},
    };
    for (const auto& c : cases) {
        TelnetFilter f;
        EXPECT_EQ(Filter(f, c.in), c.out) << c.in;
    }
}

TEST(TelnetFilter, SequencesSplitAcrossReads) {
    TelnetFilter f;
    EXPECT_EQ(Filter(f, "a\xFF"), "a");
    EXPECT_EQ(Filter(f, "\xFB"), "");
    EXPECT_EQ(Filter(f, "\x01" "b\r"), "b\r");
    EXPECT_EQ(Filter(f, std::string("\0c", 2)), "c");
    EXPECT_EQ(Filter(f, "d\r"), "d\r");
    EXPECT_EQ(Filter(f, "\ne"), "e");
}

// A client that answers every statement it gets, the door's answers too, and changes its mind in
// one burst (echo off, then on again): each answer of the door comes back as a request against the
// state the door has moved on to. The door stops answering an option after a few changes, so the
// exchange ends; the client's data still comes through.
TEST(TelnetFilter, AClientThatAnswersEveryAnswerEndsInAFewExchanges) {
    const std::string bursts[] = {
        "\xFF\xFD\x01\xFF\xFE\x01\xFF\xFD\x01",  // DO, DONT, DO ECHO
        "\xFF\xFD\x03\xFF\xFE\x03\xFF\xFD\x03",  // the same for SUPPRESS-GO-AHEAD
        "\xFF\xFB\x03\xFF\xFC\x03\xFF\xFB\x03",  // WILL, WONT, WILL SUPPRESS-GO-AHEAD
    };
    for (const std::string& burst : bursts) {
        TelnetFilter f;
        EXPECT_EQ(Filter(f, burst + "k"), "k");
        std::string said = f.TakeAnswers();
        int rounds = 0;
        for (; !said.empty() && rounds < 1000; ++rounds) {
            std::string acks;
            for (size_t i = 0; i + 2 < said.size(); i += 3) {
                const uint8_t verb = uint8_t(said[i + 1]);
                const uint8_t ack = verb == TelnetFilter::kWill   ? TelnetFilter::kDo
                                    : verb == TelnetFilter::kWont ? TelnetFilter::kDont
                                    : verb == TelnetFilter::kDo   ? TelnetFilter::kWill
                                                                  : TelnetFilter::kWont;
                acks += std::string{char(TelnetFilter::kIac), char(ack), said[i + 2]};
            }
            EXPECT_EQ(Filter(f, acks + "x"), "x");
            said = f.TakeAnswers();
        }
        EXPECT_LT(rounds, 20) << "the answers went back and forth for good";
    }
}

TEST(TelnetFilter, DoublesFFhOnOutput) {
    std::string out;
    for (uint8_t b : {uint8_t('a'), uint8_t(0xFF), uint8_t('b')}) TelnetFilter::EncodeOutput(b, out);
    EXPECT_EQ(out, "a\xFF\xFF" "b");
}

}  // namespace
}  // namespace tv::serial
