/*
 * Turns a typed command word into a code and carries the command out. LookupChatCommand finds the
 * code and RunChatCommand hands it, with the rest of the line, to a handler. The handlers share
 * the node's ChatSession, reached through chat(), and answer through its door, setting the
 * numbered values before the prompt that shows them. Other nodes learn of a change by an event:
 * chatFile takes those for the whole current area, DeliverToArea those for one node, wherever it
 * is. ReceiveSysopCommand is the far end of DoSysopCommand and acts on the session of the node
 * that was addressed.
 */
#include "chat/commands.h"

#include <cstring>

#include "chat/actions.h"
#include "chat/channels.h"
#include "chat/chatfile.h"
#include "chat/chattext.h"
#include "chat/delivery.h"
#include "chat/moderation.h"
#include "chat/door_services.h"
#include "chat/names.h"
#include "chat/personal.h"
#include "chat/reports.h"
#include "chat/session.h"
#include "common/checkedmem.h"
#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/users.h"

namespace tv::chat {

namespace {

// Both tables are searched from the top and the first match wins, so their order decides what a
// short abbreviation means: "T" is TALK and not TOPIC, "C" is CLS and not CHANNEL. A new word
// placed above an old one can take over its abbreviations.
struct CommandWord {
    const char* word;
    uint8_t code;
};

// After "?": the words that may be abbreviated, in the order they are tried.
constexpr CommandWord kWords[] = {
    {"EXIT", kCmdExit},         {"QUIT", kCmdExit},         {"JOIN", kCmdJoin},         {"CLS", kCmdCls},
    {"NAME", kCmdName},         {"LIST", kCmdList},         {"USERS", kCmdUsers},       {"CHANNEL", kCmdChannel},
    {"TALK", kCmdTalk},         {"RESPOND", kCmdRespond},   {"ACTION", kCmdAction},     {"ASK", kCmdAsk},
    {"GUEST", kCmdGuest},       {"HELP", kCmdHelp},         {"HILITE", kCmdHilite},     {"IGNORE", kCmdIgnore},
    {"INVITE", kCmdInvite},     {"MODERATE", kCmdModerate}, {"NEXT", kCmdNext},         {"PAGE", kCmdPage},
    {"SKIPNEXT", kCmdSkipNext}, {"TOPIC", kCmdTopic},       {"UNIGNORE", kCmdUnignore}, {"UNINVITE", kCmdUninvite},
    {"WHOAMI", kCmdWhoAmI},     {"WHONEXT", kCmdWhoNext},
};
// The sysop's words, written out in full.
constexpr CommandWord kSysopWords[] = {
    {"LOGOFF", kCmdSysLogOff}, {"LOCKOUT", kCmdSysLockOut}, {"REMOVE", kCmdSysRemove},
    {"ENDCHAT", kCmdSysEndChat}, {"SYSJOIN", kCmdSysJoin},
};

bool Sysop() { return (chat().securityFlags & kSecSysop) != 0; }
// A node's own channel has the node's number as its area number; areas from kNodeAreas up belong
// to no node.
bool InOwnArea() { return chat().currentArea == chat().ownNode; }
std::string Number(uint32_t n) { return std::to_string(n); }

// Shows the help file name of the conference's help directory with the page pause on; prompt
// 32922 when it is not there.
void ShowChatHelp(const char* name) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    door.EndLine();
    door.SetPagePause(true);
    if (!door.DisplayFile(InDirectory(s.conference.HelpPath.view(), name))) door.ShowPrompt(32922);
    door.SetPagePause(false);
}

// The help of the caller's standing: sysop, owner or moderator, everybody else.
const char* ForCaller(const char* sysop, const char* moderator, const char* others) {
    // The sysop test comes first, so a sysop sitting in his own channel still gets the sysop's
    // file. A moderator is known by name, compared with the session's copy of the channel record.
    const ChatSession& s = chat();
    if (Sysop()) return sysop;
    if (InOwnArea() || SameText(s.ownName, s.channel.Moderator.view())) return moderator;
    return others;
}


// "Personal Chat", or where node's user is as the caller may see it ("" for a configured channel
// his profile may not see). groupChat gives the users listing's form.
bool Location(const NameRec& rec, bool groupChat, std::string& where) {
    if (InPersonalChat(rec)) {
        where = kPersonalChat;
        return true;
    }
    ChannelRec ch;
    // An unreadable channel record does not hide the user: he is still listed, only without a
    // channel name.
    if (!ReadChannelRec(rec.AreaNumber, ch)) {
        where = groupChat ? "Group Chat" : "N/A";
        return true;
    }
    // Only the chat listing leaves such a user out. The users listing skips this test, so with
    // groupChat set every path returns true, and DoUsers can ignore the result.
    if (!groupChat && rec.AreaNumber >= kNodeAreas && !ProfileAllows(ch)) return false;
    // A caller who could not join the channel learns that the user is in a private one, but not
    // its name.
    const std::string name = CanJoinChannel(rec.AreaNumber, ch) ? ch.Name.str() : "Private Channel";
    where = groupChat ? "Group Chat (" + name + ")" : name;
    return true;
}

// Shows one line of the channel list, or nothing at all when the record cannot be read, the area
// is free, the caller's profile rules it out or the channel is secret to him. The profile counts
// only for areas from kNodeAreas up.
void ShowChannelEntry(uint16_t n) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    ChannelRec rec;
    if (!ReadChannelRec(n, rec)) return;
    if ((n >= kNodeAreas && !ProfileAllows(rec)) || rec.ChannelType == kAreaFree) return;
    static const char* const kTypes[] = {"", "Public", "Private", "Moderated", "PvtModerated"};
    // The type comes from the file, so it is checked before it indexes the table; an unknown type
    // shows as blanks.
    const char* type = rec.ChannelType <= kAreaPrivateModerated ? kTypes[rec.ChannelType] : "";
    const bool secret = rec.ChannelType == kAreaPrivate || rec.ChannelType == kAreaPrivateModerated;
    // A secret channel is listed for its owner, for invited callers and for the sysop. The
    // invitation for area n is kept at index n + 1, so area 0 uses index 1.
    if (secret && n != s.ownNode && !BitTest(s.invitations, uint16_t(n + 1)) && !Sysop()) return;
    door.SetSub(1, PadRight(CapitalizeName(rec.Name.view()), 25));
    door.SetSub(2, PadRight(rec.Topic.view(), 30));
    door.SetSub(3, PadRight(type, 12));
    door.SetSub(4, Number(rec.UserCount));
    door.ShowPrompt(32809);
}

// Goes to target, leaving the current area (a moderator ends his moderation first), and shows
// the target's join file and who is there; false when the change failed, which ends the chat.
bool GoToArea(uint16_t target, bool quiet) {
    ChatSession& s = chat();
    // Moderation has to end before ChangeArea, while the session still stands in the channel being
    // left.
    if (IsModerator() && s.endModeration) s.endModeration();
    if (!ChangeArea(s.chatFile, target, true, quiet)) {
        s.done = true;
        return false;
    }
    // True therefore means only that the chat goes on, not that he moved; DoJoin compares
    // currentArea before and after to tell the two apart.
    if (s.currentArea != target) return true;  // the channel was full: he stays where he was
    ChannelRec rec;
    if (ReadChannelRec(target, rec) && !rec.JoinFile.empty())
        s.Door().DisplayFile(InDirectory(s.conference.DisplayPath.view(), rec.JoinFile.view()));
    if (s.showWhoIsHere) s.showWhoIsHere();
    return true;
}

void InviteAll(bool invite) {
    ChatSession& s = chat();
    if (ReadNodeInfoMaster(false)) {
        for (uint16_t n = 0; n <= kMaxNode; ++n) {
            // ActiveNodes is indexed by the node number itself, without the shift by one that
            // NodeBit applies to the session's sets.
            if (n == s.ownNode || !BitTest(nodeInfo().master.ActiveNodes, n)) continue;
            NameRec rec;
            if (!GetName(n, rec) || rec.ChatName.empty()) continue;
            // Someone already in this area needs no invitation, but an invitation can be withdrawn
            // from him, so the area is compared only when inviting. Users in personal chat are
            // passed over either way, as they read no events.
            if ((invite && rec.AreaNumber == s.currentArea) || InPersonalChat(rec)) continue;
            // A failed delivery is reported and the loop goes on, so one bad area does not keep
            // the others from getting their event.
            switch (DeliverToArea(OwnEvent(invite ? kEvInvited : kEvUninvited, n), rec)) {
            case Delivery::kNoChannel: ChatFileReport("Error loading area: \"" + rec.AreaName.str() + "\"", 0); break;
            case Delivery::kNoFile:
                ChatInternalReport("Error unable to create temp area for: \"" + rec.AreaName.str() + "\"", 0);
                break;
            default: break;
            }
        }
    }
    s.Door().ShowPrompt(invite ? 32832 : 32833);
}

void InviteNamed(std::string_view argument, bool invite) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    // Each name is dealt with on its own: a failure shows its prompt and goes on to the next name.
    for (const std::string& name : NameList(argument)) {
        door.SetSub(1, argument);
        uint16_t node = 0;
        NodeInfoRec nodeRec;
        if (!MatchName(name, argument, node, nodeRec)) continue;
        if (node == s.ownNode) {
            door.ShowPrompt(32837);
            continue;
        }
        NameRec rec;
        if (!GetName(node, rec)) {
            door.SetSub(1, s.ownName);
            door.ShowPrompt(32827);
            continue;
        }
        door.SetSub(1, CapitalizeName(rec.ChatName.view()));
        // A user in personal chat may still have this area's number in his record. He is let
        // through here so that the delivery finds him unreachable and the caller gets that prompt
        // instead of the one for somebody already present.
        if (invite && rec.AreaNumber == s.currentArea && !InPersonalChat(rec)) {
            door.ShowPrompt(32834);
            continue;
        }
        const Delivery d = DeliverToArea(OwnEvent(invite ? kEvInvited : kEvUninvited, node), rec);
        if (d == Delivery::kNoChannel) door.ShowPrompt(32834);
        if (d == Delivery::kUnreachable) door.ShowPrompt(32874);  // in personal chat, he reads no events
        if (d == Delivery::kWritten) door.ShowPrompt(invite ? 32835 : 32836);
    }
}

}  // namespace

void ClearChannelStanding() {
    ChatSession& s = chat();
    s.guest = s.hasFloor = s.hasAsked = false;
    s.floorHolder = 0;
}

// The session's node sets keep node n at index n + 1: node 0 at 1, node 250 at 251. SetNodeBit
// uses the same shift, so go through this pair for such sets; ActiveNodes has no shift and must
// not be read this way.
bool NodeBit(const uint8_t* set, uint16_t node) { return BitTest(set, uint16_t(node + 1)); }

void SetNodeBit(uint8_t* set, uint16_t node, bool on) {
    if (on)
        BitSet(set, uint16_t(node + 1));
    else
        BitClear(set, uint16_t(node + 1));
}

// Finds the one node that typed stands for; node and nodeRec are for use only after true. On
// failure the prompt, one for an ambiguous name and another for the rest, quotes shown, because
// typed has already been upper-cased by NameList.
bool MatchName(std::string_view typed, std::string_view shown, uint16_t& node, NodeInfoRec& nodeRec) {
    ChatDoor& door = chat().Door();
    uint8_t length = 0;
    const uint8_t m = MatchNodeName(typed, length, node, nodeRec);
    if (m == kMatchFound) return true;
    door.SetSub(1, shown);
    door.ShowPrompt(m == kMatchAmbiguous ? 32824 : 32823);
    return false;
}

// The two modes compare in opposite directions. With wholeWordFirst the typed word must begin with
// the entire command and may run on: "REMOVEX" matches REMOVE, "REMOV" does not. Otherwise it must
// be a beginning of the command: "jo" matches JOIN, "joins" does not. An empty word matches in
// neither mode for the words in the tables, though IsAbbreviation alone would accept it.
bool MatchCommandWord(std::string_view typed, std::string_view command, bool wholeWordFirst) {
    const std::string t = UpperName(typed);
    if (wholeWordFirst) return t.size() >= command.size() && t.compare(0, command.size(), command) == 0;
    return !t.empty() && IsAbbreviation(t, command);
}

uint8_t LookupChatCommand(std::string_view word) {
    if (word.empty()) return kCmdNone;
    // Only the first character counts, so "?" followed by anything else also brings the chat
    // screen.
    if (word[0] == '?') return kCmdChatScreen;
    for (const auto& w : kWords)
        if (MatchCommandWord(word, w.word, false)) return w.code;
    // The sysop's words come last and only for a sysop; for anybody else they are unknown words.
    // "L" is LIST for a sysop too, as his own words cannot be shortened.
    if (Sysop())
        for (const auto& w : kSysopWords)
            if (MatchCommandWord(word, w.word, true)) return w.code;
    return kCmdNone;
}

// Splits at commas into trimmed, upper-cased names and stops at the first empty part: "bob,
// al,,cy" gives BOB and AL. An empty argument gives an empty list, so the loops over it do
// nothing.
std::vector<std::string> NameList(std::string_view argument) {
    std::vector<std::string> names;
    for (;;) {
        const size_t comma = argument.find(',');
        const std::string part = UpperName(Trim(argument.substr(0, comma)));
        if (part.empty()) break;
        names.push_back(part);
        // This must come before the prefix is removed: npos + 1 wraps to 0, nothing would be cut
        // off and the last name would be added forever.
        if (comma == std::string_view::npos) break;
        argument.remove_prefix(comma + 1);
    }
    return names;
}

// Works out the profile bit anew from the user record, so the listings and JOIN go by his present
// standing. Without a user, or when the security levels cannot be opened, the earlier bit stays.
// It is FindSecProfile's result plus one.
void RefreshProfileBit() {
    ChatSession& s = chat();
    if (!s.user || !OpenSecLevel()) return;
    s.profileBit = uint16_t(FindSecProfile(*s.user) + 1);
    CloseSecLevel();
}

void RunChatCommand(uint8_t code, std::string_view argument) {
    ChatSession& s = chat();
    switch (code) {
    case kCmdExit: s.done = true; break;
    case kCmdCls: s.Door().ClearScreen(); break;
    case kCmdChatScreen: ShowChatScreen(); break;
    case kCmdHelp: DoHelp(); break;
    case kCmdJoin: DoJoin(argument, false); break;
    case kCmdSysJoin: DoJoin(argument, true); break;
    case kCmdName: DoName(argument); break;
    case kCmdList: DoList(); break;
    case kCmdUsers: DoUsers(); break;
    case kCmdChannel: DoChannel(); break;
    case kCmdTalk: DoTalk(argument); break;
    case kCmdRespond: DoRespond(); break;
    case kCmdAction: DoAction(argument); break;
    case kCmdHilite: DoHilite(argument); break;
    case kCmdIgnore: DoIgnore(argument, true); break;
    case kCmdUnignore: DoIgnore(argument, false); break;
    case kCmdInvite: DoInvite(argument, true); break;
    case kCmdUninvite: DoInvite(argument, false); break;
    case kCmdPage: DoPage(); break;
    case kCmdTopic: DoTopic(argument); break;
    case kCmdWhoAmI: DoWhoAmI(); break;
    case kCmdAsk:
    case kCmdGuest:
    case kCmdModerate:
    case kCmdNext:
    case kCmdSkipNext:
    case kCmdWhoNext:
        // Moderation plugs in through this callback; while it is not set, these six commands do
        // nothing.
        if (s.moderationCommand) s.moderationCommand(code, argument);
        break;
    case kCmdSysLogOff:
    case kCmdSysLockOut:
    case kCmdSysRemove:
    case kCmdSysEndChat:
        // LookupChatCommand already keeps these words from others; the test here also covers a
        // code that arrives by another way.
        if (Sysop()) DoSysopCommand(code, argument);
        break;
    default: break;
    }
}

void ShowChatScreen() { ShowChatHelp(ForCaller("CHATSYS.BBS", "CHATMOD.BBS", "CHAT.BBS")); }

void DoHelp() { ShowChatHelp(ForCaller("CHATHLPS.BBS", "CHATHLPM.BBS", "CHATHLP.BBS")); }

void DoList() {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    // Has to run before the loop, since Location asks ProfileAllows about each configured channel.
    RefreshProfileBit();
    door.SetPagePause(true);
    const bool master = ReadNodeInfoMaster(false);
    door.ShowPrompt(32799);
    door.ShowPrompt(32800);
    // With no master record the headings still appear over an empty list, and ActiveNodes is not
    // consulted.
    for (uint16_t n = 0; master && n <= kMaxNode; ++n) {
        NameRec rec;
        if (!BitTest(nodeInfo().master.ActiveNodes, n) || !GetName(n, rec) || rec.ChatName.empty()) continue;
        std::string where;
        if (!Location(rec, false, where)) continue;
        std::string marks;
        auto mark = [&](bool on, const char* m) {
            if (!on) return;
            if (!marks.empty()) marks += ", ";
            marks += m;
        };
        mark(NodeBit(s.ignored, n), "Ign");
        // The mark means that the caller is invited to the area this user is in now. The number
        // comes from the other node's record, so it is limited first: the index used is one higher
        // and must stay below kInvitationBits.
        mark(rec.AreaNumber < kInvitationBits - 1 && BitTest(s.invitations, uint16_t(rec.AreaNumber + 1)), "Inv");
        mark(NodeBit(s.highlighted, n), "Hil");
        door.SetSub(1, PadRight(Number(n), 4));
        door.SetSub(2, PadRight(rec.ChatName.view(), 25));
        door.SetSub(3, rec.Gender == 1 ? "M" : rec.Gender == 2 ? "F" : "?");
        door.SetSub(4, PadRight(where, 25));
        door.SetSub(5, marks);
        door.ShowPrompt(32801);
    }
    door.EndLine();
    door.SetPagePause(false);
}

void DoUsers() {
    ChatDoor& door = chat().Door();
    door.SetPagePause(true);
    const bool master = ReadNodeInfoMaster(false);
    door.EndLine();
    door.ShowPrompt(32814);
    door.ShowPrompt(32815);
    static const char* const kActivities[] = {"             ", "File transfer", "Entering msg ",
                                              "In a door    ", "Drop to DOS  ", "Private chat "};
    for (uint16_t n = 0; master && n <= kMaxNode; ++n) {
        NodeInfoRec node;
        if (!BitTest(nodeInfo().master.ActiveNodes, n) || !ReadNodeRec(n, node, false)) continue;
        if (node.Status != kNodeLoggedIn) continue;
        std::string activity = kActivities[0];
        // The table has six entries, 0 to 5. Activity 6 is chat and gets its text from Location
        // below; a higher value, or a chatting node without a name record, stays blank.
        if (node.Activity < 6) activity = kActivities[node.Activity];
        NameRec rec;
        if (node.Activity == 6 && GetName(n, rec)) Location(rec, true, activity);
        door.SetSub(1, PadRight(Number(n), 4));
        door.SetSub(2, PadRight(CapitalizeName(node.CallerName.view()), 25));
        door.SetSub(3, PadRight(activity, 32));
        door.ShowPrompt(32816);
    }
    door.EndLine();
    door.SetPagePause(false);
}

void DoChannel() {
    ChatDoor& door = chat().Door();
    RefreshProfileBit();
    const bool master = ReadNodeInfoMaster(false);
    door.ShowPrompt(32807);
    door.ShowPrompt(32808);
    const uint32_t last = ChannelRecCount();
    // Channels from the main one up come first, then the own channels of active nodes. Both loops
    // stop at the record count, so a short channel file is not read past its end. Without a master
    // record only the second part is dropped.
    for (uint32_t n = kMainChannel; n < last; ++n) ShowChannelEntry(uint16_t(n));
    for (uint16_t n = 0; master && n < kNodeAreas && n < last; ++n)
        if (BitTest(nodeInfo().master.ActiveNodes, n)) ShowChannelEntry(n);
    door.EndLine();
}

void DoJoin(std::string_view argument, bool quiet) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    RefreshProfileBit();
    const std::string_view arg = Trim(argument);
    uint16_t target = 0;
    if (arg.empty()) {
        if (!(board().Config.ChatOptions & kChatJoinToggle)) {
            door.ShowPrompt(32921);
            return;
        }
        // JOIN alone swaps between two places: from any other area it leads to the main channel,
        // from there to the caller's own.
        target = s.currentArea == kMainChannel ? s.ownNode : kMainChannel;
    } else {
        ChannelRec found;
        // Nothing to do when an area is found, as FindArea has filled in target. Failing that, a
        // word that starts with the first character of the caller's chat name, case included,
        // means his own channel.
        if (FindArea(arg, target, found, true)) {
        } else if (!s.ownName.empty() && arg[0] == s.ownName[0]) {
            target = s.ownNode;
        } else {
            door.SetSub(1, arg);
            door.ShowPrompt(32810);
            return;
        }
    }
    // A guest mark, the floor or a request to speak belongs to the channel: a caller who stays
    // where he is (refused, or the channel full) keeps it, as the moderator's queue keeps him.
    const uint16_t before = s.currentArea;
    // The right to enter is tested before the area he is in, so a caller without an invitation
    // gets the refusal even for the channel he already occupies. His own channel needs no
    // invitation, and a sysop needs none anywhere.
    if (target != s.ownNode && !BitTest(s.invitations, uint16_t(target + 1)) && !Sysop()) {
        door.ShowPrompt(target >= kNodeAreas ? 32812 : 32811);
    } else if (target == s.currentArea) {
        door.ShowPrompt(32813);
    } else if (!GoToArea(target, quiet)) {
        // The change failed and GoToArea has ended the chat, so there is no standing left to sort
        // out.
        return;
    }
    if (s.currentArea != before) ClearChannelStanding();
}

void DoName(std::string_view argument) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    // Cutting comes before the checks, so that they compare what will be stored; a longer name
    // could otherwise pass by differing only after its 25th character.
    const std::string name = Cut(Trim(argument), 25);  // the name as it will be stored
    if (name.empty()) return;
    door.SetSub(1, name);
    if (!(board().Config.ChatOptions & kChatAliases)) {
        door.ShowPrompt(32880);
        return;
    }
    NameRec own;
    const bool ownRead = GetName(s.ownNode, own);
    const int32_t me = ownRead ? int32_t(own.UserNumber) : 0;
    UsersRec found;
    // Finding himself is no conflict: a caller may take his own user name, and by the same test
    // below his own alias.
    if (s.users && UserNameTaken(*s.users, name, found) && found.UserNumber != me) {
        door.ShowPrompt(32881);
        return;
    }
    uint16_t node = 0;
    NameRec other;
    // Besides the aliases in the users database, the names that nodes are using right now count.
    // The caller's own node is left out, so repeating his present name is accepted.
    if ((s.users && AliasTaken(*s.users, name, found) && found.UserNumber != me) ||
        (FindChatName(name, node, other) && node != s.ownNode)) {
        door.ShowPrompt(32882);
        return;
    }
    door.ShowPrompt(32883);
    if (!ownRead) return;
    // Build the event while ownName is still the old name: the others get the old name in FromName
    // and the new one in Text.
    ChatRec ev = OwnEvent(kEvNameChanged, kToEverybody);
    ev.Text = name;
    if (s.chatFile) s.chatFile->PutRec(ev);
    s.ownName = name;
    own.ChatName = name;
    PutName(s.ownNode, own);
}

void DoWhoAmI() {
    ChatSession& s = chat();
    s.Door().SetSub(1, s.ownName);
    s.Door().SetSub(2, Number(s.ownNode));
    s.Door().ShowPrompt(32864);
}

void DoPage() {
    ChatSession& s = chat();
    if (s.securityFlags & kSecMayPage)
        s.Door().SysopPage();
    else
        s.Door().ShowPrompt(32901);
}

// The tests leave only configured channels other than the main one: the main channel is refused
// first, then the caller's own area or a board without the option, then the channel of another
// node. Each case has its own prompt, so their order decides which one is seen.
void DoTopic(std::string_view argument) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    if (s.currentArea == kMainChannel) {
        door.ShowPrompt(32819);
        return;
    }
    if (!(board().Config.ChatOptions & kChatUserTopics) || InOwnArea()) {
        door.ShowPrompt(32879);
        return;
    }
    if (s.currentArea < kNodeAreas) {
        door.ShowPrompt(32817);
        return;
    }
    const std::string_view arg = Trim(argument);
    // 30 characters are also the width that ShowChannelEntry pads the topic to.
    const std::string topic = Cut(arg, 30);
    {
        // The lock spans reading, changing and writing the record, so that a change another node
        // makes under the same lock is not overwritten with old data. The block ends it before the
        // prompt and the event.
        ChannelLock lock;
        ChannelRec rec;
        if (!lock.Held() || !ReadChannelRec(s.currentArea, rec)) {
            door.ShowPrompt(32887);
            return;
        }
        if (topic.empty()) {
            door.ShowPrompt(32886);
            return;
        }
        rec.Topic = topic;
        if (!WriteChannelRec(s.currentArea, rec)) {
            door.ShowPrompt(32886);
            return;
        }
        // The session's copy follows only after the write succeeded, so it does not show a topic
        // that the file lacks.
        s.channel.Topic = topic;
    }
    door.SetSub(1, topic);
    door.ShowPrompt(32818);
    ChatRec ev = OwnEvent(kEvTopic, kToEverybody);
    ev.Text = arg;
    if (s.chatFile) s.chatFile->PutRec(ev);
}

void DoHilite(std::string_view argument) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    for (const std::string& name : NameList(argument)) {
        uint16_t node = 0;
        NodeInfoRec nodeRec;
        if (!MatchName(name, argument, node, nodeRec)) continue;
        if (node == s.ownNode) {
            door.ShowPrompt(32828);
            continue;
        }
        NameRec rec;
        if (!GetName(node, rec)) {
            door.SetSub(1, CapitalizeName(nodeRec.CallerName.view()));
            door.ShowPrompt(32827);
            continue;
        }
        // One command switches both ways, so a name given twice in a list, as in "bob,bob", ends
        // as it began.
        const bool on = !NodeBit(s.highlighted, node);
        SetNodeBit(s.highlighted, node, on);
        door.SetSub(1, CapitalizeName(rec.ChatName.view()));
        door.ShowPrompt(on ? 32825 : 32826);
    }
}

void DoIgnore(std::string_view argument, bool ignore) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    // An empty argument gives an empty name list and would pass without any answer, so it gets a
    // prompt of its own.
    if (Trim(argument).empty()) {
        door.SetSub(1, "/Ignore and /Unignore");
        door.ShowPrompt(32920);
        return;
    }
    for (const std::string& name : NameList(argument)) {
        uint16_t node = 0;
        NodeInfoRec nodeRec;
        if (!MatchName(name, argument, node, nodeRec)) continue;
        if (node == s.ownNode) {
            door.SetSub(1, argument);
            door.ShowPrompt(32831);
            continue;
        }
        NameRec rec;
        if (!GetName(node, rec)) {
            door.SetSub(1, name);
            door.ShowPrompt(32827);
            continue;
        }
        // Sets the state asked for instead of switching it, so repeating the command changes
        // nothing. The mark is kept under the node number, not the chat name.
        SetNodeBit(s.ignored, node, ignore);
        door.SetSub(1, CapitalizeName(rec.ChatName.view()));
        door.ShowPrompt(ignore ? 32829 : 32830);
    }
}

void DoInvite(std::string_view argument, bool invite) {
    ChatDoor& door = chat().Door();
    // Inviting works only from the caller's own channel, as the invitation is to that channel.
    // Withdrawing is also open to the moderator of the channel he is in.
    if (invite && !InOwnArea()) {
        door.ShowPrompt(32838);
        return;
    }
    if (!invite && !InOwnArea() && !IsModerator()) {
        door.ShowPrompt(32839);
        door.ShowPrompt(32840);
        return;
    }
    // ALL, in any case, counts only when it stands alone; in "all, bob" it is looked up as a name.
    if (SameText(Trim(argument), "ALL"))
        InviteAll(invite);
    else
        InviteNamed(argument, invite);
}

void DoSysopCommand(uint8_t code, std::string_view argument) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    const std::string_view arg = Trim(argument);
    uint16_t node = 0;
    uint8_t length = 0;
    NameRec rec;
    // The order matters: node has a meaning only once FindUserNode succeeded. The sysop's own node
    // gets the same prompt as an unknown name, so he cannot aim a command at himself.
    if (!FindUserNode(arg, node, length) || node == s.ownNode || !GetName(node, rec)) {
        door.SetSub(1, arg);
        door.ShowPrompt(32823);
        return;
    }
    ChatRec ev = OwnEvent(kEvSysopCommand, node);
    // The code travels unchanged, so the four kCmdSys codes must equal kCmdLogOff to kCmdEndChat,
    // 27 to 30. PossibleChatRec rejects a sysop event with another number, and ReceiveSysopCommand
    // switches on it.
    ev.Arg = code;
    const Delivery d = DeliverToArea(ev, rec);
    if (d == Delivery::kUnreachable) {
        door.SetSub(1, rec.ChatName.view());
        door.ShowPrompt(32874);
        return;
    }
    if (d != Delivery::kWritten) {
        s.done = true;
        return;
    }
    door.SetSub(1, arg);
    door.SetSub(2, Number(node));
    door.ShowPrompt(code == kCmdSysLogOff    ? 32894
                    : code == kCmdSysLockOut ? 32896
                    : code == kCmdSysRemove  ? 32898
                                             : 32900);
}

// Sends text to one node as it stands; the display codes that a kEvPrivate text has around the
// line must already be in it.
void SendPrivateLine(std::string_view text, uint16_t node) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    if (node > kMaxNode) return;
    NameRec rec;
    if (!GetName(node, rec)) {
        ChatInternalReport("Internal Error 408", 0);
        return;
    }
    ChatRec ev = OwnEvent(kEvPrivate, node);
    ev.Text = text;
    const Delivery d = DeliverToArea(ev, rec);
    // Only a missing channel or file is reported as an internal error. A user in personal chat is
    // an ordinary case and just leads to the prompt for a line not delivered.
    if (d == Delivery::kNoChannel) ChatInternalReport("Internal Error 409", 0);
    if (d == Delivery::kNoFile) ChatInternalReport("Internal Error 410", 0);
    door.SetSub(1, rec.ChatName.view());
    door.ShowPrompt(d == Delivery::kWritten ? 32820 : 32821);
}

void ReceiveSysopCommand(const ChatRec& ev) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    switch (int32_t(ev.Arg)) {
    case kCmdLogOff:
        door.ShowPrompt(32893);
        door.LogOffCaller(3);
        s.done = true;
        break;
    case kCmdLockOut:
        door.ShowPrompt(32895);
        // Adds the lockout flag to those already set, and does so before the log-off, so that the
        // record has it by then.
        if (s.user) s.user->UserFlags = int32_t(s.user->UserFlags) | kUserLockedOut;
        door.LogOffCaller(3);
        s.done = true;
        break;
    case kCmdRemove:
        door.ShowPrompt(32897);
        // JOIN alone goes to the main channel from anywhere else; from there it would lead away.
        // Where JOIN alone only asks for a channel, he is taken there at once.
        if (s.currentArea == kMainChannel) break;
        // A stacked line later runs through DoJoin, which clears the channel standing itself after
        // a move; the direct way does not pass there and has to clear it here.
        if (board().Config.ChatOptions & kChatJoinToggle)
            door.StackInput("/JOIN");
        else if (GoToArea(kMainChannel, false))
            ClearChannelStanding();
        break;
    case kCmdEndChat:
        door.ShowPrompt(32899);
        s.done = true;
        break;
    default: break;
    }
}

}  // namespace tv::chat
