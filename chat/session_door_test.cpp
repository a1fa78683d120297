#include "chat/session_door.h"

#include <gtest/gtest.h>

#include <string>

#include "chat/chatroom_support.h"
#include "chat/events.h"
#include "chat/personal.h"
#include "door/doortest_support.h"
#include "door/input.h"
#include "door/macros.h"
#include "door/prompts.h"
#include "platform/dosfs.h"

namespace tv::chat {
namespace {

using testing::RoomNode;

// A chat node whose door is the program's own, over a door session with a caller on a line of the
// test's own.
class SessionDoorTest : public testing::ChatRoomTest {
protected:
    void SetUp() override {
        door::SetSecondPromptFile("TVCHAT.PRM");
        door::OpenPromptFiles(false);
        door::InstallMacroValues();
        t.s.user.UserName = "Bob Keller";
        t.s.comm.ansiDetected = true;
        bob.session.door = &link;
        Enter(bob, 3);
        Enter(carol, 4);
        caller.received.clear();
    }
    void TearDown() override { door::ClosePromptFiles(); }

    door::testing::TestSession t;
    door::testing::FakeCaller caller{t.s};
    SessionChatDoor link;
    RoomNode bob{1, "Bob Keller"}, carol{2, "Carol Dunn"};

    // The sysop's prompt for the head of a talk line (the sender's name, SUB1).
    void SetTalkHead(const char* text) {
        door::ClosePromptFiles();
        door::PromptRec rec{};
        rec.Text = text;
        dos::Handle h = dos::kNoHandle;
        ASSERT_EQ(dos::Open(home_.Dos("LANG\\TVCHAT.PRM"), dos::kReadWrite | dos::kDenyNone, h), 0);
        uint32_t done = 0;
        ASSERT_EQ(dos::WriteAt(h, (32786 - 32769) * door::kPromptRecSize, &rec, sizeof rec, done), 0);
        dos::Close(h);
        door::OpenPromptFiles(false);
    }
};

TEST_F(SessionDoorTest, AnotherCallersCodesShowNothingButTheirColours) {
    {
        ScopedChat use(carol.session);
        ASSERT_TRUE(carol.session.chatFile->PutRec(MakeEvent(kEvTalk, kToEverybody, "@0C@red @USER@ and @BBS@ end")));
    }
    Poll(bob);
    const std::string got = caller.received;
    EXPECT_NE(got.find("Carol Dunn: "), std::string::npos) << got;
    EXPECT_NE(got.find("31m" "red  and  end"), std::string::npos) << got;  // red, and no code values
    EXPECT_EQ(got.find("Bob Keller"), std::string::npos) << got;  // the value of @USER@ here
    // The values are on again for the chat's own texts.
    caller.received.clear();
    link.Write("@USER@");
    EXPECT_EQ(caller.received, "Bob Keller");
    // Prompt texts have their values, and their colour codes for measuring.
    link.SetSub(1, "Carol Dunn");
    EXPECT_EQ(link.PromptText(32786), "@0B@Carol Dunn: @07@");
}

TEST_F(SessionDoorTest, ANameMakesNoCodeWithThePromptBesideIt) {
    // A sysop who colours the name alone puts a code right behind it. A name that ends like a code
    // ran into that code: "Carol@CLS" before "@07@" read as "@CLS@", and every line of hers cleared
    // the screens of the others.
    SetTalkHead("@0B@@SUB1@@07@: ");
    link.SetSub(1, "Carol@CLS");
    EXPECT_EQ(link.PromptText(32786), "@0B@Carol@CLS @07@: ");
    link.SetSub(1, "Carol Dunn");
    EXPECT_EQ(link.PromptText(32786), "@0B@Carol Dunn@07@: ");
    {
        ScopedChat use(carol.session);
        ChatRec ev = MakeEvent(kEvTalk, kToEverybody, "hello");
        ev.FromName = "Carol@CLS";
        ASSERT_TRUE(carol.session.chatFile->PutRec(ev));
    }
    Poll(bob);
    const std::string got = caller.received;
    EXPECT_NE(got.find("Carol@CLS"), std::string::npos) << got;
    EXPECT_EQ(got.find('\x0C'), std::string::npos) << got;
    EXPECT_EQ(got.find("[2J"), std::string::npos) << got;
}

TEST_F(SessionDoorTest, ANameAtAHeadsEndMakesNoCodeWithTheLinesColour) {
    // A head that ends with the name ("@0B@@SUB1@") is followed by the colour of the line, the
    // prompt "@07@": "Carol@CLS" ran into it across the two prompts, and each line of hers cleared
    // the others' screens.
    SetTalkHead("@0B@@SUB1@");
    const struct { const char* name; const char* shown; } cases[] = {
        {"Carol@CLS", "\x1b[0;1;40;36mCarol@CLS \x1b[0;40;37mhello"},
        {"Carol Dunn", "\x1b[0;1;40;36mCarol Dunn\x1b[0;40;37mhello"},  // as before
    };
    for (const auto& c : cases) {
        caller.received.clear();
        {
            ScopedChat use(carol.session);
            ChatRec ev = MakeEvent(kEvTalk, kToEverybody, "hello");
            ev.FromName = c.name;
            ASSERT_TRUE(carol.session.chatFile->PutRec(ev));
        }
        Poll(bob);
        const std::string got = caller.received;
        EXPECT_NE(got.find(c.shown), std::string::npos) << c.name << ": " << got;
        EXPECT_EQ(got.find('\x0C'), std::string::npos) << c.name << ": " << got;
        EXPECT_EQ(got.find("[2J"), std::string::npos) << c.name << ": " << got;
    }
}

TEST_F(SessionDoorTest, TheChatLineIsTypedWithoutCursorMovesAndComesBackWithoutItsCodes) {
    caller.keys = "hello @CLS@thx\x08" "ere\r";
    std::string line;
    {
        ScopedChat use(bob.session);
        ASSERT_TRUE(ReadChatLine(line));
    }
    EXPECT_EQ(line, "hello there");
    // Appended as typed, a backspace rubbed out, no field of 240 blanks and no cursor moves.
    EXPECT_EQ(caller.received.find("\x1b["), std::string::npos) << caller.received;
    EXPECT_NE(caller.received.find("hello @CLS@thx\b \bere"), std::string::npos) << caller.received;
    EXPECT_TRUE(t.s.comm.ansiDetected);  // the caller's terminal is as it was
    // A time-out or a caller gone gives no line.
    caller.online = false;
    ScopedChat use(bob.session);
    EXPECT_FALSE(ReadChatLine(line));
}

TEST_F(SessionDoorTest, ABlankTypedWhileEventsAreShownStopsNoneOfThem) {
    t.s.afterLine = door::CountOutputLine;  // as the door's start-up installs it
    {
        ScopedChat use(carol.session);
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(carol.session.chatFile->PutRec(MakeEvent(kEvTalk, kToEverybody, "line " + std::to_string(i))));
    }
    caller.keys = " ";  // the first key of the caller's next line arrives meanwhile
    Poll(bob);
    for (int i = 1; i <= 5; ++i)
        EXPECT_NE(caller.received.find("line " + std::to_string(i) + "\r\n"), std::string::npos)
            << caller.received;
    EXPECT_EQ(caller.keys, " ");
}

// A personal chat with a silent caller sleeps a timer tick at a turn, as the group chat does:
// ten seconds are some 180 turns, not thousands; what the partner types still shows within a
// receive interval, and an input interval waits the same way.
TEST_F(SessionDoorTest, ASilentPersonalChatSleepsATickAtATurn) {
    PersonalChatRun bobs, carols;
    {
        ScopedChat use(bob.session);
        ASSERT_TRUE(bobs.Open("PVT1"));
    }
    {
        ScopedChat use(carol.session);
        ASSERT_TRUE(carols.Open("PVT1"));
        carol.door.Type("hello bob\r");
        for (int i = 0; i < 1000 && !carol.door.keys.empty(); ++i) carols.Turn();
        ASSERT_TRUE(carol.door.keys.empty());
    }
    ScopedChat use(bob.session);
    const int64_t start = clock_.LocalMs();
    const int before = clock_.Sleeps();
    while (clock_.LocalMs() - start < 1000 && caller.received.find("hello bob") == std::string::npos) bobs.Turn();
    EXPECT_NE(caller.received.find("hello bob"), std::string::npos);
    while (clock_.LocalMs() - start < 10000) bobs.Turn();
    EXPECT_LE(clock_.Sleeps() - before, 200);
    std::string text;
    const int inputBefore = clock_.Sleeps();
    EXPECT_FALSE(bobs.Input(text, 182));  // ten seconds of nothing typed
    EXPECT_LE(clock_.Sleeps() - inputBefore, 200);
    bobs.Close();
    ScopedChat useCarol(carol.session);
    carols.Close();
}

}  // namespace
}  // namespace tv::chat
