/*
 * Runs moderated channels through events in the chat file. Commands change this node's session and
 * write an event; HandleModerationEvent applies the events that arrive from other nodes. An ask
 * travels from DoAsk to the moderator's node, where AskToSpeak queues it; DoNext later takes the
 * head of the queue and sends that node the floor. Moderation, guest and floor events carry no on
 * or off: the receiver flips its own flag, so sending one twice undoes it. StoreModeration keeps
 * the channel record in step.
 */
#include "chat/moderation.h"

#include <cstring>
#include <string>

#include "chat/channels.h"
#include "chat/chattext.h"
#include "chat/commands.h"
#include "chat/events.h"
#include "chat/names.h"
#include "chat/reports.h"
#include "common/checkedmem.h"
#include "common/config.h"
#include "common/users.h"

namespace tv::chat {

namespace {

constexpr size_t kQueueLineLimit = 75;

ChatDoor& Door() { return chat().Door(); }

// False when no chat file is open or the record was not written. DoAsk and DoGuest act on the
// result; the other callers go on regardless.
bool WriteEvent(const ChatRec& rec) {
    ChatSession& s = chat();
    return s.chatFile && s.chatFile->PutRec(rec);
}

// The moderator-only commands answer everybody else with prompt 32854.
bool ModeratorOnly() {
    if (IsModerator()) return true;
    Door().ShowPrompt(32854);
    return false;
}

// The current channel's record set moderated (by this node) or not, under the lock of CHAT.DAT;
// the internal error numbers of the read and the write.
void StoreModeration(bool on, const char* readError, const char* writeError) {
    ChatSession& s = chat();
    // Area numbers below kNodeAreas belong to nodes and take the private channel types; those from
    // kNodeAreas up take the public ones.
    const bool configured = s.currentArea >= kNodeAreas;
    ChannelLock lock;
    if (!lock.Held()) return;
    ChannelRec rec;
    // The record is read afresh under the lock, so fields another node changed since s.channel was
    // loaded are kept. s.channel is replaced only once the write succeeded.
    if (!ReadChannelRec(s.currentArea, rec)) {
        ChatInternalReport(readError, 0);
    } else {
        rec.ChannelType = on ? (configured ? kAreaModerated : kAreaPrivateModerated)
                             : (configured ? kAreaPublic : kAreaPrivate);
        rec.ModeratorNode = on ? s.ownNode : 0;
        if (!WriteChannelRec(s.currentArea, rec)) ChatInternalReport(writeError, 0);
        else s.channel = rec;
    }
}

// The private reply of the moderator to a caller who asked to speak.
void ReplyToAsker(uint16_t node, std::string_view text) {
    ChatRec reply = MakeEvent(kEvPrivate, node, text);
    reply.FromName = Cut(Door().PromptText(32902), 25);
    WriteEvent(reply);
}

// An asker the queue could not take is told so and, as one skipped, may ask again later.
void TurnAway(const ChatRec& ask, std::string_view text) {
    ReplyToAsker(ask.FromNode, text);
    ChatRec skip = MakeEvent(kEvAskRemoved, ask.FromNode, {});
    skip.FromName = ask.FromName;
    WriteEvent(skip);
}

// Runs on the moderator's node for an incoming ask. The asker has already set hasAsked on his
// side, so each refusal that should let him ask again must go through TurnAway, whose
// kEvAskRemoved clears that flag. An ignored caller gets the reply alone, and DoAsk keeps
// answering him with 32851.
void AskToSpeak(const ChatRec& rec) {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    const uint16_t node = rec.FromNode;
    if (node <= kMaxNode && NodeBit(s.ignored, node)) {
        ReplyToAsker(node, door.PromptText(32903));
        return;
    }
    // Tested before adding: with 25 waiting the new asker becomes the 26th, with 26 he is turned
    // away.
    if (QueueCount() >= kAskQueueLimit) {
        TurnAway(rec, door.PromptText(32904));
        return;
    }
    if (!AddNameToList(rec.FromName.view(), node)) {
        TurnAway(rec, door.PromptText(32907));
    } else {
        // QueuePosition counts the entries in front, hence the 1: with two callers ahead the place
        // is 3 and the reply is prompt 32906 followed by "3". The first in line gets prompt 32905
        // without a number.
        const uint16_t place = QueuePosition(rec.FromName.view()) + 1;
        ReplyToAsker(node, place == 1 ? door.PromptText(32905) : door.PromptText(32906) + std::to_string(place));
    }
    door.SetSub(1, ShownName(rec.FromName.view()));
    door.ShowPrompt(32793);
}

}  // namespace

namespace {
// The caller is in his own node's area / is the current channel's named moderator.
bool OwnsCurrentArea() {
    const ChatSession& s = chat();
    // The second test keeps a node number from matching a configured channel that happens to have
    // the same number.
    return s.currentArea == s.ownNode && s.currentArea < kNodeAreas;
}
bool NamedModerator() {
    const ChatSession& s = chat();
    // An empty Moderator means the channel names nobody, so it must not match any caller.
    return !s.channel.Moderator.empty() && SameText(s.ownName, s.channel.Moderator.view());
}
}  // namespace

bool MayStartModeration() {
    const uint8_t rule = board().Config.ModerateRule;
    return (OwnsCurrentArea() && (rule == 0 || rule == 1)) || (NamedModerator() && (rule == 0 || rule == 2));
}

bool IsModerator() {
    const ChatSession& s = chat();
    // moderatorNode goes back to 0 when moderation ends, so it counts only together with the
    // moderated flag.
    return s.moderated && s.moderatorNode == s.ownNode;
}

// One command switches both ways, by the session's moderated flag. Starting goes by ModerateRule;
// ending does not look at the rule, and the area's owner or the named moderator may also end a
// moderation that another node runs.
void DoModerate(std::string_view) {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    if (!s.moderated) {
        if (!MayStartModeration()) {
            door.ShowPrompt(32846);
            return;
        }
        StoreModeration(true, "Internal Error 404", "Internal Error 405");
        s.moderated = true;
        s.moderatorNode = s.ownNode;
        s.floorHolder = 0;
        const std::string name = s.channel.Name.str();
        door.SetSub(1, name);
        door.ShowPrompt(32847);
        WriteEvent(MakeEvent(kEvModeration, kToEverybody, Cut(name + door.PromptText(32911) + s.ownName, 255)));
        return;
    }
    // The moderator himself may always end it, also under a chat name he took since he began.
    if (!IsModerator() && !OwnsCurrentArea() && !NamedModerator()) {
        door.ShowPrompt(32846);
        return;
    }
    s.moderated = false;
    s.moderatorNode = 0;
    s.floorHolder = 0;
    // This frees the queue of this node only. When another node was moderating, its own queue goes
    // when it handles the event written below.
    FreeNameList();
    StoreModeration(false, "Internal Error 406", "Internal Error 407");
    const std::string line = Cut(s.channel.Name.str() + door.PromptText(32912), 255);
    door.WriteLine(line);
    WriteEvent(MakeEvent(kEvModeration, kToEverybody, line));
}

// The ask is addressed to everybody, but only the moderator's node acts on it, so the asker needs
// no knowledge of the queue.
void DoAsk(std::string_view) {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    if (!s.moderated) door.ShowPrompt(32854);
    else if (s.moderatorNode == s.ownNode) door.ShowPrompt(32848);
    else if (s.guest) door.ShowPrompt(32849);
    else if (s.hasAsked) door.ShowPrompt(32851);
    else if (WriteEvent(MakeEvent(kEvAsk, kToEverybody, {}))) {
        // Set only after the event was written, so a caller whose ask failed can try again.
        s.hasAsked = true;
        door.ShowPrompt(32850);
    }
}

void DoNext(std::string_view) {
    if (!ModeratorOnly()) return;
    ChatSession& s = chat();
    ChatDoor& door = Door();
    // floorHolder stores the node plus 1, leaving 0 to mean nobody: node 4 is kept as 5 and
    // addressed again as 5 - 1. The floor is taken back before the queue is looked at, so NEXT
    // with nobody waiting still ends the present speaker's turn.
    if (s.floorHolder != 0) {
        WriteEvent(MakeEvent(kEvFloor, uint16_t(s.floorHolder - 1), {}));
        s.floorHolder = 0;
    }
    AskEntry* next = QueueHead();
    if (!next) {
        door.ShowPrompt(32853);
        return;
    }
    WriteEvent(MakeEvent(kEvFloor, next->node, {}));
    s.floorHolder = uint16_t(next->node + 1);
    door.SetSub(1, ShownName(next->name.view()));
    door.ShowPrompt(32852);
    // Must come last: it frees the entry whose node and name the lines above use, and sets next to
    // null.
    RemoveNameFromList(next);
}

void DoWhoNext(std::string_view) {
    if (!ModeratorOnly()) return;
    ChatDoor& door = Door();
    if (AskEntry* next = QueueHead()) {
        door.SetSub(1, ShownName(next->name.view()));
        door.ShowPrompt(32855);
    } else {
        door.ShowPrompt(32856);
    }
}

void DoSkipNext(std::string_view) {
    if (!ModeratorOnly()) return;
    ChatDoor& door = Door();
    AskEntry* next = QueueHead();
    if (!next) {
        door.ShowPrompt(32856);
        return;
    }
    door.SetSub(1, ShownName(next->name.view()));
    door.ShowPrompt(32857);
    // The event clears hasAsked on the skipped caller's node, so he may ask again and then joins
    // at the end. It is filled in before the entry is freed.
    ChatRec rec = MakeEvent(kEvAskRemoved, next->node, {});
    rec.FromName = next->name.view();
    WriteEvent(rec);
    RemoveNameFromList(next);
}

void DoGuest(std::string_view argument) {
    if (!ModeratorOnly()) return;
    ChatSession& s = chat();
    ChatDoor& door = Door();
    // Each name stands alone: one that fails is passed over, with or without a prompt, and the
    // rest are still handled.
    for (const std::string& part : NameList(argument)) {
        uint16_t node = 0;
        NodeInfoRec nodeRec;
        if (!MatchName(part, part, node, nodeRec)) continue;
        if (node == s.ownNode) {
            door.ShowPrompt(32865);
            continue;
        }
        NameRec rec;
        if (!GetName(node, rec)) {
            ChatInternalReport("Internal Error 403", 0);
            continue;
        }
        door.SetSub(1, ShownName(rec.ChatName.view()));
        // Guest status belongs to the current channel, so a user who is in another area is
        // refused.
        if (!CountsInArea(rec) || rec.AreaNumber != s.currentArea) {
            door.ShowPrompt(32866);
            continue;
        }
        // The flag lives on the guest's own node, which flips it on receipt. This node does not
        // learn the new state, and the prompt tells only whether the event was written.
        ChatRec ev = MakeEvent(kEvGuest, node, {});
        ev.FromName = Cut(part, 25);
        door.ShowPrompt(WriteEvent(ev) ? 32867 : 32868);
    }
}

void RunModerationCommand(uint8_t code, std::string_view argument) {
    switch (code) {
    case kCmdModerate: DoModerate(argument); break;
    case kCmdAsk: DoAsk(argument); break;
    case kCmdNext: DoNext(argument); break;
    case kCmdWhoNext: DoWhoNext(argument); break;
    case kCmdSkipNext: DoSkipNext(argument); break;
    case kCmdGuest: DoGuest(argument); break;
    default: break;
    }
}

void ShowAskQueue() {
    ChatDoor& door = Door();
    const uint16_t count = QueueCount();
    if (count == 0) {
        door.ShowPrompt(32853);
        return;
    }
    std::string line;
    uint16_t i = 0;
    for (AskEntry* e = QueueHead(); e; e = e->next) {
        const std::string name = ShownName(e->name.view());
        // Three names come out as "A, B, and C", two as "A, and B", one alone without any joining
        // text. i advances once for each name when there are several.
        std::string item = count == 1 ? name : ++i < count ? name + ", " : "and " + name;
        // A line of 60 characters takes an item of 14 but not one of 15, which would reach 75. The
        // empty test lets an overlong name stand on a line of its own instead of writing a blank
        // line first.
        if (!line.empty() && line.size() + item.size() >= kQueueLineLimit) {
            door.WriteLine(line);
            line.clear();
        }
        line += item;
    }
    door.WriteLine(line);
}

bool AddNameToList(std::string_view name, uint16_t node) {
    void* p = nullptr;
    if (!GetMemOrNil(p, sizeof(AskEntry))) return false;
    AskEntry* entry = static_cast<AskEntry*>(p);
    // Zeroing also makes next null, which is what ends the list once the entry is linked.
    std::memset(entry, 0, sizeof *entry);
    entry->name = Cut(name, 25);
    entry->node = node;
    // Walks the links rather than the entries, so an empty queue needs no case of its own.
    // Appending at the end serves callers in the order they asked; a name already waiting is not
    // looked for.
    AskEntry** tail = &chat().askQueue;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
    return true;
}

// Finds the entry by address, unlinks it and frees it; a pointer not in the queue is merely set to
// null. Pass a local copy, not askQueue or a next field: unlinking overwrites the link, and entry
// would change with it before the free.
void RemoveNameFromList(AskEntry*& entry) {
    if (!entry) return;
    for (AskEntry** link = &chat().askQueue; *link; link = &(*link)->next) {
        if (*link != entry) continue;
        *link = entry->next;
        void* p = entry;
        FreeMemNil(p, sizeof(AskEntry));
        break;
    }
    entry = nullptr;
}

// Each pass copies the head into a local and unlinks it, so the loop ends when askQueue becomes
// null.
void FreeNameList() {
    while (AskEntry* e = chat().askQueue) RemoveNameFromList(e);
}

AskEntry* QueueHead() { return chat().askQueue; }

uint16_t QueueCount() {
    uint16_t n = 0;
    for (AskEntry* e = QueueHead(); e; e = e->next) ++n;
    return n;
}

uint16_t QueuePosition(std::string_view name) {
    uint16_t n = 0;
    for (AskEntry* e = QueueHead(); e && !SameText(e->name.view(), name); e = e->next) ++n;
    return n;
}

AskEntry* ShowQueueBefore(uint16_t node) {
    ChatDoor& door = Door();
    AskEntry* e = QueueHead();
    // An empty queue prints nothing, not even the blank line that sets the list apart.
    if (!e) return nullptr;
    door.WriteLine({});
    for (; e && e->node != node; e = e->next) {
        door.SetSub(1, ShownName(e->name.view()));
        door.SetSub(2, std::to_string(e->node));
        door.ShowPrompt(32781);
    }
    return e;
}

void HandleModerationEvent(const ChatRec& rec) {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    switch (rec.Action) {
    case kEvModeration:
        WriteBodyLine(WithoutControls(rec.Text.view()), true);
        // The event does not say whether moderation began or ended; this node's own flag decides.
        // When it began, the sender's node is taken as the moderator.
        if (s.moderated) {
            // The moderation ended (perhaps by the channel's named moderator on another node): a
            // queue kept here is of no use any more.
            if (s.moderatorNode == s.ownNode) FreeNameList();
            s.moderated = false;
            s.moderatorNode = 0;
            s.floorHolder = 0;
            s.hasAsked = false;  // the queue he waited in is gone
        } else {
            s.hasFloor = false;
            s.hasAsked = false;
            s.moderated = true;
            s.moderatorNode = rec.FromNode;
        }
        break;
    case kEvGuest:
        s.guest = !s.guest;
        door.ShowPrompt(s.guest ? 32795 : 32794);
        break;
    case kEvAskRemoved:
        s.hasAsked = false;
        break;
    case kEvAsk:
        // Asks reach every node, but only the moderator's keeps a queue.
        if (IsModerator()) AskToSpeak(rec);
        break;
    case kEvFloor:
        if (!s.moderated) {
            door.ShowPrompt(32885);
        } else if (s.hasFloor) {
            s.hasFloor = false;
            // hasAsked stays set while the caller has the floor, so DoAsk refuses him until his
            // turn is over; clearing it here lets him ask again.
            s.hasAsked = false;
            door.ShowPrompt(32843);
        } else {
            s.hasFloor = true;
            door.ShowPrompt(32844);
        }
        break;
    default:
        break;
    }
}

}  // namespace tv::chat
