#include "chat/chatloop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "chat/channels.h"
#include "chat/chatfile.h"
#include "chat/chattext.h"
#include "chat/door_services.h"
#include "chat/events.h"
#include "chat/actions.h"
#include "chat/commands.h"
#include "chat/idle.h"
#include "chat/moderation.h"
#include "chat/names.h"
#include "chat/reports.h"
#include "chat/session.h"
#include "common/checkedmem.h"
#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/ticktimer.h"
#include "door/displaycodes.h"
#include "platform/clock.h"
#include "platform/dosfs.h"

namespace tv::chat {

namespace {

constexpr uint16_t kHighestArea = 998;
constexpr size_t kNameMax = 25;
constexpr uint32_t kChatFilePerm = 0660;

ChatDoor& Door() { return chat().Door(); }

// The Pascal-style generator of the poll interval, seeded from the time of day at every poll.
uint32_t g_randSeed = 0;

uint32_t Random(uint32_t n) {
    g_randSeed = g_randSeed * 134775813u + 1u;
    return n == 0 ? 0 : uint32_t((uint64_t(g_randSeed) * n) >> 32);
}

void Randomize() {
    const DosTime t = clock().Time();
    g_randSeed = uint32_t(t.hour) << 24 | uint32_t(t.minute) << 16 | uint32_t(t.second) << 8 | t.hundredths;
}

// The chat prompt taken off the screen before an event is shown in its place: as many columns as
// the prompt shows.
void ErasePrompt() {
    ChatDoor& door = Door();
    const size_t n = std::max<size_t>(1, ShownColumns(door.PromptText(32771)));
    door.Write(std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b'));
}

void ShowChannelStatus() {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    if (!ReadChannelRec(s.currentArea, s.channel)) ChatFileReport("Unable to load ChannelRec.", 0);
    door.Write("\b \b");
    door.WriteLine({});
    static const char* const kTypes[] = {"", "Public", "Private", "Moderated", "Private Moderated"};
    door.SetSub(1, s.channel.Name.view());
    door.SetSub(2, s.channel.ChannelType <= 4 ? kTypes[s.channel.ChannelType] : "");
    door.ShowPrompt(32774);
    ShowWhoIsHere();
    if (IsModerator()) {
        door.SetSub(1, std::to_string(QueueCount()));
        door.ShowPrompt(32842);
        ShowAskQueue();
    }
    door.ShowPrompt(32775);
}

void PrivateLine(std::string line) {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    if (line.rfind("//", 0) == 0) {
        if (s.partner.empty()) {
            door.ShowPrompt(32891);
            return;
        }
        line = s.partner + " " + line.substr(2);
    } else {
        s.partner.clear();
        line.erase(0, 1);
    }
    const size_t space = line.find(' ');
    const std::string target = line.substr(0, space);
    const std::string message(space == std::string::npos ? std::string_view() : Trim(std::string_view(line).substr(space)));
    uint16_t node = 0;
    uint8_t length = 0;
    if (!FindUserNode(target, node, length)) {
        door.SetSub(1, line);
        door.ShowPrompt(32917);
        return;
    }
    s.partner = target;
    // text that ends like a code's start ("sysop@BBS") is not closed into one by the colour after it
    SendPrivateLine("@1F@" + door::KeptApartFromNextCode(message, "@1F@") + "@07@", node);
}

void Command(const std::string& line) {
    const std::string_view rest = std::string_view(line).substr(1);
    const std::string_view trimmed = Trim(rest);
    if (trimmed.empty() || trimmed == "/") {
        Door().ShowPrompt(32775);
        return;
    }
    if (rest[0] == ' ') return;  // "/" and a blank: no word, nothing to do
    const size_t space = rest.find(' ');
    const std::string word = UpperName(rest.substr(0, space));
    const std::string argument(space == std::string_view::npos ? std::string_view() : Trim(rest.substr(space + 1)));
    const uint8_t code = LookupChatCommand(word);
    if (code == kCmdNone) PrivateLine(line);
    else RunChatCommand(code, argument);
}

// An action's echo: the head repeated in front of every piece of the text.
void ShowActionEcho(const std::string& echo) {
    ChatDoor& door = Door();
    const std::string head = door.PromptText(32772);
    std::string first, rest = echo;
    const size_t headCols = ShownColumns(head);
    const size_t width = headCols < kScreenWidth - 10 ? kScreenWidth - headCols : 10;
    do {
        CutAtWord(rest, width, first, rest);
        door.Write(head);
        door.WriteLine(first);
    } while (!rest.empty());
}

void Talk(const std::string& line) {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    if (!(s.securityFlags & kSecSysop) && s.moderated && s.moderatorNode != s.ownNode && !s.guest && !s.hasFloor) {
        door.SetSub(1, s.chatFile ? s.chatFile->AreaName() : s.channel.Name.str());
        door.ShowPrompt(32841);
        return;
    }
    std::string echo;
    const uint8_t result = s.actions.on ? DoActionLine(line, echo) : uint8_t(kActionNone);
    if (result == kActionSent) {
        ShowActionEcho(echo);
        return;
    }
    if (result != kActionNone) return;
    if (!s.chatFile || !s.chatFile->PutRec(MakeEvent(kEvTalk, kToEverybody, line))) {
        s.done = true;
        return;
    }
    if (!ReadChannelRec(s.currentArea, s.channel)) ChatFileReport("Unable to load ChannelRec.", 0);
    else if (s.channel.UserCount == 1) door.ShowPrompt(32803);
}

// Asks for another chat name until the caller gives one that neither an active chat name nor a
// user of the database has, nor another user as his alias; false when he left meanwhile.
bool NegotiateName() {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    door.SetSub(1, s.ownName);
    while (true) {
        door.ShowPrompt(32918);
        door.ShowPrompt(32919, false);
        std::string typed;
        do {
            door.ReadLine(typed, kNameMax);
            typed = std::string(Trim(door::StripDisplayCodes(typed)));
        } while (typed.empty() && door.Online());
        if (typed.empty()) return false;
        uint16_t node = 0;
        uint8_t length = 0;
        UsersRec user;
        // Another user's alias is his, as it is for /NAME: taken, it would let the caller pass for him.
        const int32_t me = s.user ? int32_t(s.user->UserNumber) : 0;
        if (FindUserNode(typed, node, length) || (s.users && UserNameTaken(*s.users, typed, user)) ||
            (s.users && AliasTaken(*s.users, typed, user) && user.UserNumber != me)) {
            door.SetSub(1, typed);
            continue;
        }
        s.ownName = Cut(CapitalizeName(typed), kNameMax);
        return true;
    }
}

void SetNodeActivity(uint8_t activity) {
    NodeInfoRec rec;
    if (ReadNodeRec(chat().ownNode, rec, true)) {
        rec.Activity = activity;
        WriteNodeRec(chat().ownNode, rec);
    }
}

}  // namespace

void EnterChat() {
    ChatSession& s = chat();
    if (!Door().Online() || !s.user) return;
    s.securityFlags = SecurityFlagsOf(*s.user);
    if (OpenSecLevel()) {
        s.profileBit = uint16_t(FindSecProfile(*s.user) + 1);
        CloseSecLevel();
    }
    FreeNameList();
    s.ownNode = board().Config.NodeNumber;
    LoadConference(0);
    RunChat(CapitalizeName(Trim(s.user->UserName.view())));
}

void RunChat(std::string_view userName) {
    // Every node of the system reads and writes the chat files; nobody else needs them.
    dos::ScopedCreateMode mode(kChatFilePerm);
    if (StartChatSession(userName)) {
        ChatLoop();
        FinishChatSession();
    }
    CloseNameFile();
}

bool StartChatSession(std::string_view userName) {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    door.DisplayFile(InDirectory(s.conference.DisplayPath.view(), "TVCHAT"));
    std::memset(s.requests, 0, sizeof s.requests);
    // The chat directory first: CHAT.DAT and CHTNAMES.DAT lie in it.
    const std::string dir = ChatDir();
    if (dir.size() > 1 && !dos::DirExists(dir.substr(0, dir.size() - 1))) dos::MkDir(dir.substr(0, dir.size() - 1));
    if (!dos::FileExists(dir + "CHAT.DAT")) CreateChannelFile();
    NameRec own;
    std::memset(&own, 0, sizeof own);
    if (!dos::FileExists(dir + "CHTNAMES.DAT")) CreateNameFile();
    s.actions.on = true;
    if (userName.empty()) return false;

    s.ownName = Cut(door::StripDisplayCodes(userName), kNameMax);
    s.ownGender = s.user ? s.user->Gender : 0;
    if (!OpenNameFile()) {
        door.ShowPrompt(32778);
        ChatFatalReport("Unable to open name file!", 0);
        return false;
    }
    NameRec found;
    uint16_t node = 0;
    if (FindChatName(s.ownName, node, found) && node != s.ownNode && !NegotiateName()) return false;
    own.ChatName = s.ownName;
    own.Gender = s.ownGender;
    own.UserNumber = s.user ? int32_t(s.user->UserNumber) : 0;
    if (!PutName(s.ownNode, own)) {
        door.ShowPrompt(32780);
        ChatFatalReport("Unable to PutName in Name File!", 0);
        return false;
    }
    SetNodeActivity(kActGroupChat);
    BitsClear(s.ignored, kNodeBits);
    BitsClear(s.highlighted, kNodeBits);
    s.ResetInvitations();
    return true;
}

void FinishChatSession() {
    ChatSession& s = chat();
    if (ReadNodeInfoMaster(true)) {
        NodeInfoMasterRec& m = nodeInfo().master;
        if (m.ChatUsers > 0) m.ChatUsers = uint8_t(m.ChatUsers - 1);
        WriteNodeInfoMaster();
    }
    NameRec own;
    std::memset(&own, 0, sizeof own);
    PutName(s.ownNode, own);
    SetNodeActivity(kActNone);
}

void ChatLoop() {
    if (!BeginChatLoop()) return;
    ChatSession& s = chat();
    while (!s.done && Door().Online()) {
        StartChatTurn();
        while (IdleWaiting()) IdlePass();
        std::string line;
        if (!s.done && ReadChatLine(line)) DispatchChatLine(line);
    }
    EndChatLoop();
}

bool BeginChatLoop() {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    CloseChannelFile();
    s.channels.locked = false;
    door.WriteLine(kChatVersion);
    door.WriteLine({});
    if ((board().Config.ChatOptions & kChatAliases) && s.user && !s.user->Alias.empty()) {
        s.ownName = Cut(CapitalizeName(door::StripDisplayCodes(s.user->Alias.view())), kNameMax);
        NameRec own;
        if (!GetName(s.ownNode, own)) std::memset(&own, 0, sizeof own);
        own.ChatName = s.ownName;
        own.UserNumber = s.user->UserNumber;
        PutName(s.ownNode, own);
    }
    if (!OpenChannelFile()) {
        door.ShowPrompt(32777);
        ChatFatalReport("Unable to open main area!", 0);
        return false;
    }
    if (!ChangeArea(s.chatFile, kMainChannel, true, false) || !s.chatFile) {
        door.ShowPrompt(32776);
        ChatFatalReport("Unable to join main area on entry to chat!", 0);
        CloseChannelFile();
        return false;
    }
    door.SetSub(1, s.chatFile->AreaName());
    door.WriteLine({});
    // The recount goes by the active nodes of the master record: read afresh, so that a node
    // that came up since this one started (a caller started by hand marks it then) is counted.
    ReadNodeInfoMaster(false);
    RecountChatUsers();
    ShowWhoIsHere();
    StartTimer(s.pollTimer, 1);
    s.done = false;
    ClearChannelStanding();
    return true;
}

void StartChatTurn() {
    ChatDoor& door = Door();
    // A stop the caller made ends with the output it stopped: left standing, it would swallow the
    // chat prompt and the lines of others until he typed a line.
    door.ResumeOutput();
    if (door.PagesWaiting() > 0) {
        door.ShowPages();
        door.WriteLine({});
    }
    door.ShowPrompt(32771, false);
    door.RefreshLocal();
}

bool IdleWaiting() {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    return !s.done && !InputPending() && !door.TypeAheadWaiting() && door.Online();
}

int32_t NextPollTicks() {
    const uint16_t ticks = board().Config.ChatPollTicks;
    Randomize();
    return int32_t(Random(ticks)) + ticks;
}

void IdlePass() {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    door.IdleSlice();
    if (!TimerExpired(s.pollTimer)) return;
    ChatRec rec;
    // A key typed meanwhile begins the caller's next line: it must not stop the output, which
    // would hide the rest of the events read.
    const bool stop = door.AllowOutputStop(false);
    while (door.Online() && s.chatFile && s.chatFile->GetRec(rec)) {
        ErasePrompt();
        HandleChatEvent(rec);
        door.ShowPrompt(32771, false);
    }
    door.AllowOutputStop(stop);
    door.RefreshLocal();
    StartTimer(s.pollTimer, NextPollTicks());
}

bool ReadChatLine(std::string& line) {
    ChatDoor& door = Door();
    if (door.TypeAheadWaiting()) {
        line = door.PopTypeAhead();
        door.WriteLine(line);
    } else if (!door.ReadLine(line, kChatLineMax)) {
        return false;  // the time-out or the caller gone: what was typed is dropped
    }
    line = door::StripDisplayCodes(line);
    return true;
}

void DispatchChatLine(const std::string& line) {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    if (line.empty()) {
        ShowChannelStatus();
        return;
    }
    if (s.chatFile && s.chatFile->IsProfane(line)) {
        door.ShowPrompt(32890);
        return;
    }
    if (line[0] == '/') {
        Command(line);
    } else if (line == "?" || line == "\"?\"") {
        ShowChatScreen();
    } else {
        Talk(line);
    }
}

void EndChatLoop() {
    Door().ShowPrompt(32892, false);
    LeaveChat();
    CloseChannelFile();
}

void RecountChatUsers() {
    std::vector<uint16_t> counts(kHighestArea + 1, 0);
    uint32_t total = 0;
    const NodeInfoMasterRec master = nodeInfo().master;
    for (uint16_t node = 0; node <= kMaxNode; ++node) {
        if (!BitTest(master.ActiveNodes, node)) continue;
        NameRec name;
        NodeInfoRec rec;
        if (!GetName(node, name) || !ReadNodeRec(node, rec, false)) continue;
        if (name.UserNumber != rec.UserNumber) {
            // The caller who left this record is gone from the node: nobody is in chat there.
            std::memset(&name, 0, sizeof name);
            PutName(node, name);
            continue;
        }
        if (name.ChatName.empty()) continue;
        ++total;
        if (CountsInArea(name) && name.AreaNumber <= kHighestArea) ++counts[name.AreaNumber];
    }
    for (uint16_t area = 0; area <= kHighestArea; ++area) {
        if (counts[area] == 0) continue;
        ChannelLock lock;
        if (!lock.Held()) continue;
        ChannelRec rec;
        if (ReadChannelRec(area, rec)) {
            rec.UserCount = counts[area];
            WriteChannelRec(area, rec);
        }
    }
    if (ReadNodeInfoMaster(true)) {
        nodeInfo().master.ChatUsers = uint8_t(total > 255 ? 255 : total);
        WriteNodeInfoMaster();
    }
}

}  // namespace tv::chat
