#include "chat/personal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chat/chatfile.h"
#include "chat/chatloop.h"
#include "chat/chattext.h"
#include "chat/delivery.h"
#include "chat/test_support.h"

namespace tv::chat {
namespace {

using testing::ChatNode;
using testing::ChatTest;
using testing::InNode;

class PersonalChatTest : public ChatTest {
protected:
    void SetUp() override { MakeChannels(); }

    // The next event addressed to n in its chat file.
    static bool NextFor(ChatNode& n, ChatRec& ev) {
        InNode in(n);
        while (n.session.chatFile->GetRec(ev))
            if (ev.To == n.session.ownNode) return true;
        return false;
    }
    // Turns of n's personal chat until done() says so (at most a few seconds of fake time).
    static void TurnUntil(ChatNode& n, PersonalChatRun& run, const std::function<bool()>& done) {
        InNode in(n);
        for (int i = 0; i < 20000 && !done(); ++i) run.Turn();
        EXPECT_TRUE(done());
    }
    static bool Shows(ChatNode& n, const std::string& text) { return n.door.screen.find(text) != std::string::npos; }
    static NameRec Name(uint16_t node) {
        NameRec r;
        EXPECT_TRUE(GetName(node, r));
        return r;
    }
};

TEST_F(PersonalChatTest, RequestAnswerLinesBothWaysAndTheEndMarker) {
    ChatNode ann(1, "Ann Lee"), bob(2, "Bob Stone");
    Enter(ann);
    Enter(bob, 0, 252);  // in another channel: the request goes through his channel's file

    {
        InNode in(ann);
        DoTalk("  bob ");
        EXPECT_EQ(ann.door.prompts.back().number, 32910);
        EXPECT_EQ(ann.door.prompts.back().sub1, "Bob Stone");
    }
    ChatRec ev;
    ASSERT_TRUE(NextFor(bob, ev));
    EXPECT_EQ(ev.Action, kEvRequestChat);
    EXPECT_EQ(ev.FromNode, 1);
    EXPECT_EQ(ev.FromName.str(), "BOB");  // the name as typed, upper-cased
    {
        InNode in(bob);
        ReceiveChatRequest(ev);
        EXPECT_EQ(bob.session.requests[1], NameCrc("Ann Lee"));
        EXPECT_EQ(bob.door.prompts.back().number, 32889);
        EXPECT_EQ(bob.door.prompts.back().sub1, "Ann Lee");
    }

    // Bob answers; Ann's node learns it from her channel and both meet on PVT2.
    PersonalChatRun anns;
    bob.door.prompts.clear();
    // RESPOND as the caller sees it: the list, the question, the answer. While Bob's personal
    // chat waits for keys, Ann's node finds the answer, joins him and says hello; Bob ends it.
    bob.door.input = {"1"};
    int step = 0;
    bob.door.onIdle = [&] {
        if (step == 0 && NextFor(ann, ev)) {
            InNode in(ann);
            EXPECT_EQ(ev.Action, kEvRequestAnswered);
            EXPECT_EQ(ev.FromNode, 2);
            EXPECT_EQ(ev.FromName.str(), "Bob Stone");
            ASSERT_TRUE(anns.Open("PVT2"));
            ann.door.Type("Hello Bob\r");
            TurnUntil(ann, anns, [&] { return ann.door.keys.empty(); });
            step = 1;
        } else if (step == 1 && Shows(bob, "@0B@Hello Bob\n\r")) {
            bob.door.Type("/end\r");
            step = 2;
        }
    };
    {
        InNode in(bob);
        DoRespond();
    }
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(Shows(bob, "@0B@\n\rAnn Lee has entered personal chat\n\r\n\r"));
    EXPECT_EQ(bob.session.requests[1], 0u);  // used up
    const std::vector<uint16_t> bobPrompts = bob.door.PromptNumbers();
    ASSERT_GE(bobPrompts.size(), 5u);
    EXPECT_EQ(std::vector<uint16_t>(bobPrompts.begin(), bobPrompts.begin() + 5),
              (std::vector<uint16_t>{32909, 32908, 32876, 32877, 32878}));
    EXPECT_EQ(bob.door.prompts[0].sub1, "1");

    // The end marker ends Ann's side too; she never saw the "/end" Bob typed.
    TurnUntil(ann, anns, [&] { return anns.Ended(); });
    EXPECT_FALSE(Shows(ann, "/end"));
    {
        InNode in(ann);
        anns.Close();
    }
    EXPECT_FALSE(home_.Exists(ChatFile("PVT2.DAT")));
    EXPECT_FALSE(bob.session.done);
}

TEST_F(PersonalChatTest, BothSidesTypeInTurnAndEitherEndsIt) {
    ChatNode ann(1, "Ann"), bob(2, "Bob");
    Enter(ann);
    Enter(bob);
    PersonalChatRun anns, bobs;
    {
        InNode in(bob);
        ASSERT_TRUE(bobs.Open("PVT2"));
        EXPECT_TRUE(InPersonalChat(Name(2)));
    }
    {
        InNode in(ann);
        ASSERT_TRUE(anns.Open("PVT2"));
    }
    // Bob was there first: he sees Ann arrive.
    TurnUntil(bob, bobs, [&] { return Shows(bob, "Ann has entered personal chat"); });

    ann.door.Type("hi bob\r");
    TurnUntil(ann, anns, [&] { return ann.door.keys.empty(); });
    TurnUntil(bob, bobs, [&] { return Shows(bob, "@0B@hi bob\n\r"); });
    bob.door.Type("hi ann\r");
    TurnUntil(bob, bobs, [&] { return bob.door.keys.empty(); });
    TurnUntil(ann, anns, [&] { return Shows(ann, "@0B@hi ann\n\r"); });

    // A paste longer than a record arrives whole, in several records.
    const std::string paste = std::string(300, 'p') + "\r";
    ann.door.Type(paste);
    TurnUntil(ann, anns, [&] { return ann.door.keys.empty(); });
    TurnUntil(bob, bobs, [&] {
        return Shows(bob, "@0B@" + std::string(255, 'p') + "@0B@" + std::string(45, 'p') + "\n\r");
    });

    // Ctrl+X: what was typed before it goes out, then the end marker.
    ann.door.Type("bye\x18");
    TurnUntil(ann, anns, [&] { return anns.Ended(); });
    TurnUntil(bob, bobs, [&] { return bobs.Ended(); });
    EXPECT_TRUE(Shows(bob, "@0B@bye"));
    for (auto* n : {&ann, &bob}) {
        InNode in(*n);
        (n == &ann ? anns : bobs).Close();
        const NameRec r = Name(n->session.ownNode);
        EXPECT_EQ(r.AreaNumber, kMainChannel);
        EXPECT_EQ(r.AreaName.str(), "Main Channel");
        EXPECT_EQ(n->door.prompts.back().number, 32878);
    }
    EXPECT_FALSE(home_.Exists(ChatFile("PVT2.DAT")));
}

// A caller who hangs up (or whose time runs out) in a personal chat ends it for his partner too,
// who was left typing to nobody until he ended it himself.
TEST_F(PersonalChatTest, ACallerWhoHangsUpEndsThePersonalChatForHisPartner) {
    ChatNode ann(1, "Ann"), bob(2, "Bob");
    Enter(ann);
    Enter(bob);
    PersonalChatRun bobs;
    {
        InNode in(bob);
        ASSERT_TRUE(bobs.Open("PVT2"));
    }
    {
        InNode in(ann);
        ann.door.Type("hi bob\r");
        ann.door.onIdle = [&] {
            if (ann.door.keys.empty()) ann.door.online = false;  // then her line drops
        };
        EXPECT_TRUE(PersonalChat("PVT2"));
    }
    TurnUntil(bob, bobs, [&] { return bobs.Ended(); });
    EXPECT_TRUE(Shows(bob, "@0B@hi bob\n\r"));
    InNode in(bob);
    bobs.Close();
    EXPECT_EQ(Name(2).AreaNumber, kMainChannel);
}

// A node entering chat meanwhile recounts the channels from the name records, where the two in
// personal chat are in no channel; back from it, they are counted in their channel again.
TEST_F(PersonalChatTest, TheChannelCountsThoseBackFromPersonalChat) {
    ChatNode ann(1, "Ann"), bob(2, "Bob"), carol(3, "Carol");
    Enter(ann);
    Enter(bob);
    Enter(carol);
    auto mainCount = [] {
        ChannelRec main;
        EXPECT_TRUE(ReadChannelRec(kMainChannel, main));
        return main.UserCount;
    };
    ASSERT_EQ(mainCount(), 3);
    PersonalChatRun anns, bobs;
    {
        InNode in(bob);
        ASSERT_TRUE(bobs.Open("PVT2"));
    }
    {
        InNode in(ann);
        ASSERT_TRUE(anns.Open("PVT2"));
    }
    {
        InNode in(carol);
        ASSERT_TRUE(ReadNodeInfoMaster(false));
        RecountChatUsers();
    }
    EXPECT_EQ(mainCount(), 1);
    ann.door.Type("\x18");
    TurnUntil(ann, anns, [&] { return anns.Ended(); });
    TurnUntil(bob, bobs, [&] { return bobs.Ended(); });
    {
        InNode in(ann);
        anns.Close();
    }
    EXPECT_EQ(mainCount(), 2);
    {
        InNode in(bob);
        bobs.Close();
    }
    EXPECT_EQ(mainCount(), 3);
}

TEST_F(PersonalChatTest, TheInputIntervalCollectsEchoesAndEndsOnEnd) {
    ChatNode ann(1, "Ann");
    Enter(ann);
    InNode in(ann);
    const struct {
        const char* keys;
        const char* text;  // sent; ^X ends
        const char* echo;
    } cases[] = {
        {"abc", "abc", "abc"},
        {"ab\bc", "ab\b \bc", "ab\b \bc"},
        {"ab\x7f" "c", "ab\b \bc", "ab\b \bc"},  // DEL: what most terminals send for backspace
        {"hi\r", "hi\n\r", "hi\n\r"},
        {"a\x01\x02\x0b\x0e\x17\x19\x1a" "b", "ab", "ab"},  // ignored keys
        {"/end\r", "\x18", "/end\n\r"},
        {"  /END now\r", "\x18", "  /END now\n\r"},
        {"bye\r/End\r", "bye\n\r\x18", "bye\n\r/End\n\r"},
        {"x\x18y", "x\x18y", "xy"},   // Ctrl+X is not written
        {"/ENDX\r", "\x18", "/ENDX\n\r"},  // the line begins with /END
        {"/EN\r", "/EN\n\r", "/EN\n\r"},
        {"/ENF\bD\r", "\x18", "/ENF\b \bD\n\r"},  // a typing error rubbed out
    };
    for (const auto& c : cases) {
        PersonalChatRun run;  // each with a word buffer of its own
        ASSERT_TRUE(run.Open("PVT1"));
        ann.door.screen.clear();
        ann.door.Type(c.keys);
        std::string text;
        EXPECT_TRUE(run.Input(text, 9));
        EXPECT_EQ(text, c.text) << c.keys;
        EXPECT_EQ(ann.door.screen, std::string("@0A@") + c.echo) << c.keys;
        EXPECT_TRUE(ann.door.keys.empty());
        EXPECT_FALSE(run.Input(text, 2));  // nothing typed
        run.Close();
    }
    // The line "/END" may be typed across two intervals.
    PersonalChatRun run;
    ASSERT_TRUE(run.Open("PVT1"));
    std::string text;
    ann.door.Type("/E");
    EXPECT_TRUE(run.Input(text, 9));
    ann.door.Type("ND\r");
    EXPECT_TRUE(run.Input(text, 9));
    EXPECT_EQ(text, "\x18");
    run.Close();
}

TEST_F(PersonalChatTest, TextFromThePartnerShowsOnlyItsColourCodes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"@1F@hi@07@", "@1F@hi@07@"},
        {"@USER@ @CLS@@LOGOFF@x", " x"},
        {"@NODE3@@NODE@@NODE3X@", "@NODE3X@"},
        {"\x1b[2J\x07\x0c\ttab", "[2Jtab"},
        {"a\b \bb\n\r", "a\b \bb\n\r"},
        {"\x12" "3abcLabel\x12", "3abcLabel"},  // a hot-spot field loses its markers
        {"@US@USER@ER@", ""},                 // no code is left that the pieces make up
        {"@1F@USER@", "@1F@USER@"},
        {"@1f@USER@", "@1f"},                 // lower-case digits make no colour code: the
        {"@0e@CLS@x@9c@ENTER@", "@0ex@9c"},   // codes behind them would act
        {"me@home.org", "me@home.org"},
        {"\x7f\xb0\xdb", "\xb0\xdb"},
    };
    for (const auto& c : cases) EXPECT_EQ(PersonalChatText(c.in), c.out) << c.in;
}

TEST_F(PersonalChatTest, RefusalsAndStaleRequests) {
    ChatNode ann(1, "Ann"), bob(2, "Bob"), bert(3, "Bert");
    Enter(ann);
    Enter(bob);
    Enter(bert);
    InNode in(ann);
    const struct {
        const char* name;
        uint16_t prompt;
    } cases[] = {{"zed", 32823}, {"b", 32824}, {"ann", 32873}, {"", 0}};
    for (const auto& c : cases) {
        ann.door.prompts.clear();
        DoTalk(c.name);
        EXPECT_EQ(ann.door.PromptNumbers(), c.prompt ? std::vector<uint16_t>{c.prompt} : std::vector<uint16_t>{})
            << c.name;
    }
    // Somebody in personal chat cannot be asked.
    NameRec r = Name(2);
    r.AreaName = kPersonalChat;
    r.AreaNumber = 0;
    ASSERT_TRUE(PutName(2, r));
    ann.door.prompts.clear();
    DoTalk("bob");
    EXPECT_EQ(ann.door.PromptNumbers(), std::vector<uint16_t>{32874});

    // Requests from Bob and Bert; Bert's caller leaves and a new one takes the node under
    // another name: his request is dropped from the list.
    ann.session.requests[2] = NameCrc("Bob");
    ann.session.requests[3] = NameCrc("Bert");
    PutInChat(3, "Zed", 500);
    ann.door.prompts.clear();
    ann.door.input = {""};  // no number: nothing more
    DoRespond();
    EXPECT_EQ(ann.door.PromptNumbers(), (std::vector<uint16_t>{32909, 32908}));
    EXPECT_EQ(ann.door.subs[2], PadRight("Bob", 25));
    EXPECT_EQ(ann.session.requests[3], 0u);
    EXPECT_NE(ann.session.requests[2], 0u);
    // Bob is in personal chat with somebody else by now: no answer goes out.
    ann.door.prompts.clear();
    ann.door.input = {"1"};
    DoRespond();
    EXPECT_EQ(ann.door.PromptNumbers(), (std::vector<uint16_t>{32909, 32908, 32874}));
    // On a line of its own, not behind the number typed.
    EXPECT_NE(ann.door.screen.find("<32908>\n<32874>"), std::string::npos) << ann.door.screen;
    EXPECT_FALSE(home_.Exists(ChatFile("PVT1.DAT")));
    // Without requests RESPOND asks nothing.
    ann.door.prompts.clear();
    DoRespond();
    EXPECT_TRUE(ann.door.prompts.empty());
}

}  // namespace
}  // namespace tv::chat
