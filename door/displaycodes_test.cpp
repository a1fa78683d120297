#include "door/displaycodes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "isam/engine.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/terminal_emulator.h"

namespace tv::door {
namespace {

const std::string E = "\x1b";

TEST(DisplayCodeTable, NamesAndNumbers) {
    EXPECT_EQ(DisplayCodeTable.size(), 86u);
    const struct { const char* name; int code; } cases[] = {
        {"ACCBAL", 0}, {"CLS", 10}, {"NODE", 39}, {"USER", 59}, {"SUB1", 62}, {"SUB10", 71},
        {"ID", 72}, {"XX", 75}, {"NOCODE", 81}, {"CALLID", 85},
    };
    for (auto c : cases) {
        EXPECT_EQ(FindDisplayCode(c.name, false), c.code) << c.name;
        EXPECT_EQ(DisplayCodeName(c.code), c.name);
    }
    EXPECT_EQ(int(DisplayCode::USER), 59);
    EXPECT_EQ(int(DisplayCode::YNDEF), kYnDefCode);
    EXPECT_EQ(FindDisplayCode("YNDEF", false), -1);
    EXPECT_EQ(FindDisplayCode("YNDEF", true), 86);
    EXPECT_EQ(FindDisplayCode("user", true), -1);  // names are case-sensitive
    EXPECT_EQ(FindDisplayCode("SUB11", true), -1);

    const std::string list = DisplayCodeList(true);
    EXPECT_EQ(list.substr(0, 13), "ACCBAL@ADDR1@");
    EXPECT_EQ(list.substr(list.size() - 13), "CALLID@YNDEF@");
    EXPECT_EQ(DisplayCodeList(false).find("YNDEF"), std::string::npos);
}

TEST(ColorToAnsi, ShortestSequenceFromTheLastAttribute) {
    const struct { uint8_t last, attr; std::string ansi; } cases[] = {
        {0xFF, 0x1F, E + "[0;1;44;37m"},  // unknown: always a reset
        {0xFF, 0x07, E + "[0;40;37m"},
        {0x1F, 0x07, E + "[0;40;37m"},     // bright goes off: reset
        {0x1F, 0x17, E + "[0;44;37m"},
        {0x17, 0x12, E + "[32m"},          // only the foreground
        {0x17, 0x97, E + "[5m"},           // blink on
        {0x97, 0x17, E + "[0;44;37m"},     // blink off: reset
        {0x07, 0x0F, E + "[1m"},
        {0x07, 0x47, E + "[41m"},
        {0x07, 0xCE, E + "[1;5;41;33m"},
        {0x07, 0x07, ""},
        {0xF0, 0x70, E + "[0;47;30m"},
    };
    for (auto c : cases) {
        uint8_t last = c.last;
        EXPECT_EQ(ColorToAnsi(c.attr, last), c.ansi) << int(c.last) << " -> " << int(c.attr);
        EXPECT_EQ(last, c.attr);
    }
    EXPECT_EQ(FullColorToAnsi(0x1F), E + "[0;1;44;37m");
    EXPECT_EQ(FullColorToAnsi(0x07), E + "[0;40;37m");
    EXPECT_EQ(FullColorToAnsi(0xCE), E + "[0;1;5;41;33m");
    EXPECT_EQ(ColorCodeText(0x1F), "@1F@");
}

// A terminal emulator is the judge: after the terminal is brought to the last attribute, the
// sequence takes it to the new one, for every pair of attributes and from an unknown state.
TEST(ColorToAnsi, EveryPairOfAttributesReachesTheNewOneOnATerminal) {
    tv::testing::TerminalEmulator term(2, 10);
    int wrong = 0;
    for (int from = 0; from < 256; ++from) {
        const std::string start = E + "[0m" + FullColorToAnsi(uint8_t(from));
        term.Feed(start + "X\r");
        ASSERT_EQ(term.PcAttribute(0, 0), from) << "FullColorToAnsi " << from;
        for (int to = 0; to < 256; ++to) {
            uint8_t last = uint8_t(from);
            const std::string step = ColorToAnsi(uint8_t(to), last);
            ASSERT_LE(step.size(), 15u);
            EXPECT_EQ(step.empty(), from == to && from != kUnknownAttr);  // FFh as last is unknown
            term.Feed(start + step + "X\r");
            if (term.PcAttribute(0, 0) != to && ++wrong < 10)
                ADD_FAILURE() << std::hex << from << " -> " << to << " gives " << int(term.PcAttribute(0, 0));
            last = kUnknownAttr;
            term.Feed(start + ColorToAnsi(uint8_t(to), last) + "X\r");
            if (term.PcAttribute(0, 0) != to && ++wrong < 10) ADD_FAILURE() << "unknown -> " << std::hex << to;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(StripDisplayCodes, RemovesNamedAndColourCodesUntilNothingChanges) {
    const struct { const char* in; const char* out; } cases[] = {
        {"@1F@Hello @USER@@07@", "Hello "},
        {"@CL@1F@S@", ""},               // the colour code's removal joins @CLS@
        {"@US@SUB1@ER@", ""},
        {"@1f@lower", "@1f@lower"},      // lower-case digits are no colour here
        {"@NODE3@ @IFSEC=NEW@", "@NODE3@ @IFSEC=NEW@"},
        {"@YNDEF@", "@YNDEF@"},          // the interpreter's own code is not in the table
        {"a@USERX@b", "a@USERX@b"},
        {"\x12" "2XYHELP\x12", "\x12" "2XYHELP\x12"},
        {"@@@1F@@", "@@@"},
        {"", ""},
    };
    for (auto c : cases) EXPECT_EQ(StripDisplayCodes(c.in), c.out) << c.in;
}

class ExpandTest : public ::testing::Test {
protected:
    CodeValueSource values = [](int code, int, bool actions) -> std::string {
        EXPECT_FALSE(actions);
        switch (DisplayCode(code)) {
        case DisplayCode::USER: return "Alice Martin";
        case DisplayCode::NODE: return "3";
        case DisplayCode::SUB10: return "ten";
        case DisplayCode::SUB1: return "@NODE@";
        case DisplayCode::CLS: return "";
        case DisplayCode::BBS: return std::string(300, 'B');
        default: return "<" + std::string(DisplayCodeName(code)) + ">";
        }
    };
    NodeLineSource nodes = [](int node) { return "[node " + std::to_string(node) + "]"; };
    std::string Expand(std::string_view s, bool keep, bool drop) { return ExpandDisplayCodes(s, keep, drop, values, nodes); }
};

TEST_F(ExpandTest, CodesBecomeValuesAndColoursAnsi) {
    const struct { const char* in; bool keep, drop; std::string out; } cases[] = {
        {"@1F@Hello@07@", false, false, E + "[0;1;44;37mHello" + E + "[0;40;37m"},
        {"@1F@Hello@07@", false, true, "Hello"},
        {"@1F@Hello@07@", true, false, "@1F@Hello@07@"},
        {"@1f@x", false, false, E + "[0;1;44;37mx"},        // either case of hex digits here
        {"Hi @USER@!", false, true, "Hi Alice Martin!"},
        {"@USER", false, true, "@USER"},                       // no closing at-sign
        {"@USERNAMES1@", false, true, "@USERNAMES1@"},         // closing at-sign beyond 8 characters
        {"@SUB10@ @SUB11@", false, true, "ten @SUB11@"},
        {"@ID@ @XX@", false, true, "<ID> <XX>"},               // names, not colours
        {"@12@USER@", true, false, "@12@USER@"},               // two decimal digits stay whole
        {"@1F@USER@", true, false, "@1FAlice Martin"},         // a code begins at the closing "@"
        {"@WHO@USER@", false, true, "@WHOAlice Martin"},
        {"@CLS@x", false, false, "x"},                         // actions never act: empty value
        {"@NODE@", false, true, "3"},                          // the named code, not a node status
        {"@NODE3@ @NODE250@", false, true, "[node 3] [node 250]"},
        {"<@NODE251@><@NODE999999@>", false, true, "<><>"},   // no such node: nothing
        {"@NODE@7@", false, true, "37@"},
        {"@SUB1@", false, true, "@NODE@"},                     // a value that spells the named code is text
        {"a@b", false, true, "a@b"},
    };
    for (auto c : cases) EXPECT_EQ(Expand(c.in, c.keep, c.drop), c.out) << c.in;
}

TEST_F(ExpandTest, ResultIsCutAt255) {
    EXPECT_EQ(Expand("@BBS@", false, true), std::string(255, 'B'));
    EXPECT_EQ(Expand(std::string(250, 'x') + "@USER@", false, true), std::string(250, 'x') + "Alice");
}

TEST(VisibleLength, CountsWhatTheCallerSees) {
    const struct { std::string in; int len; } cases[] = {
        {"\x12" "3abcVisible\x12", 7},
        {"a@b", 1},                           // an unclosed at-sign hides the rest
        {"@1F@Hello@07@", 5},
        {"@USER@ x", 2},
        {"\x13" "0Go\x13 on", 5},
        {"\x14" "x", 1},                      // a marker without a digit opens nothing
        {"\x12" "2ab\x12", 0},
        {std::string(300, 'x'), 255},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VisibleLength(c.in), c.len) << c.in;
}

TEST(FilterIfSec, ConditionalBlocksByProfile) {
    const char* lines[] = {
        "always",
        "@IFSEC=SYSOP@",
        "sysop only",
        "@IFSEC=NEW@",        // no nesting: an ordinary line of the block
        "@ELSE@",
        "not the sysop",
        "@ELSE@",             // a second else is an ordinary line
        "@ENDIF@",
        "@IFSEC=ABCDEFGHIJK@",  // name longer than 10: no block, not shown
        "after",
        "@IFSEC=@",           // an empty profile name
        "empty name",
        "@ENDIF@ trailing",
        "@ELSE@ outside",     // outside a block: an ordinary line
        "@IFSEC=UNCLOSED",
        "last",
    };
    const struct { const char* profile; std::string shown; } cases[] = {
        {"SYSOP", "always|sysop only|@IFSEC=NEW@|after|@ELSE@ outside|last"},
        {"NEW", "always|not the sysop|@ELSE@|after|@ELSE@ outside|last"},
        {"", "always|not the sysop|@ELSE@|after|empty name|@ELSE@ outside|last"},
    };
    for (auto c : cases) {
        IfSecState st;
        std::string shown;
        for (const char* l : lines)
            if (FilterIfSec(st, l, c.profile)) shown += (shown.empty() ? "" : "|") + std::string(l);
        EXPECT_EQ(shown, c.shown) << c.profile;
    }
}

TEST(NodeStatusLine, FromTheNodeRecord) {
    mkhome::TempHome home;
    isam::IsamUnitInit();
    ASSERT_GT(isam::BTInitIsam(isam::kNetShare, isam::kBufferHeapLimited), 0);
    board().Config.NodeInfoPath = home.Dos("");
    ASSERT_GT(OpenNodeInfo(), 0);
    const struct { int node; uint8_t status; const char* text; } cases[] = {
        {1, kNodeUp, "Waiting for calls."},
        {2, kNodeDown, "Not available."},
        {3, kNodeLoggedIn, "Alice Martin from Springfield, IL"},
        {4, kNodeMaintenance, ""},
        {250, kNodeUp, "Waiting for calls."},
    };
    for (auto c : cases) {
        NodeInfoRec rec{};
        ASSERT_TRUE(ReadNodeRec(c.node, rec, false));
        rec.Status = c.status;
        rec.CallerName = "Alice Martin";
        rec.CallerLocation = "Springfield, IL";
        ASSERT_TRUE(WriteNodeRec(c.node, rec));
        EXPECT_EQ(NodeStatusLine(c.node), c.text) << c.node;
    }
    EXPECT_EQ(NodeStatusLine(251), "");
    EXPECT_EQ(NodeStatusLine(-1), "");
    // the interpreter's texts reach the file too: the default node line of ExpandDisplayCodes
    EXPECT_EQ(ExpandDisplayCodes("@NODE1@|@NODE3@", false, true, {}), "Waiting for calls.|Alice Martin from Springfield, IL");
    CloseNodeInfo();
    isam::IsamUnitInit();
}

}  // namespace
}  // namespace tv::door
