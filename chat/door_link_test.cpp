#include "chat/door_link.h"

#include <gtest/gtest.h>

#include <string>

#include "chat/chatloop.h"
#include "chat/commands.h"
#include "chat/personal.h"
#include "chat/test_support.h"
#include "door/doortest_support.h"
#include "door/input.h"
#include "door/macros.h"
#include "door/output.h"
#include "door/prompts.h"
#include "platform/screen.h"

namespace tv::chat {
namespace {

using testing::ChatNode;
using testing::ChatTest;
using testing::InNode;

// A chat node whose door is the door session of a caller on a line of the test's own.
class DoorLinkTest : public ChatTest {
protected:
    void SetUp() override {
        MakeChannels();
        door::SetSecondPromptFile("TVCHAT.PRM");
        door::OpenPromptFiles(false);
        door::InstallMacroValues();
        ann.session.door = &link;
        Enter(ann);
        caller.received.clear();
    }
    void TearDown() override { door::ClosePromptFiles(); }

    door::testing::TestSession t;
    door::testing::FakeCaller caller{t.s};
    DoorChatLink link;
    ChatNode ann{1, "Ann Lee"};
};

TEST_F(DoorLinkTest, PromptsWithTheirValuesReachTheCaller) {
    InNode in(ann);
    link.SetSub(1, "Bob Stone");
    link.ShowPrompt(32782);  // "@SUB1@ has joined the channel."
    link.ShowPrompt(32771, false);
    link.Write("@0E@x");
    link.EndLine();
    const std::string got = caller.received;
    const size_t joined = got.find("Bob Stone has joined the channel.");
    ASSERT_NE(joined, std::string::npos) << got;
    const size_t prompt = got.find("> ", joined);
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_NE(got.substr(joined, prompt - joined).find("\r\n"), std::string::npos);  // the line end
    EXPECT_EQ(got.substr(prompt).find("\r\n"), got.size() - prompt - 2);          // none behind "> "
    EXPECT_NE(got.find("\x1b["), std::string::npos);  // colour codes became ANSI
    EXPECT_EQ(got.find("@0E@"), std::string::npos);
    EXPECT_EQ(got.substr(got.size() - 3), "x\r\n");
}

TEST_F(DoorLinkTest, TheCallersKeysDriveThePersonalChatInputAndTheNumberQuestion) {
    InNode in(ann);
    PersonalChatRun run;
    ASSERT_TRUE(run.Open("PVT1"));
    caller.keys = "hi\r";
    EXPECT_TRUE(link.KeyWaiting());
    std::string text;
    EXPECT_TRUE(run.Input(text, 9));
    EXPECT_EQ(text, "hi\n\r");
    EXPECT_NE(caller.received.find("hi\n\r"), std::string::npos);
    EXPECT_FALSE(link.KeyWaiting());
    run.Close();

    caller.keys = "7\r";
    int32_t n = 0;
    EXPECT_TRUE(link.ReadNumber(3, 1, 9, n));
    EXPECT_EQ(n, 7);
    // Words typed behind the number are not kept for the chat, which would send them as lines.
    caller.keys = "2 see you soon\r";
    EXPECT_TRUE(link.ReadNumber(3, 1, 9, n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(door::TypeAheadEmpty());

    // REMOVE's "/JOIN" waits as type-ahead for the next line.
    link.StackInput("/JOIN");
    EXPECT_EQ(door::PopTypeAhead(), "/JOIN");
    EXPECT_TRUE(link.Online());
    link.LogOffCaller(3);
    EXPECT_FALSE(link.Online());
    EXPECT_EQ(t.s.logOffReason, 0);
}

// The chat reads no events while a key waits for its line; a key at the console that types
// nothing for the caller must not hold that up until the caller types a line.
TEST_F(DoorLinkTest, AConsoleKeyThatTypesNothingLeavesTheChatReadingItsEvents) {
    InNode in(ann);
    t.node.Flags = kNodeScreenWrites;  // the local keyboard is off
    keyboard().Push('x');
    keyboard().Push(uint16_t(75) << 8);  // Left
    EXPECT_FALSE(link.KeyWaiting());
    EXPECT_FALSE(keyboard().KeyPressed());

    // With the local keyboard on, the console types for the caller, extended keys too.
    t.node.Flags = kNodeScreenWrites | kNodeKeyboard;
    keyboard().Push('y');
    keyboard().Push(uint16_t(75) << 8);
    caller.keys = "z";
    uint8_t key = 1;
    for (const uint8_t expected : {uint8_t('y'), uint8_t(0), uint8_t(75), uint8_t('z')}) {
        EXPECT_TRUE(link.KeyWaiting());
        ASSERT_EQ(door::PollKey(key), door::kPollKey);
        EXPECT_EQ(key, expected);
    }
    EXPECT_FALSE(link.KeyWaiting());
}

// A listing (the help screen, LIST, USERS) that the caller stops at its More prompt ends there;
// the chat prompt and the lines of others that follow it reach him, and the next listing pauses
// again.
TEST_F(DoorLinkTest, AListingStoppedAtItsMorePromptLeavesWhatFollowsSeen) {
    InNode in(ann);
    t.s.afterLine = door::CountOutputLine;  // as the door's start-up installs it
    t.s.user.PageLength = 5;
    const struct {
        const char* answer;
        bool whole;  // the listing went on to its end
    } cases[] = {{"S\r", false}, {"N\r", true}, {"C\r", true}};
    for (const auto& c : cases) {
        link.SetPagePause(true);
        caller.keys = c.answer;
        for (int i = 1; i <= 6; ++i) link.WriteLine("entry " + std::to_string(i));
        link.SetPagePause(false);
        EXPECT_NE(caller.received.find("More?"), std::string::npos) << c.answer;
        EXPECT_EQ(caller.received.find("entry 6") != std::string::npos, c.whole) << c.answer;
        caller.received.clear();
        link.ShowPrompt(32771, false);
        link.WriteLine("Bob Stone: are you there?");
        EXPECT_NE(caller.received.find("> "), std::string::npos) << c.answer;
        EXPECT_NE(caller.received.find("are you there?"), std::string::npos) << c.answer;
        // What the chat writes outside its listings is never paged.
        caller.received.clear();
        for (int i = 1; i <= 12; ++i) link.WriteLine("talk " + std::to_string(i));
        EXPECT_NE(caller.received.find("talk 12"), std::string::npos) << c.answer;
        EXPECT_EQ(caller.received.find("More?"), std::string::npos) << c.answer;
        caller.received.clear();
    }
}

// The space bar stops the output of a command (its Part), here a blank typed right behind the
// Enter of /CHANNEL; the stop ends with that command: the next chat turn shows the prompt and the
// lines of others again.
TEST_F(DoorLinkTest, OutputStoppedByTheSpaceBarEndsWithItsCommand) {
    InNode in(ann);
    t.s.afterLine = door::CountOutputLine;  // as the door's start-up installs it
    caller.keys = " ";
    link.WriteLine("Channel                   Topic");
    link.WriteLine("Main Channel              Anything goes");
    EXPECT_EQ(caller.received.find("Main Channel"), std::string::npos);  // stopped
    EXPECT_TRUE(caller.keys.empty());
    caller.received.clear();
    StartChatTurn();
    link.WriteLine("Bob Stone: are you there?");
    EXPECT_NE(caller.received.find("> "), std::string::npos);
    EXPECT_NE(caller.received.find("are you there?"), std::string::npos);
}

// The personal chat's input takes characters only: a cursor key at the console types nothing.
TEST_F(DoorLinkTest, ExtendedKeysAtTheConsoleTypeNothingInPersonalChat) {
    InNode in(ann);
    t.node.Flags = kNodeScreenWrites | kNodeKeyboard;
    PersonalChatRun run;
    ASSERT_TRUE(run.Open("PVT1"));
    keyboard().Push('a');
    for (const uint16_t scan : {75, 83, 71}) keyboard().Push(uint16_t(scan << 8));  // Left, Delete, Home
    keyboard().Push('b');
    std::string text;
    EXPECT_TRUE(run.Input(text, 9));
    EXPECT_EQ(text, "ab");
    run.Close();
}

// A terminal that sends CR LF for Enter: the line feed is part of the Enter, and so is the NUL of
// a telnet client's CR NUL that reaches a line without the telnet filter (a modem bridged to the
// network). Left waiting, it would be taken for the start of the caller's next line, and the chat
// would show him nothing until he typed one.
TEST_F(DoorLinkTest, ALineFeedBehindTheCallersEnterStartsNoLine) {
    InNode in(ann);
    const struct {
        std::string keys, later;  // typed, and what comes in a later read
        bool waiting;
        std::string next;  // the line read next
    } cases[] = {
        {"hi\r\n", "", false, ""},
        {"hi\r", "\n", false, ""},
        {"hi\r\nyo\r\n", "", true, "yo"},
        {"hi\r\r\n", "", true, ""},   // a second Enter is an empty line
        {"hi\n\r", "", false, ""},
        {"hi\rx\n\r", "", true, "x"},  // a line feed of its own is a key
        {std::string("hi\r\0", 4), "", false, ""},
        {"hi\r", std::string(1, '\0'), false, ""},
        {std::string("hi\r\0yo\r\0", 8), "", true, "yo"},
    };
    for (const auto& c : cases) {
        caller.keys = c.keys;
        std::string line;
        ASSERT_EQ(door::EditLine({}, "XXXXXXXX", 0, {}, line, 8), door::kWaitKey) << c.keys;
        EXPECT_EQ(line, "hi");
        caller.keys += c.later;
        EXPECT_EQ(link.KeyWaiting(), c.waiting) << c.keys;
        if (!c.waiting) continue;
        line.clear();
        ASSERT_EQ(door::EditLine({}, "XXXXXXXX", 0, {}, line, 8), door::kWaitKey) << c.keys;
        EXPECT_EQ(line, c.next) << c.keys;
        EXPECT_FALSE(link.KeyWaiting()) << c.keys;
    }
}

}  // namespace
}  // namespace tv::chat
