/*
 * Runs several chat nodes side by side and checks what an event sent by one of them shows and
 * changes at another. A sender writes to a channel's chat file, through Say or with PutRec, while
 * a ScopedChat makes its session the current one; the receiver then reads the file with Poll or
 * Shown, and its door records prompts, text and log lines. Most steps first drain or forget what
 * earlier joins left behind, as otherwise those lines would mix with the ones under test. In the
 * node sets (ignored, highlighted, invitations) node n has bit n + 1. CutAtWord is also tested on
 * its own, without any node.
 */
#include "chat/events.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chat/chatroom_support.h"
#include "common/checkedmem.h"
#include "door/displaycodes.h"
#include "door/localscreen.h"
#include "door/session.h"
#include "tools/testing/terminal_emulator.h"

namespace tv::chat {
namespace {

using testing::RoomNode;
using testing::ChatRoomTest;

using EventTest = ChatRoomTest;

// What a caller's terminal shows of display text: colour codes become the ANSI sequences of the
// door, line ends CR LF.
void ShowOnTerminal(tv::testing::TerminalEmulator& vt, std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '@' && i + 3 < text.size() && text[i + 3] == '@' && door::IsHexDigit(uint8_t(text[i + 1]), true) &&
            door::IsHexDigit(uint8_t(text[i + 2]), true)) {
            // The first digit is the background and the second the foreground: "@1F@" gives 1 << 4
            // | 15 = 0x1F.
            bytes += door::FullColorToAnsi(uint8_t(door::HexValue(uint8_t(text[i + 1])) << 4 | door::HexValue(uint8_t(text[i + 2]))));
            // Together with the loop's own step this passes all four characters of the code.
            i += 3;
        } else if (text[i] == '\n') {
            bytes += "\r\n";
        } else {
            bytes += text[i];
        }
    }
    vt.Feed(bytes);
}

// Text of exactly n characters made of five-letter words, "worda wordb ...". A word and its blank
// take 6 columns, so k words take 6k - 1; the last word may be cut short.
std::string Words(int n) {
    std::string s;
    for (int i = 0; s.size() < size_t(n); ++i) s += (s.empty() ? "" : " ") + std::string("word") + char('a' + i % 26);
    return s.substr(0, size_t(n));
}

// The ignore mark is tested only where talk, private lines and actions are shown. Joins and leaves
// are handled without it, because they also change this node's state.
TEST_F(EventTest, AnIgnoredSendersLinesAreHiddenButItsComingsAndGoingsStillAct) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn");
    Enter(bob, 3);
    Enter(carol, 4);
    Shown(bob);
    BitSet(bob.session.ignored, 2 + 1);
    Say(carol, "you cannot hear me");
    EXPECT_EQ(Shown(bob), "");
    {
        ScopedChat use(carol.session);
        ASSERT_TRUE(ChangeArea(carol.session.chatFile, 252, true, false));
    }
    EXPECT_EQ(Shown(bob), "Carol Dunn has left the channel.\n");
    // Leaving the chat forgets what this node had marked for the leaver.
    BitSet(bob.session.highlighted, 2 + 1);
    BitSet(bob.session.invitations, 2 + 1);
    {
        // Carol goes to Bob's channel first, since her leaving the chat has to be written to the
        // file that he reads.
        ScopedChat use(carol.session);
        ASSERT_TRUE(ChangeArea(carol.session.chatFile, kMainChannel, true, false));
        EndChatLoop();
    }
    EXPECT_EQ(Shown(bob), "Carol Dunn has joined the channel.\nCarol Dunn has left the chat.\n");
    // Only leaving the chat clears the three marks; leaving a channel keeps them. Without the
    // clearing, they would pass to whoever uses node 2 next.
    EXPECT_FALSE(BitTest(bob.session.ignored, 3));
    EXPECT_FALSE(BitTest(bob.session.highlighted, 3));
    EXPECT_FALSE(BitTest(bob.session.invitations, 3));
}

TEST_F(EventTest, LongLinesWrapAtWordsWithinTheScreenAndKeepTheirColours) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn");
    Enter(bob, 3);
    Enter(carol, 4);
    Shown(bob);
    BitSet(bob.session.highlighted, 2 + 1);
    const std::string talk = Words(120), red = "@0C@" + Words(70) + " @0A@" + Words(60);
    Say(carol, talk);
    Say(carol, red);
    Say(carol, "/bob " + Words(150));
    bob.door.raw.clear();
    Poll(bob);
    tv::testing::TerminalEmulator vt(25, 80);
    ShowOnTerminal(vt, bob.door.raw);
    const std::string head = "Carol Dunn: ";
    // Row 0: the head and as much of the text as fits 79 columns at a word; row 1: the rest.
    std::string first, rest;
    // The head takes 12 columns, which leaves 67. Eleven words fill 65 of them and a twelfth would
    // need 71, so row 0 ends at column 77 and the twelfth word starts row 1.
    CutAtWord(talk, 79 - head.size(), first, rest);
    EXPECT_EQ(vt.Row(0), head + first);
    EXPECT_LE(vt.Row(0).size(), 79u);
    EXPECT_EQ(vt.Row(1), rest);
    EXPECT_EQ(vt.PcAttribute(0, 0), 0x0B);                 // the head's colour
    EXPECT_EQ(vt.PcAttribute(0, int(head.size())), 0x0F);  // the highlight
    EXPECT_EQ(vt.PcAttribute(1, 0), 0x0F);                 // kept on the next line
    // The sender's own colours go on across the line end.
    EXPECT_EQ(vt.PcAttribute(2, int(head.size())), 0x0C);
    // The red part is 70 columns long and only 65 of them fit behind the head, so its last word
    // starts row 3, still red, before the text turns to 0x0A. Nothing repeats the colour there:
    // the terminal simply keeps it.
    EXPECT_EQ(vt.PcAttribute(3, 0), 0x0C);
    EXPECT_EQ(vt.PcAttribute(3, int(vt.Row(3).size()) - 1), 0x0A);
    EXPECT_LE(vt.Row(2).size(), 79u);
    // A private line keeps its colour on every line.
    int rows = 0;
    for (int r = 4; r < 25 && !vt.Row(r).empty() && vt.Row(r) != "> "; ++r, ++rows) {
        EXPECT_LE(vt.Row(r).size(), 79u) << r;
        const int col = r == 4 ? int(std::string("Carol Dunn (private): ").size()) : 0;
        // Unlike talk, a private line gets its colour written anew on each continuation line and
        // closed at each line's end, so both ends of every row are checked.
        EXPECT_EQ(vt.PcAttribute(r, col), 0x1F) << r;
        EXPECT_EQ(vt.PcAttribute(r, int(vt.Row(r).size()) - 1), 0x1F) << r;
    }
    // The head of 22 columns leaves 57, room for 9 of the 25 words. The next row takes 13 words in
    // 77 columns and the last one the remaining 3.
    EXPECT_EQ(rows, 3);
}

// What the door shows of lines written with the code values off, as a caller's others' text: the
// rows of its local screen, trailing blanks cut, and whether every character had `attr`.
std::vector<std::string> DoorShows(const std::vector<std::string>& lines, uint8_t attr, bool& allInAttr) {
    door::DoorSession session;
    door::ScopedSession use{session};
    door::InitDisplayEmulation();
    std::vector<std::string> rows;
    allInAttr = true;
    for (const std::string& l : lines) {
        door::InterpretDisplayText(l + "\r\n");
        // The CR LF has already moved the cursor down, so the line just written is in the row
        // above it. A line that ran over the screen's width would give only its last row here.
        const int row = door::GetCursorState().row - 1;
        std::string shown;
        for (const Cell& c : session.local.cells[row]) shown += char(c.ch);
        // For a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole string
        // is erased.
        shown.erase(shown.find_last_not_of(' ') + 1);
        for (size_t col = 0; col < shown.size(); ++col) allInAttr &= session.local.cells[row][col].attr == attr;
        rows.push_back(shown);
    }
    return rows;
}

// A private line whose text ends in "@" and a code's name ("sysop@BBS") reaches its reader as it
// was typed: neither its closing colour nor a line end of its wrapping closes that into a code.
TEST_F(EventTest, APrivateLineEndingInACodesNameReachesItsReaderAsTyped) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn");
    Enter(bob, 3);
    Enter(carol, 4);
    Shown(bob);
    std::string wrapped = "sysop@BBS";
    for (int i = 0; i < 20; ++i) wrapped += " sysop@BBS";
    // The list needs elements of one type, hence c_str() for the long text; typed is a copy made
    // from it. Each of the short texts would become a code if the "@" of the closing "@07@" were
    // read as its end, as "@3F" would become "@3F@".
    for (const std::string typed : {"mail sysop@BBS", "look @3F", "see @NODE12", "at @CLS", wrapped.c_str()}) {
        Say(carol, "/bob " + typed);
        bob.door.othersText.clear();
        Poll(bob);
        bool blue = false;
        const std::vector<std::string> rows = DoorShows(bob.door.othersText, 0x1F, blue);
        std::string joined;
        // Wrapping drops the blank at each cut, so putting one blank between the rows must give
        // back the typed text.
        for (const std::string& r : rows) joined += (joined.empty() ? "" : " ") + r;
        EXPECT_EQ(joined, typed);
        EXPECT_TRUE(blue) << typed;
    }
    // the long line was cut behind such a word
    bool cutThere = false;
    // othersText still holds the lines of the last text, the long one, because it is cleared only
    // before a Poll. The final line is left out of the search: it ends the text and not a cut.
    for (size_t r = 0; r + 1 < bob.door.othersText.size(); ++r)
        cutThere |= bob.door.othersText[r].find("@BBS@07@") != std::string::npos;
    EXPECT_TRUE(cutThere) << ::testing::PrintToString(bob.door.othersText);
}

TEST_F(EventTest, TextFromOtherCallersHasNoCodeValuesAndNoControlBytes) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn");
    Enter(bob, 3);
    Enter(carol, 4);
    Shown(bob);
    ChatRec rec = [&] {
        ScopedChat use(carol.session);
        return MakeEvent(kEvTalk, kToEverybody, "@0C@red @USER@ @CLS@\x1b[2J\x0c bell\x07 end");
    }();
    // The name is set in the record itself, so it arrives with an escape sequence and a code that
    // the receiving side has to take out.
    rec.FromName = "Carol\x1b[5m @SYSOP@Dunn";
    {
        ScopedChat use(carol.session);
        ASSERT_TRUE(carol.session.chatFile->PutRec(rec));
    }
    bob.door.raw.clear();
    Poll(bob);
    // The body loses only its control bytes: "[2J" stays as plain text, and the codes stay too,
    // harmless because macro values are off while the line is written.
    EXPECT_EQ(bob.door.othersText, std::vector<std::string>{"@0C@red @USER@ @CLS@[2J bell end"});
    // A name is treated more strictly than a body, since it goes into prompts whose codes act:
    // "@SYSOP@" is removed altogether.
    EXPECT_EQ(bob.door.subs[1], "Carol[5m Dunn");
    EXPECT_EQ(bob.door.raw.find('\x1b'), std::string::npos);
    EXPECT_TRUE(bob.door.macros);  // on again afterwards
}

TEST_F(EventTest, ActionsAreShownFromTheReceiversPointOfView) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn"), dave(3, "Dave Ortiz");
    Enter(bob, 3);
    Enter(carol, 4);
    Enter(dave, 5);
    for (RoomNode* n : {&bob, &carol, &dave}) Shown(*n);
    const struct {
        const char* line;
        const char* bobSees;  // his echo
        const char* carolSees;
        const char* daveSees;
    } cases[] = {
        {"wave", "* Bob Keller waves to everyone.\n", "* Bob Keller waves to everyone.\n",
         "* Bob Keller waves to everyone.\n"},
        {"WAVE all", "* You wave to everybody.\n", "* Bob Keller waves to everybody.\n",
         "* Bob Keller waves to everybody.\n"},
        {"wave carol", "* You wave to Carol Dunn.\n", "* Bob Keller waves to you.\n",
         "* Bob Keller waves to Carol Dunn.\n"},
        {"waves hello", "", "Bob Keller: waves hello\n", "Bob Keller: waves hello\n"},  // no such word
    };
    // HandleChatEvent shows actions before it tests whom an event is addressed to, so a bystander
    // such as Dave can see an action aimed at Carol. "waves" is no action word, and that line goes
    // out as ordinary talk.
    for (const auto& c : cases) {
        bob.door.Forget();
        Say(bob, c.line);
        EXPECT_EQ(bob.door.TakeScreen(), c.bobSees) << c.line;
        EXPECT_EQ(Shown(carol), c.carolSees) << c.line;
        EXPECT_EQ(Shown(dave), c.daveSees) << c.line;
        EXPECT_EQ(Shown(bob), "") << c.line;  // his own event is not shown to him again
    }
    // An action whose record cannot be read shows nothing.
    {
        ScopedChat use(bob.session);
        ChatRec rec = MakeEvent(kEvAction, kToEverybody, {});
        // With no readable record for number 99 there is no text, and ShowChatEvent returns before
        // it asks for a prompt.
        rec.Arg = 99;
        ASSERT_TRUE(bob.session.chatFile->PutRec(rec));
    }
    EXPECT_EQ(Shown(carol), "");
}

TEST_F(EventTest, WhenAnAreasOwnerLeavesEverybodyInItGoesToTheMainChannel) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn");
    Enter(bob, 3);
    Enter(carol, 4);
    BitSet(carol.session.invitations, 1 + 1);
    for (RoomNode* n : {&bob, &carol}) {
        ScopedChat use(n->session);
        ASSERT_TRUE(ChangeArea(n->session.chatFile, 1, true, false));  // Bob's own area
    }
    Shown(carol);
    // Set by hand so that the check below can show that the move clears it.
    carol.session.guest = true;
    {
        ScopedChat use(bob.session);
        ASSERT_TRUE(ChangeArea(bob.session.chatFile, kMainChannel, true, false));
    }
    carol.door.Forget();
    // The areas with the lowest numbers belong to the nodes of the same number, so Bob, node 1,
    // owns area 1. His leave event matches Carol's current area, which brings the ordinary leave
    // prompt first, then the one for a departed owner, and then the move.
    Poll(carol);
    EXPECT_EQ(carol.session.currentArea, kMainChannel);
    EXPECT_FALSE(carol.session.guest);  // a guest of the area she left, not of the main channel
    // At least two, because the checks below index both prompts; the change of channel may add
    // more.
    ASSERT_GE(carol.door.prompts.size(), 2u);
    EXPECT_EQ(carol.door.prompts[0].number, 32783);
    EXPECT_EQ(carol.door.prompts[1].number, 32785);
    EXPECT_EQ(carol.door.prompts[1].sub1, "Bob Keller");
}

TEST_F(EventTest, AnUninvitationPutsTheCallerOutOnlyWhereItsSenderDecides) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn"), dave(3, "Dave Ortiz");
    Enter(bob, 3);
    Enter(carol, 4);
    Enter(dave, 5);
    // Carol sits in Programmers, which Dave moderates; Bob had invited her to his area.
    for (RoomNode* n : {&carol, &dave}) {
        ScopedChat use(n->session);
        ASSERT_TRUE(ChangeArea(n->session.chatFile, 252, true, false));
    }
    // The moderation is set directly in both sessions, with node 3 as moderator, instead of being
    // sent as events.
    carol.session.moderated = dave.session.moderated = true;
    carol.session.moderatorNode = dave.session.moderatorNode = 3;
    BitSet(carol.session.invitations, 1 + 1);
    BitSet(carol.session.invitations, 252 + 1);
    Shown(carol);
    // Bob's uninvitation reaches her through her channel's file: it only takes his invitation back.
    {
        ScopedChat use(bob.session);
        ChannelRec prog;
        ASSERT_TRUE(ReadChannelRec(252, prog));
        // Bob is in the main channel, so he has to open the file of channel 252 himself to reach
        // Carol there.
        auto file = OpenChatFile(prog);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->PutRec(MakeEvent(kEvUninvited, 2, {})));
    }
    carol.door.Forget();
    Poll(carol);
    EXPECT_EQ(carol.door.EventPrompts(), std::vector<uint16_t>{32792});
    EXPECT_EQ(carol.session.currentArea, 252);
    // Node 1 is not the moderator, so only Bob's own bit, 1 + 1, is cleared. Carol's place in the
    // channel and its bit 253 stay.
    EXPECT_FALSE(BitTest(carol.session.invitations, 2));
    // The moderator's puts her out of his channel, and she is his guest there no more.
    carol.session.guest = carol.session.hasFloor = true;
    {
        ScopedChat use(dave.session);
        ASSERT_TRUE(dave.session.chatFile->PutRec(MakeEvent(kEvUninvited, 2, {})));
    }
    carol.door.Forget();
    Poll(carol);
    EXPECT_EQ(carol.door.EventPrompts().at(0), 32790);
    EXPECT_EQ(carol.session.currentArea, kMainChannel);
    // The moderator's uninvitation takes back the channel's invitation, bit 252 + 1, and not that
    // of node 3.
    EXPECT_FALSE(BitTest(carol.session.invitations, 253));
    EXPECT_FALSE(carol.session.guest || carol.session.hasFloor);
}

TEST_F(EventTest, SysopCommandsAreObeyedOnlyFromANodeWhereTheSysopIsLoggedIn) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn"), sam(5, "Sam Sysop");
    Enter(bob, 3);
    Enter(carol, 4);
    Enter(sam, 1);
    const struct {
        RoomNode* from;
        int32_t command;
        bool done;
        std::vector<int> logOffs;
        bool lockedOut;
        bool join;
        uint16_t prompt;
    } cases[] = {
        {&carol, kCmdLogOff, false, {}, false, false, 0},  // not a sysop: nothing happens
        {&carol, kCmdEndChat, false, {}, false, false, 0},
        {&sam, kCmdLogOff, true, {3}, false, false, 32893},
        {&sam, kCmdLockOut, true, {3}, true, false, 32895},
        {&sam, kCmdRemove, false, {}, false, false, 32897},  // he is in the main channel already
        {&sam, kCmdEndChat, true, {}, false, false, 32899},
    };
    for (const auto& c : cases) {
        // A case can end Bob's chat, log him off or lock him out, so all of this is reset before
        // the next one.
        bob.session.done = false;
        bob.door.online = true;
        bob.door.logOffs.clear();
        bob.door.stacked.clear();
        bob.door.user.UserFlags = 0;
        bob.door.logged.clear();
        Shown(bob);
        {
            ScopedChat use(c.from->session);
            ChatRec rec = MakeEvent(kEvSysopCommand, 1, {});
            rec.Arg = c.command;
            ASSERT_TRUE(c.from->session.chatFile->PutRec(rec));
        }
        bob.door.Forget();
        Poll(bob);
        EXPECT_EQ(bob.session.done, c.done) << c.command;
        EXPECT_EQ(bob.door.logOffs, c.logOffs) << c.command;
        EXPECT_EQ((bob.door.user.UserFlags & kUserLockedOut) != 0, c.lockedOut) << c.command;
        EXPECT_EQ(bob.door.stacked, c.join ? std::vector<std::string>{"/JOIN"} : std::vector<std::string>{})
            << c.command;
        EXPECT_EQ(bob.door.Showed(c.prompt), c.prompt != 0) << c.command;
        // A prompt of 0 marks a refused command: nothing is shown to Bob, and exactly one line
        // about the refusal is logged.
        EXPECT_EQ(bob.door.logged.size(), c.prompt == 0 ? 1u : 0u) << c.command;
    }
    // The sysop's node must still be his: another caller there has no rights.
    SetNodeInUse(5, 4);
    bob.session.done = false;
    bob.door.online = true;
    {
        // The event still carries node 5, but the right is looked up through the user now recorded
        // on that node. That is user 4, whose name is not the sysop's.
        ScopedChat use(sam.session);
        ChatRec rec = MakeEvent(kEvSysopCommand, 1, {});
        rec.Arg = kCmdEndChat;
        ASSERT_TRUE(sam.session.chatFile->PutRec(rec));
    }
    Poll(bob);
    EXPECT_FALSE(bob.session.done);
}

TEST_F(EventTest, WhoIsHereNamesTheOthersOnLinesThatFit) {
    const struct {
        const char* name;
        int32_t user;
    } callers[] = {{"Bob Keller", 3}, {"Carol Dunn", 4}, {"Dave Ortiz", 5}, {"Erin Walsh", 6}, {"Frank Lee", 13},
                   {"Grace Lee", 8}, {"Hiro Lee", 9}, {"Ines Lee", 10}, {"Jamal Lee", 11}};
    // Held by pointer, so that a node stays at its address while the vector grows.
    std::vector<std::unique_ptr<RoomNode>> nodes;
    for (const auto& c : callers) {
        nodes.push_back(std::make_unique<RoomNode>(uint16_t(nodes.size() + 1), c.name));
        Enter(*nodes.back(), c.user);
    }
    RoomNode& bob = *nodes[0];
    bob.door.Forget();
    {
        ScopedChat use(bob.session);
        ShowWhoIsHere();
    }
    const std::string shown = bob.door.TakeScreen();
    // The heading takes 15 columns and the names up to "Grace Lee, " bring the line to 73. "Hiro
    // Lee, " would make it 83, over the limit of 78, so it starts the next line. The blank behind
    // the last comma stays.
    EXPECT_EQ(shown,
              "Here with you: Carol Dunn, Dave Ortiz, Erin Walsh, Frank Lee, Grace Lee, \n"
              "Hiro Lee, Ines Lee, and Jamal Lee.\n");
    // Alone, and with one other.
    for (int i = 8; i >= 1; --i) {
        ScopedChat use(nodes[size_t(i)]->session);
        EndChatLoop();
        // The callers leave from the last one backwards; once index 2 has gone, only Bob and Carol
        // are left.
        if (i == 2) {
            bob.door.Forget();
            ScopedChat b(bob.session);
            ShowWhoIsHere();
            EXPECT_EQ(bob.door.TakeScreen(), "Carol Dunn is here with you.\n");
        }
    }
    bob.door.Forget();
    ScopedChat b(bob.session);
    ShowWhoIsHere();
    EXPECT_EQ(bob.door.TakeScreen(), "You are alone here.\n");
}

TEST(CutAtWord, CodesTakeNoColumnsAndALongWordIsCut) {
    const struct {
        const char* text;
        size_t width;
        const char* first;
        const char* rest;
    } cases[] = {
        {"short", 10, "short", ""},
        {"one two three", 8, "one two", "three"},
        {"@0C@one @0A@two three", 8, "@0C@one @0A@two", "three"},
        {"abcdefghijkl", 5, "abcde", "fghijkl"},
        {"one   two", 5, "one", "two"},
        {"a@USER@b c", 2, "a@USER@b", "c"},
        {"@0a@one two", 8, "@0a@one", "two"},  // lower-case digits reach the caller as text
    };
    // A blank just behind the width still counts as a place to cut: in "a@USER@b c" the letters
    // fill both columns, and the cut falls on the blank in the third. In "@0a@one two" the four
    // characters of "@0a@" count as text, which makes 11 columns; read as a code they would leave
    // 7, and nothing would be cut.
    for (const auto& c : cases) {
        std::string first, rest;
        CutAtWord(c.text, c.width, first, rest);
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

}  // namespace
}  // namespace tv::chat
