// The chat files of the sample home: CHANNELS.DAT with the sysop's channels (the main channel
// first, open to every profile, with the action set DEFAULT; a programmers' channel with a
// transcript, a word list and a join file; a sysops' channel with a user limit), the word list of
// the programmers' channel, the action set DEFAULT.ACT (sorted by word) in the language directory,
// and the chat's help and display files.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "chat/actions.h"
#include "chat/channels.h"
#include "common/config.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

namespace {

// The actions of DEFAULT.ACT: the word, the actor's, the target's, the others' and the no-target
// text. HIGHFIVE, HUG, POKE and THANK need a target (an empty no-target text).
const char* const kActions[][5] = {
    {"WAVE", "You wave to @TO@.", "@FROM@ waves to @TO@.", "@FROM@ waves to @TO@.", "@FROM@ waves to everyone."},
    {"HUG", "You hug @TO@.", "@FROM@ hugs @TO@.", "@FROM@ hugs @TO@ tightly and pats @THIM/HER@ on the back.", ""},
    {"BOW", "You bow before @TO@.", "@FROM@ bows before @TO@.", "@FROM@ bows before @TO@ and kisses @THIS/HER@ hand.",
     "@FROM@ bows gracefully."},
    {"POKE", "You poke @TO@ in the ribs.", "@FROM@ pokes @TO@ in the ribs and grins at @FHIS/HER@ own joke.",
     "@FROM@ pokes @TO@ in the ribs and @THIS/HER@ drink goes flying.", ""},
    {"SHRUG", "You shrug at @TO@.", "@FROM@ shrugs at @TO@.", "@FROM@ shrugs at @TO@.",
     "@FROM@ shrugs @FHIS/HER@ shoulders."},
    {"DANCE", "You sweep @TO@ across the dance floor.", "@FROM@ sweeps @TO@ across the dance floor.",
     "@FROM@ sweeps @TO@ across the floor and twirls @THIM/HER@ round.", "@FROM@ dances around the room."},
    {"GRIN", "You grin at @TO@.", "@FROM@ grins at @TO@.", "@FROM@ grins at @TO@.", "@FROM@ grins from ear to ear."},
    {"LAUGH", "You laugh with @TO@.", "@FROM@ laughs with @TO@.", "@FROM@ laughs with @TO@.",
     "@FROM@ falls down laughing."},
    {"NOD", "You nod to @TO@.", "@FROM@ nods to @TO@.", "@FROM@ nods to @TO@.", "@FROM@ nods solemnly."},
    {"SMILE", "You smile at @TO@.", "@FROM@ smiles at @TO@.", "@FROM@ smiles at @TO@.", "@FROM@ smiles happily."},
    {"THANK", "You thank @TO@.", "@FROM@ thanks @TO@.", "@FROM@ thanks @TO@ and shakes @THIS/HER@ hand.", ""},
    {"WINK", "You wink at @TO@.", "@FROM@ winks at @TO@.", "@FROM@ winks at @TO@ and makes @THIM/HER@ blush.",
     "@FROM@ winks suggestively."},
    {"YAWN", "You yawn at @TO@.", "@FROM@ yawns at @TO@.", "@FROM@ yawns at @TO@.",
     "@FROM@ yawns and reaches for @FHIS/HER@ coffee."},
    {"CHEER", "You cheer @TO@ on.", "@FROM@ cheers @TO@ on.", "@FROM@ cheers @TO@ on.", "@FROM@ cheers!"},
    {"HIGHFIVE", "You give @TO@ a high five.", "@FROM@ gives @TO@ a high five.",
     "@FROM@ gives @TO@ a high five; @THIS/HER@ hand stings.", ""},
};

// The action records in ascending byte order of their words, as the binary search needs them.
std::string ActionFile() {
    std::vector<chat::ActionRec> recs;
    for (const auto& a : kActions) {
        chat::ActionRec r;
        std::memset(&r, 0, sizeof r);
        r.Word = a[0];
        r.ActorText = a[1];
        r.TargetText = a[2];
        r.OthersText = a[3];
        r.NoTargetText = a[4];
        recs.push_back(r);
    }
    std::sort(recs.begin(), recs.end(),
              [](const chat::ActionRec& x, const chat::ActionRec& y) { return x.Word.view() < y.Word.view(); });
    std::string data;
    for (const auto& r : recs) data.append(reinterpret_cast<const char*>(&r), sizeof r);
    return data;
}

}  // namespace

int LayChatFiles(const Home& h, std::ostream& log) {
    BoardConfigRec cfg{};
    if (int e = ReadHomeConfig(h, cfg)) return e;
    const std::string dir = cfg.ChatPath.str();
    // The profiles of SECLEVEL.DAT are NEW, NORMAL and SYSOP: profile bits 1, 2 and 3.
    const struct {
        const char* name;
        const char* file;
        const char* topic;
        const char* moderator;
        const char* actions;
        const char* join;
        uint8_t log, profanity;
        uint16_t limit;
        uint8_t bits;
    } channels[] = {
        {"Main Channel", "MAIN", "Anything goes", "Sam Sysop", chat::kDefaultActionSet, "", 0, 0, 0, 0x0E},
        {"Programmers", "PROG", "Code and compilers", "Alice Martin", "", "PROGJOIN", 1, 1, 0, 0x0C},
        {"Sysops", "SYSOPS", "Running a board", "Sam Sysop", "", "", 0, 0, 4, 0x08},
    };
    std::string data;
    for (const auto& c : channels) {
        chat::ChannelRec r;
        std::memset(&r, 0, sizeof r);
        r.FileName = c.file;
        r.Name = c.name;
        r.Moderator = c.moderator;
        r.Topic = c.topic;
        r.ActionSet = c.actions;
        r.JoinFile = c.join;
        r.ChannelType = chat::kAreaPublic;
        r.UserLimit = c.limit;
        r.LogFlag = c.log;
        r.ProfanityFlag = c.profanity;
        r.SecuritySet[0] = c.bits;
        data.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    const std::pair<std::string, std::string> files[] = {
        {dir + "CHANNELS.DAT", data},
        {dir + "PROG.BAD", "darn\r\nheck\r\n"},
        {cfg.LanguagePath.str() + "DEFAULT.ACT", ActionFile()},
        {h.Dos("DISPLAY\\PROGJOIN.BBS"), "@0E@Welcome to the programmers' channel.@07@\r\n"},
        {h.Dos("HELP\\CHAT.BBS"), "@0F@Chat commands@07@: /JOIN /LIST /USERS /CHANNEL /TALK /RESPOND /ACTION\r\n"
                                   "/HILITE /IGNORE /PAGE /TOPIC /WHOAMI /NAME /EXIT; \"/name text\" is private.\r\n"},
        {h.Dos("HELP\\CHATMOD.BBS"), "@0F@Chat commands for the channel's owner@07@: as for everybody, and\r\n"
                                      "/INVITE /UNINVITE /MODERATE /NEXT /WHONEXT /SKIPNEXT /GUEST.\r\n"},
        {h.Dos("HELP\\CHATSYS.BBS"), "@0F@Chat commands for the sysop@07@: all of them, and\r\n"
                                      "/LOGOFF /LOCKOUT /REMOVE /ENDCHAT /SYSJOIN name.\r\n"},
        {h.Dos("HELP\\CHATHLP.BBS"), "Type a line and Enter to talk; start it with / for a command.\r\n"},
        {h.Dos("HELP\\CHATHLPM.BBS"), "As the owner or moderator you may invite callers and moderate.\r\n"},
        {h.Dos("HELP\\CHATHLPS.BBS"), "As the sysop you may move, end and lock out other callers.\r\n"},
        {h.Dos("HELP\\ACTION.BBS"), "A line that begins with an action word becomes an action:\r\n"
                                     "WAVE, WAVE ALL, or WAVE and a name. /ACTION LIST shows the words.\r\n"},
    };
    for (const auto& f : files) {
        if (uint16_t e = dos::WriteWholeFile(f.first, f.second)) return e;
        log << "  " << f.first << "\n";
    }
    return 0;
}

}  // namespace tv::mkhome
