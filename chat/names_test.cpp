/*
 * Checks how callers are found by full or shortened chat names, how names are stored and
 * capitalised, and when waiting for input runs the session check. The matching tests fill the node
 * master, the node records and the name file together, because a name counts only when its node is
 * active and both records carry the same user number. The idle tests move a clock by hand instead
 * of waiting.
 */
#include "chat/names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chat/idle.h"
#include "chat/test_support.h"
#include "common/checkedmem.h"
#include "platform/clock.h"
#include "platform/dosfs.h"

namespace tv::chat {
namespace {

using testing::ChatNode;
using testing::ChatTest;

// Equal user numbers describe a caller now in chat; unequal ones leave a name that belongs to an
// earlier caller.
struct InChat {
    uint16_t node;
    const char* name;
    int32_t nameUser;  // the user number in the name record
    int32_t nodeUser;  // the one in the node record
};

class NamesTest : public ChatTest {
protected:
    // Exactly these nodes are in use and in chat.
    void Only(std::initializer_list<InChat> nodes) {
        ASSERT_TRUE(ReadNodeInfoMaster(true));
        // Clears just the active bits: name records from an earlier call stay in the file.
        // MatchNodeName passes over inactive nodes, but FindChatName reads names without looking
        // at these bits.
        std::memset(nodeInfo().master.ActiveNodes, 0, sizeof nodeInfo().master.ActiveNodes);
        ASSERT_TRUE(WriteNodeInfoMaster());
        for (const auto& n : nodes) {
            PutInChat(n.node, n.name, n.nameUser);
            SetNodeInUse(n.node, n.nodeUser);
        }
    }
    // The node and length are compared when a match is found; in the other rows the zeros are mere
    // fillers.
    struct Case {
        const char* typed;
        uint8_t result;
        uint16_t node;
        uint8_t matchLength;
    };
    void Check(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            uint8_t length = 0;
            uint16_t node = 0;
            NodeInfoRec rec{};
            const uint8_t r = MatchNodeName(c.typed, length, node, rec);
            EXPECT_EQ(r, c.result) << c.typed;
            if (r == kMatchFound && c.result == kMatchFound) {
                EXPECT_EQ(node, c.node) << c.typed;
                EXPECT_EQ(length, c.matchLength) << c.typed;
                // The tables must keep to this numbering: the caller on node n has user number 10
                // + n.
                EXPECT_EQ(rec.UserNumber, 10 + node) << c.typed;  // the matched node's record
            }
            uint16_t found = 0;
            EXPECT_EQ(FindUserNode(c.typed, found, length), c.result == kMatchFound) << c.typed;
        }
    }
};

// The score is the 1-based position reached in the typed text, and the length is one less. "bob
// smi" gets to 8 with Bob Smith but to 5, the start of the second word, with Bob Smythe, so node 1
// wins with length 7. "bob sm" gets to 7 with both and is ambiguous. "lee" stops at position 1
// with each name, which does not count.
TEST_F(NamesTest, TheFurthestMatchWinsAndTheFirstTieIsAmbiguous) {
    Only({{1, "Bob Smith", 11, 11}, {2, "Bob Smythe", 12, 12}, {3, "Ann Lee", 13, 13}});
    Check({
        {"bob sm", kMatchAmbiguous, 0, 0},
        {"bob smi", kMatchFound, 1, 7},
        {"BOB SMY", kMatchFound, 2, 7},
        {"bob smith", kMatchFound, 1, 9},        // exact
        {"  bob smythe  ", kMatchFound, 2, 10},  // trimmed, then exact
        {"bob", kMatchAmbiguous, 0, 0},
        {"bob x", kMatchAmbiguous, 0, 0},
        {"an le", kMatchFound, 3, 3},            // the first word a beginning; the rest not compared
        {"an x", kMatchFound, 3, 3},
        {"ann lee extra", kMatchFound, 3, 8},
        {"lee", kMatchNone, 0, 0},
        {"carl", kMatchNone, 0, 0},
        {"", kMatchNone, 0, 0},
    });
}

// "bob x" stops at its second word, position 5, giving length 4, and no rival ties with it.
// "bobby" fails because the typed word must be a beginning of the name's word, not the reverse.
TEST_F(NamesTest, AnOnlyBobIsFoundByAnyBeginning) {
    Only({{1, "Bob Smith", 11, 11}});
    Check({
        {"bob x", kMatchFound, 1, 4},
        {"b", kMatchFound, 1, 1},
        {"bob   smith", kMatchFound, 1, 11},  // the same words apart from the spaces
        {"smith", kMatchNone, 0, 0},
        {"bobby", kMatchNone, 0, 0},
    });
}

// At node 5 "al" scores 3 as a beginning of Al Jones, yet the exact name at node 6 returns at
// once. The second set puts the exact name first, so the result does not depend on node order.
TEST_F(NamesTest, AnExactNameWinsOverAnAbbreviationEitherWayRound) {
    Only({{5, "Al Jones", 15, 15}, {6, "Al", 16, 16}});
    Check({{"al", kMatchFound, 6, 2}, {"al j", kMatchFound, 5, 4}});
    Only({{5, "Al", 15, 15}, {6, "Al Jones", 16, 16}});
    Check({{"al", kMatchFound, 5, 2}});
}

// Node 4 still holds a name from user 99 while user 14 is on it. Even the exact "carla moreau"
// therefore passes it by and reaches Carla Stone up to the second word, which starts at position
// 7: length 6.
TEST_F(NamesTest, ANameLeftByAnEarlierCallerIsNobody) {
    Only({{4, "Carla Moreau", 99, 14}, {7, "Carla Stone", 17, 17}});
    Check({{"carla m", kMatchFound, 7, 6}, {"carla moreau", kMatchFound, 7, 6}});
    Only({{4, "Carla Moreau", 99, 14}});
    Check({{"carla", kMatchNone, 0, 0}});
}

// Unlike the abbreviated matching, this compares the whole name, so "ann" finds nothing and two
// equal names are no conflict.
TEST_F(NamesTest, FindChatNameIgnoresCaseAndTakesTheFirstNode) {
    Only({{3, "Ann Lee", 13, 13}, {9, "ANN LEE", 19, 19}});
    uint16_t node = 0;
    NameRec rec;
    ASSERT_TRUE(FindChatName("ann lee", node, rec));
    EXPECT_EQ(node, 3);
    EXPECT_EQ(rec.UserNumber, 13);
    EXPECT_FALSE(FindChatName("ann", node, rec));
    EXPECT_FALSE(FindChatName("", node, rec));  // the free records have no name
}

TEST_F(NamesTest, TheFileHasARecordPerNodeAndEachIsWrittenUnderItsOwnLock) {
    EXPECT_EQ(home_.ReadFile(ChatFile("CHTNAMES.DAT")), std::string(251 * 59, '\0'));
    CreateNameFile();  // made already: left alone
    NameRec rec{};
    rec.ChatName = "Zed";
    rec.Gender = 2;
    rec.UserNumber = 0x01020304;
    rec.AreaName = "Main Channel";
    rec.AreaNumber = 251;
    // Node 250 has the last record, at byte 250 * 59 = 14750 of 14809, so a wrong record size or
    // count would show here.
    ASSERT_TRUE(PutName(250, rec));
    const std::string bytes = home_.ReadFile(ChatFile("CHTNAMES.DAT"));
    ASSERT_EQ(bytes.size(), 251u * 59);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 250 * 59, &rec, 59));
    NameRec back;
    ASSERT_TRUE(GetName(250, back));
    EXPECT_EQ(back.AreaName.str(), "Main Channel");
    EXPECT_FALSE(GetName(251, back));
    // The record is free again once written: another node can lock it.
    dos::Handle other;
    ASSERT_EQ(dos::Open(ChatDir() + "CHTNAMES.DAT", 66, other), 0);
    EXPECT_EQ(dos::Lock(other, 250 * 59, 59), 0);
    dos::Close(other);
}

// Codes in @...@ neither end a word nor start one. In "@1F@bob" the b is still the first letter
// and gets its capital; in "x@y z@w" the space lies inside the code, so w stays small. Digits
// don't use up the start of a word, hence "123Abc".
TEST(NameRules, CapitalizeName) {
    // Some strings are split after a hex escape because a following A or a would be read as
    // another hex digit.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"mary-ann o'neil @SYSOP@", "Mary-ann O'neil @SYSOP@"},
        {"BOB SMITH", "Bob Smith"},
        {"  ann  lee", "  Ann  Lee"},
        {"@1F@bob@07@ jones", "@1F@Bob@07@ Jones"},
        {"x@y z@w", "X@y z@w"},
        {"123abc", "123Abc"},
        {"", ""},
        // letters of the PC character set (8Fh and 86h A and a with a ring, 9Ah and 81h U and u with an
        // umlaut, 80h and 87h C and c with a cedilla; 85h, a with a grave accent, has no capital)
        {"\x8Fngstr\x94m \x80" "A", "\x8Fngstr\x94m \x80" "a"},
        {"\x86SA \x9A\x9ALA \x87" "a", "\x8Fsa \x9A\x81la \x80" "a"},
        {"\x85ke", "\x85ke"},
    };
    for (const auto& c : cases) EXPECT_EQ(CapitalizeName(c.in), c.out) << c.in;
}

// Area 0 needs an area name to count, and "Personal Chat" is not one that does. With a number such
// as 7 the name no longer matters: the record counts and is not personal chat.
TEST(NameRules, CommonPrefixAndAreaCounting) {
    EXPECT_EQ(CommonPrefixLength("Bob", "Bobby"), 3);
    EXPECT_EQ(CommonPrefixLength("bob", "Bob"), 0);
    EXPECT_EQ(CommonPrefixLength("", "x"), 0);
    EXPECT_EQ(CommonPrefixLength("same", "same"), 4);

    const struct {
        const char* name;
        const char* areaName;
        uint16_t area;
        bool counts, personal;
    } cases[] = {
        {"Ann", "Main Channel", 251, true, false}, {"Ann", "Ann's place", 0, true, false},
        {"Ann", "Personal Chat", 0, false, true},  {"Ann", "", 0, false, false},
        {"", "Main Channel", 251, false, false},   {"Ann", "Personal Chat", 7, true, false},
    };
    for (const auto& c : cases) {
        NameRec r{};
        r.ChatName = c.name;
        r.AreaName = c.areaName;
        r.AreaNumber = c.area;
        EXPECT_EQ(CountsInArea(r), c.counts) << c.name << "/" << c.areaName << "/" << c.area;
        EXPECT_EQ(InPersonalChat(r), c.personal) << c.areaName << "/" << c.area;
    }
}

TEST_F(NamesTest, InputPendingRunsTheSessionCheckEveryTenIdleSeconds) {
    ChatNode node(2, "Bob");
    ScopedChat use(node.session);
    testing::RecordingDoor& door = node.door;
    EXPECT_FALSE(InputPending());  // a timer never started: the check runs at once
    EXPECT_EQ(door.checks, 1);
    EXPECT_EQ(door.warnings, 1);
    EXPECT_FALSE(InputPending());
    clock_.Advance(9000);
    EXPECT_FALSE(InputPending());
    EXPECT_EQ(door.checks, 1);
    // Now 10.2 seconds since the first check, so the second is due.
    clock_.Advance(1200);
    EXPECT_FALSE(InputPending());
    EXPECT_EQ(door.checks, 2);
    EXPECT_EQ(door.warnings, 2);

    clock_.Advance(8000);
    door.keyWaiting = true;
    EXPECT_TRUE(InputPending());  // a key starts the ten seconds again
    EXPECT_EQ(door.rearms, 1);
    door.keyWaiting = false;
    clock_.Advance(9000);
    EXPECT_FALSE(InputPending());
    // Seventeen seconds have passed since the last check but nine since the key, and the key is
    // what counts.
    EXPECT_EQ(door.checks, 2);

    clock_.Advance(-60000);  // the clock went back
    EXPECT_FALSE(InputPending());
    // A clock set back a minute makes the check run at once instead of holding it off until the
    // old time comes round again.
    EXPECT_EQ(door.checks, 3);
    EXPECT_EQ(door.rearms, 1);
}

// The ten seconds run from 23:59:55 to 00:00:05, so the time of day gets smaller while the timer
// runs. That must not look like a clock set back, nor put the check off for a day.
TEST_F(NamesTest, InputPendingAcrossMidnight) {
    clock_.Set(LocalMsOf(2024, 3, 1, 23, 59, 55));
    ChatNode node(2, "Bob");
    ScopedChat use(node.session);
    EXPECT_FALSE(InputPending());
    EXPECT_EQ(node.door.checks, 1);
    clock_.Advance(6000);  // 00:00:01: four seconds left
    EXPECT_FALSE(InputPending());
    EXPECT_EQ(node.door.checks, 1);
    clock_.Advance(5000);
    EXPECT_FALSE(InputPending());
    EXPECT_EQ(node.door.checks, 2);
}

}  // namespace
}  // namespace tv::chat
