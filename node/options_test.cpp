/*
 * Checks the argument reader from tables of good and bad command lines, and the usage text as a
 * whole. Good lines must give the expected node set and action bits without the usage flag. Bad
 * ones must name the offending argument in upper case and leave later arguments unread.
 */
#include "node/options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tv::node {
namespace {

// Writes the node set as ascending numbers with blanks between, so a case can state it as text and
// a failure shows which nodes differ.
std::string Nodes(const NodeOptions& o) {
    std::string s;
    for (int n = 0; n <= kMaxNode; ++n)
        if (o.nodes.test(size_t(n))) s += (s.empty() ? "" : " ") + std::to_string(n);
    return s;
}

TEST(NodeArgs, NumbersRangesAndSwitches) {
    // "4-4" is a range of one node, and "1" with "1-2" overlap without harm because the nodes form
    // a set. "/RX" gives just the maintenance action: its X is not read as a second option.
    const struct {
        std::vector<std::string> args;
        std::string nodes;
        uint8_t actions;
    } cases[] = {
        {{"3-5", "/R"}, "3 4 5", kActMaintenance},
        {{"7", "-w"}, "7", kActWake},
        {{"0", "250", "/D", "/x"}, "0 250", kActDosNext | kActRemoveCaller},
        {{"4-4", "2", "/WAKE", "/RX"}, "2 4", kActWake | kActMaintenance},  // only the first character counts
        {{"1", "1-2"}, "1 2", 0},
        {{"0005", "0000250", "007-0009"}, "5 7 8 9 250", 0},  // leading zeros
        {{}, "", 0},
    };
    for (const auto& c : cases) {
        NodeOptions o = ParseNodeArgs(c.args);
        EXPECT_FALSE(o.usage) << c.args.size();
        EXPECT_EQ(Nodes(o), c.nodes);
        EXPECT_EQ(o.actions, c.actions) << c.nodes;
    }
    // Nodes 0 to 250 make 251.
    for (const char* all : {"/A", "-a", "/4"}) EXPECT_EQ(ParseNodeArgs({all}).nodes.count(), 251u) << all;
    // /C and /M together are accepted and both recorded; the reader does not choose between them.
    NodeOptions d = ParseNodeArgs({"/5", "/c", "/M", "-K", "/S"});
    EXPECT_TRUE(d.tallMode && d.colour && d.mono && d.noMouse && d.statusAfter);
    EXPECT_FALSE(d.usage);
}

TEST(NodeArgs, InvalidArgumentsStopTheReadingUpperCased) {
    // The cases fail at different points: "5-3" has its ends reversed, "251" and "1-251" pass the
    // highest node, "1000" has too many digits and "0x1" holds a letter. "-3" begins with a dash
    // and so counts as an unknown option. The empty argument is invalid as well, though the text
    // reported for it is empty.
    const struct {
        std::vector<std::string> args;
        std::string invalid;
    } cases[] = {
        {{"5-3", "/R"}, "5-3"},   {{"251", "/R"}, "251"}, {{"1-251"}, "1-251"}, {{"3-"}, "3-"},
        {{"-3"}, "-3"},           {{"abc"}, "ABC"},       {{"2", "/z"}, "/Z"},   {{"/"}, "/"},
        {{""}, ""},               {{"0x1"}, "0X1"},       {{"1000"}, "1000"},    {{"3--4"}, "3--4"},
    };
    for (const auto& c : cases) {
        NodeOptions o = ParseNodeArgs(c.args);
        EXPECT_TRUE(o.usage) << c.invalid;
        EXPECT_EQ(o.invalid, c.invalid);
        // Cases with "/R" after the bad argument would show kActMaintenance here if the reading
        // went on.
        EXPECT_EQ(o.actions, 0) << c.invalid;  // nothing after the invalid argument was read
    }
    // A request for help also stops the reading, so the "/R" behind it sets no action, but no
    // argument is reported as invalid.
    NodeOptions help = ParseNodeArgs({"1", "/?", "/R"});
    EXPECT_TRUE(help.usage);
    EXPECT_TRUE(help.invalid.empty());
    EXPECT_EQ(help.actions, 0);
    EXPECT_TRUE(ParseNodeArgs({"-h"}).usage);
}

TEST(NodeArgs, UsageText) {
    std::ostringstream out;
    WriteNodeUsage(out, "5-3");
    // Compared in full, so a change to the wording, the order or a blank line in the usage text
    // has to be made here too.
    EXPECT_EQ(out.str(),
              "5-3 is an invalid option.\n"
              "\n"
              "tvNODE Version 4.0\n"
              "Torvale General Setup Utility\n"
              "\n"
              "Usage: tvNODE [#, #-#] [Options]\n"
              "\n"
              "Standard options are:\n"
              "\n"
              "  /M - Force monochrome display\n"
              "  /C - Force color display\n"
              "  /K - Turn off (kill) mouse\n"
              "  /5 - Force EGA/VGA 43/50 line display\n"
              "\n"
              "Command line options are:\n"
              "\n"
              "  /A - Set all nodes for processing\n"
              "  /R - Take node down for maintenance\n"
              "  /W - Wake node up from repair mode\n"
              "  /D - Set node to go to DOS next\n"
              "  /X - Remove caller from node\n"
              "  /S - Go to status screen when done\n"
              "\n"
              "  /? - Display this help screen\n");
    std::ostringstream plain;
    WriteNodeUsage(plain, "");
    // Without an invalid argument the text must be the same less its first line, which is cut off
    // by its length, line end included.
    EXPECT_EQ(plain.str(), out.str().substr(std::string("5-3 is an invalid option.\n").size()));
}

}  // namespace
}  // namespace tv::node
