#include "chat/actions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chat/chattext.h"
#include "chat/events.h"
#include "chat/test_support.h"
#include "common/config.h"
#include "door/displaycodes.h"
#include "door/session.h"

namespace tv::chat {
namespace {

using testing::ChatNode;
using testing::ChatTest;
using testing::InNode;

TEST(ExpandActionText, FillsNamesAndPronounsByGender) {
    // Gender 1 male, 2 female, anything else not given.
    const struct {
        const char* templ;
        uint8_t target, sender;
        const char* expected;
    } cases[] = {
        {"@THE/SHE@ @THIS/HER@ @THIM/HER@", 1, 0, "he his him"},
        {"@THE/SHE@ @THIS/HER@ @THIM/HER@", 2, 0, "she her her"},
        {"@THE/SHE@ @THIS/HER@ @THIM/HER@", 0, 1, "they their them"},
        {"@THE/SHE@ @THIS/HER@ @THIM/HER@", 7, 2, "they their them"},
        {"@FHE/SHE@ @FHIS/HER@ @FHIM/HER@", 0, 1, "he his him"},
        {"@FHE/SHE@ @FHIS/HER@ @FHIM/HER@", 1, 2, "she her her"},
        {"@FHE/SHE@ @FHIS/HER@ @FHIM/HER@", 2, 0, "they their them"},
        {"@FHE/SHE@ @FHIS/HER@ @FHIM/HER@", 2, 3, "they their them"},
        {"@FROM@ hugs @TO@ and @THE/SHE@ hugs @FHIM/HER@ back.", 2, 1, "Bob hugs Ann and she hugs him back."},
        {"No macros here, only @ signs @ and @TO", 1, 1, "No macros here, only @ signs @ and @TO"},
        {"@FROM@, @FROM@ and @FROM@", 0, 0, "Bob, Bob and Bob"},
        {"@to@ @From@", 1, 1, "@to@ @From@"},  // macros are upper case
        {"", 1, 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandActionText(c.templ, "Ann", "Bob", c.target, c.sender, kToModeName), c.expected) << c.templ;
}

TEST(ExpandActionText, NamesTheTargetByItsMode) {
    const char* t = "@FROM@ waves to @TO@.";
    EXPECT_EQ(ExpandActionText(t, "Ann", "Bob", 2, 1, kToModeName), "Bob waves to Ann.");
    EXPECT_EQ(ExpandActionText(t, "Ann", "Bob", 2, 1, kToModeEverybody), "Bob waves to everybody.");
    EXPECT_EQ(ExpandActionText(t, "Ann", "Bob", 2, 1, kToModeYou), "Bob waves to you.");
}

TEST(ExpandActionText, NeverExpandsWhatANameBringsAndStopsAt255) {
    // Names are the callers' own choice: a macro in one is shown as it stands (before, a chat name
    // "@FROM@" made every node that showed the action loop for ever).
    EXPECT_EQ(ExpandActionText("@FROM@ pokes @TO@.", "@FHE/SHE@", "@FROM@", 1, 1, kToModeName),
              "@FROM@ pokes @FHE/SHE@.");
    EXPECT_EQ(ExpandActionText("@TO@@TO@", "x@TO@", "y", 1, 1, kToModeName), "x@TO@x@TO@");
    // A pronoun whose macro is built across a name stays as it was typed.
    EXPECT_EQ(ExpandActionText("@TH@TO@/SHE@", "E", "B", 1, 1, kToModeName), "@THE/SHE@");

    // 13 names of 25 characters are 325: the text is cut at 255.
    const std::string name(25, 'n');
    std::string templ;
    for (int i = 0; i < 13; ++i) templ += "@FROM@";
    const std::string out = ExpandActionText(templ, "", name, 0, 0, kToModeName);
    EXPECT_EQ(out, std::string(255, 'n'));
}

class ActionTest : public ChatTest {
protected:
    void SetUp() override { MakeChannels(); }
    std::string ActPath(const char* name) { return "BBS/LANG/" + std::string(name); }

    // The action events that node can read now, from others.
    std::vector<ChatRec> Events(ChatNode& n) {
        InNode in(n);
        std::vector<ChatRec> v;
        ChatRec ev;
        while (n.session.chatFile->GetRec(ev)) {
            if (ev.Action == kEvAction) v.push_back(ev);
        }
        return v;
    }
};

TEST_F(ActionTest, TheSampleSetIsSortedAndEveryWordIsFound) {
    ChatNode ann(1, "Ann");
    InNode in(ann);
    ASSERT_TRUE(LoadActionSet(kDefaultActionSet));
    const auto& words = ann.session.actions.words;
    ASSERT_GE(words.size(), 10u);
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(words[i - 1].word, words[i].word);
        }
        uint16_t recNo = 0;
        EXPECT_EQ(FindActionWord(words[i].word, recNo), 2) << words[i].word;
        EXPECT_EQ(recNo, i + 1);
        ActionRec rec;
        ASSERT_TRUE(ReadActionRec(kDefaultActionSet, recNo, rec));
        EXPECT_EQ(rec.Word.str(), words[i].word);
    }
    for (const char* absent : {"", "A", "ZZZ", "HUGS", "hug", "WAV"}) {
        uint16_t recNo = 0;
        EXPECT_EQ(FindActionWord(absent, recNo), 0) << absent;
    }
    ActionRec rec;
    EXPECT_FALSE(ReadActionRec(kDefaultActionSet, uint32_t(words.size() + 1), rec));

    // A channel without a set, or a set without a file, has no words.
    EXPECT_FALSE(LoadActionSet(""));
    EXPECT_TRUE(words.empty());
    EXPECT_FALSE(LoadActionSet("NOSUCH"));
    uint16_t recNo = 0;
    EXPECT_EQ(FindActionWord("WAVE", recNo), 0);
}

TEST_F(ActionTest, AnUnsortedFileHidesSomeWordsAndLoadingStopsAt200) {
    auto file = [](const std::vector<std::string>& words) {
        std::string data;
        for (const auto& w : words) {
            ActionRec r;
            std::memset(&r, 0, sizeof r);
            r.Word = w;
            data.append(reinterpret_cast<const char*>(&r), sizeof r);
        }
        return data;
    };
    home_.WriteFile(ActPath("MIXED.ACT"), file({"SMILE", "BOW", "WAVE", "HUG", "NOD"}));
    ChatNode ann(1, "Ann");
    InNode in(ann);
    ASSERT_TRUE(LoadActionSet("MIXED"));
    uint16_t recNo = 0;
    EXPECT_EQ(FindActionWord("WAVE", recNo), 2);  // the middle one
    EXPECT_EQ(FindActionWord("SMILE", recNo), 0);
    EXPECT_EQ(FindActionWord("BOW", recNo), 2);
    EXPECT_EQ(FindActionWord("NOD", recNo), 0);

    std::vector<std::string> many;
    for (int i = 0; i < 230; ++i) many.push_back("W" + std::to_string(1000 + i));
    home_.WriteFile(ActPath("MANY.ACT"), file(many) + std::string(100, 'x'));  // and a piece of one
    ASSERT_TRUE(LoadActionSet("MANY"));
    EXPECT_EQ(ann.session.actions.words.size(), kMaxActionWords);
    EXPECT_EQ(FindActionWord("W1199", recNo), 2);
    EXPECT_EQ(recNo, 200);
    EXPECT_EQ(FindActionWord("W1200", recNo), 0);
}

TEST_F(ActionTest, TheCallersLanguageHasItsOwnFilesFirst) {
    LangDescRec spanish{};
    spanish.Name = "SPANISH";
    door::DoorSession es;
    es.language = spanish;
    door::ScopedSession use(es);
    home_.WriteFile(ActPath("SPANISH/OWN.ACT"), "x");
    const std::string base = board().Config.LanguagePath.str();
    EXPECT_EQ(FindLanguageFile("OWN.ACT"), base + "SPANISH\\OWN.ACT");
    EXPECT_EQ(FindLanguageFile("DEFAULT.ACT"), base + "DEFAULT.ACT");
    EXPECT_EQ(FindLanguageFile("NOSUCH.ACT"), "");
    es.language = LangDescRec{};
    EXPECT_EQ(FindLanguageFile("NOSUCH.ACT"), base + "NOSUCH.ACT");
}

TEST_F(ActionTest, EachUserSeesTheSentenceForHisPointOfView) {
    ChatNode ann(1, "Ann Lee"), bob(2, "Bob Stone"), carl(3, "Carl");
    Enter(ann, 2);
    Enter(bob, 1);
    Enter(carl, 0);

    // What ann sends, what she sees, and what bob (2) and carl (3) see of it.
    const struct {
        const char* line;
        uint8_t result;
        const char* echo;
        const char* bobSees;   // nullptr: no event
        const char* carlSees;
    } cases[] = {
        {"hug bob", kActionSent, "You hug Bob Stone.", "Ann Lee hugs you.", "Ann Lee hugs Bob Stone tightly and pats him on the back."},
        {"POKE carl", kActionSent, "You poke Carl in the ribs.", "Ann Lee pokes Carl in the ribs and their drink goes flying.",
         "Ann Lee pokes you in the ribs and grins at her own joke."},
        {"wave all", kActionSent, "You wave to everybody.", "Ann Lee waves to everybody.", "Ann Lee waves to everybody."},
        {"Bow", kActionSent, "Ann Lee bows gracefully.", "Ann Lee bows gracefully.", "Ann Lee bows gracefully."},
        {"shrug   ", kActionSent, "Ann Lee shrugs her shoulders.", "Ann Lee shrugs her shoulders.",
         "Ann Lee shrugs her shoulders."},
        // HUG has no text without a target: the line is talk.
        {"hug", kActionNone, "", nullptr, nullptr},
        {"hello bob", kActionNone, "", nullptr, nullptr},
        {"wavewavewave bob", kActionNone, "", nullptr, nullptr},  // longer than any word
        {"hug zed", kActionRefused, "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        std::string echo;
        {
            InNode in(ann);
            ann.door.prompts.clear();
            EXPECT_EQ(DoActionLine(c.line, echo), c.result) << c.line;
        }
        EXPECT_EQ(echo, c.echo) << c.line;
        const std::vector<ChatRec> atBob = Events(bob), atCarl = Events(carl);
        ASSERT_EQ(atBob.size(), c.bobSees ? 1u : 0u) << c.line;
        ASSERT_EQ(atCarl.size(), c.carlSees ? 1u : 0u) << c.line;
        if (!c.bobSees) continue;
        std::string body;
        {
            InNode in(bob);
            ASSERT_TRUE(ActionEventText(atBob[0], 2, body));
        }
        EXPECT_EQ(body, c.bobSees) << c.line;
        {
            InNode in(carl);
            ASSERT_TRUE(ActionEventText(atCarl[0], 3, body));
        }
        EXPECT_EQ(body, c.carlSees) << c.line;
        // The sender does not see his own event: his echo stands for it.
        InNode in(ann);
        EXPECT_FALSE(ActionEventText(atBob[0], 1, body));
    }
    ASSERT_EQ(ann.door.prompts.size(), 1u);
    EXPECT_EQ(ann.door.prompts[0].number, 32823);
    EXPECT_EQ(ann.door.prompts[0].sub1, "ZED");
}

TEST_F(ActionTest, TheEventCarriesTheRecordTheTargetAndBothGenders) {
    ChatNode ann(1, "Ann"), bob(2, "Bob"), bert(4, "Bert");
    Enter(ann, 2);
    Enter(bob, 1);
    Enter(bert, 1);
    std::string echo;
    {
        InNode in(ann);
        EXPECT_EQ(DoActionLine("wink b", echo), kActionRefused);  // Bob or Bert
        EXPECT_EQ(ann.door.prompts.back().number, 32824);
        EXPECT_EQ(DoActionLine("wink bo", echo), kActionSent);
    }
    std::vector<ChatRec> ev = Events(bert);
    ASSERT_EQ(ev.size(), 1u);
    uint16_t recNo = 0;
    {
        InNode in(ann);
        ASSERT_EQ(FindActionWord("WINK", recNo), 2);
    }
    EXPECT_EQ(ev[0].Arg, recNo);
    EXPECT_EQ(ev[0].To, 2);
    EXPECT_EQ(ev[0].FromNode, 1);
    EXPECT_EQ(ev[0].FromName.str(), "Ann");
    EXPECT_EQ(ev[0].Text.str(), "Bob");
    EXPECT_EQ(ev[0].TargetGender, 1);
    EXPECT_EQ(ev[0].SenderGender, 2);
    std::string body;
    InNode in(bert);
    ASSERT_TRUE(ActionEventText(ev[0], 4, body));
    EXPECT_EQ(body, "Ann winks at Bob and makes him blush.");
    // A record number the set does not have shows nothing; event 15 reads DEFAULT whatever the
    // channel's set.
    ChatRec bad = ev[0];
    bad.Arg = 999;
    EXPECT_FALSE(ActionEventText(bad, 4, body));
    ChatRec fromDefault = ev[0];
    fromDefault.Action = kEvDefaultAction;
    bert.session.channel.ActionSet = "";
    EXPECT_TRUE(ActionEventText(fromDefault, 4, body));
    EXPECT_EQ(body, "Ann winks at Bob and makes him blush.");
}

TEST_F(ActionTest, TheNamesInAnActionBringNoCodesAndNoControlBytes) {
    // An action goes out with the template's codes acting. The names come from the names file and
    // the events, which any program can write: a chat name with a code or an escape in it cleared
    // the others' screens, rang their bells, or showed each of them his own phone number, where
    // every other line shows names without codes.
    ChatNode ann(1, "@CLS@Ann\x1b[2J"), bob(2, "Bob@BELL@@PHONE@"), carl(3, "Carl");
    Enter(ann, 2);
    Enter(bob, 1);
    Enter(carl, 0);
    std::string echo;
    {
        InNode in(ann);
        ASSERT_EQ(DoActionLine("hug bob", echo), kActionSent);
    }
    EXPECT_EQ(echo, "You hug Bob.");
    const std::vector<ChatRec> atBob = Events(bob), atCarl = Events(carl);
    ASSERT_EQ(atBob.size(), 1u);
    ASSERT_EQ(atCarl.size(), 1u);
    std::string body;
    {
        InNode in(bob);
        ASSERT_TRUE(ActionEventText(atBob[0], 2, body));
    }
    EXPECT_EQ(body, "Ann[2J hugs you.");
    {
        InNode in(carl);
        ASSERT_TRUE(ActionEventText(atCarl[0], 3, body));
    }
    EXPECT_EQ(body, "Ann[2J hugs Bob tightly and pats him on the back.");
    // The sysop's own template keeps its codes.
    EXPECT_EQ(ExpandActionText("@0E@@FROM@@07@ waves.", "", ShownName("@CLS@Ann"), 0, 0, kToModeName),
              "@0E@Ann@07@ waves.");
}

TEST(ActionText, ANameMakesNoCodeWithTheTemplateBesideIt) {
    // A chat name holds no code of its own, but one that ends (or begins) like a code ran into the
    // template's next code: "Ann@CLS" before "@07@" read as "@CLS@", which cleared the screen of
    // everybody who saw the action ("Bob^L07@ waves to everyone."). A blank keeps the two apart;
    // the template's own codes and names that make no code stay as they are.
    const struct {
        const char* templ;
        const char* from;
        const char* to;
        const char* shown;
    } cases[] = {
        {"@0E@@FROM@@07@ waves.", "Ann@CLS", "", "@0E@Ann@CLS @07@ waves."},
        {"@FROM@ waves to @0E@@TO@@07@.", "Ann", "Bob@PAUSE", "Ann waves to @0E@Bob@PAUSE @07@."},
        {"@FROM@@TO@@0F@", "Ann@", "BELL@Bob@PHONE", "Ann@ BELL@Bob@PHONE @0F@"},  // both edges of a name
        {"@FROM@@1F@ bows.", "Ann@0", "", "Ann@0@1F@ bows."},                   // "@0@1F@" holds no code
        {"Hi @@TO@!", "", "NODE12@x", "Hi @ NODE12@x!"},
        {"@0E@@FROM@@07@ waves.", "Bob@Home", "", "@0E@Bob@Home@07@ waves."},
        {"@0E@@FROM@@07@ waves.", "Ann", "", "@0E@Ann@07@ waves."},
    };
    for (const auto& c : cases) {
        const std::string shown = ExpandActionText(c.templ, c.to, c.from, 0, 0, kToModeName);
        EXPECT_EQ(shown, c.shown) << c.templ << " " << c.from << " " << c.to;
        // What the caller sees without the codes: the names, whole.
        const std::string text = door::StripDisplayCodes(shown);
        EXPECT_NE(text.find(c.from), std::string::npos) << shown;
        EXPECT_NE(text.find(c.to), std::string::npos) << shown;
    }
}

TEST_F(ActionTest, WithoutASetEveryLineIsTalk) {
    ChatNode ann(1, "Ann");
    Enter(ann, 2);
    InNode in(ann);
    ASSERT_TRUE(ChangeArea(ann.session.chatFile, 252, true, true));  // Programmers: no set
    EXPECT_TRUE(ann.session.actions.words.empty());
    std::string echo;
    EXPECT_EQ(DoActionLine("wave", echo), kActionNone);
    ASSERT_TRUE(ChangeArea(ann.session.chatFile, kMainChannel, true, true));
    EXPECT_EQ(DoActionLine("wave", echo), kActionSent);
    EXPECT_EQ(echo, "Ann waves to everyone.");
}

TEST_F(ActionTest, TheActionCommandTakesAbbreviatedOptions) {
    ChatNode ann(1, "Ann");
    Enter(ann, 2);
    InNode in(ann);
    ann.session.conference.HelpPath = home_.home().homeDos + "HELP\\";
    const struct {
        const char* argument;
        std::vector<uint16_t> prompts;
        bool on;
    } cases[] = {
        {"o", {32859}, true},  // ON before OFF
        {"OFF", {32860}, false}, {"of", {32861}, false}, {"on", {32858}, true},
        {"x", {32863}, true},    {"onward", {32863}, true},
        {"", {32862}, true},     {"l", {32862}, true},    {"h", {}, true}, {"?", {}, true},
    };
    for (const auto& c : cases) {
        ann.door.prompts.clear();
        ann.door.lines.clear();
        DoAction(c.argument);
        EXPECT_EQ(ann.door.PromptNumbers(), c.prompts) << c.argument;
        EXPECT_EQ(ann.session.actions.on, c.on) << c.argument;
        if (!c.prompts.empty() && c.prompts[0] == 32862) {
            // Six words to a line, each padded to 12.
            ASSERT_EQ(ann.door.lines.size(), (ann.session.actions.words.size() + 5) / 6);
            EXPECT_EQ(ann.door.lines[0].size(), 72u);
            EXPECT_EQ(ann.door.lines[0].substr(0, 12), PadRight(ann.session.actions.words[0].word, 12));
        }
    }
    EXPECT_EQ(ann.door.displayed, (std::vector<std::string>{home_.home().homeDos + "HELP\\ACTION.BBS",
                                                              home_.home().homeDos + "HELP\\ACTION.BBS"}));
    // Without words the command does nothing.
    ASSERT_TRUE(ChangeArea(ann.session.chatFile, 252, true, true));
    ann.door.prompts.clear();
    DoAction("off");
    EXPECT_TRUE(ann.door.prompts.empty());
    EXPECT_TRUE(ann.session.actions.on);
}

}  // namespace
}  // namespace tv::chat
