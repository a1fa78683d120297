// The state of one caller's chat session: who this node is in chat, the area it is in with its
// chat file and channel record, its hold on CHAT.DAT and CHTNAMES.DAT, the moderation state of its
// channel as it sees it (with the ask queue at the moderator), the ignore, highlight and
// invitation sets, the pending chat requests, the private partner, the timers and the door it
// talks through.
//
// A program has one session, reached through chat(); tests that run several nodes in one process
// give each node its own and switch between them with ScopedChat.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "chat/actions.h"
#include "chat/channels.h"
#include "chat/chatfile.h"
#include "chat/door_link.h"
#include "chat/names.h"
#include "common/descfiles.h"
#include "common/ticktimer.h"
#include "common/typedfile.h"
#include "common/users.h"
#include "platform/records.h"

namespace tv::chat {

// Bit area + 1 for every area a word can number: the configured channels may go on past area 500.
constexpr uint16_t kInvitationBits = 65535;
constexpr uint16_t kNodeBits = 251;        // bit node + 1 for nodes 0 to 250

// The caller's security flags.
enum : uint32_t {
    kSecSysop = 0x01,    // sysop rights
    kSecMayPage = 0x08,  // may page the sysop
};

// One caller waiting to speak in the moderator's ask queue (an entry of checked memory).
struct AskEntry {
    AskEntry* next;
    PString<25> name;
    uint16_t node;
};

struct ChatSession {
    ChatSession();
    // Closes what the session still holds open.
    ~ChatSession();
    ChatSession(const ChatSession&) = delete;
    ChatSession& operator=(const ChatSession&) = delete;

    // The door session; nullptr = the console door.
    ChatDoor* door = nullptr;
    ChatDoor& Door() { return door ? *door : ConsoleChatDoor(); }

    uint16_t ownNode = 0;       // BoardConfigRec.NodeNumber when the session starts
    std::string ownName;        // the chat name, at most 25 characters
    uint8_t ownGender = 0;
    uint16_t profileBit = 0;    // the caller's security profile number + 1

    uint16_t currentArea = 0;   // 0 = not in an area
    std::unique_ptr<TChatFile> chatFile;
    ChannelRec channel{};       // copy of the current area's record
    bool moderated = false;     // the current channel, as this node sees it
    uint16_t moderatorNode = 0;
    // Bit area + 1 set: the caller may enter that area. At the start every configured channel is
    // set and no node's own area (bits 1 to 251 clear).
    uint8_t invitations[(kInvitationBits + 7) / 8] = {};
    void ResetInvitations();
    // The chat loop's end: a command, a failed event write or a fatal chat report sets it.
    bool done = false;

    uint32_t securityFlags = 0;  // kSecSysop, kSecMayPage
    // The caller's user record, kept by the door (its security profile, its flags), and the users
    // database the name tests look in; nullptr while there are none.
    UsersRec* user = nullptr;
    TUsersDatabase* users = nullptr;
    // Senders whose events are not shown, and senders shown highlighted (bit node + 1).
    uint8_t ignored[(kNodeBits + 8) / 8] = {};
    uint8_t highlighted[(kNodeBits + 8) / 8] = {};
    // The caller's standing in the current channel, and at the moderator the floor's holder as
    // node + 1 (0 = nobody, so that node 0 can have the floor too).
    bool guest = false, hasFloor = false, hasAsked = false;
    uint16_t floorHolder = 0;
    // At the moderator: the callers waiting to speak in arrival order (at most 26).
    AskEntry* askQueue = nullptr;
    // Pending requests for personal chat: the CRC of the requesting node's chat name, 0 for none.
    uint32_t requests[kNodeBits] = {};
    std::string partner;  // the target of the last private line ("//" sends to him again)
    ActionTable actions;  // the current channel's action words

    ChannelFileState channels;  // CHAT.DAT
    TypedFile names;            // CHTNAMES.DAT
    TickTimerRec idleTimer{};   // InputPending's 10 seconds
    TickTimerRec pollTimer{};   // the next poll of the chat file

    // The door services' state: SECLEVEL.DAT while open, and the current conference.
    dos::Handle secLevel = dos::kNoHandle;
    ConfDescRec conference{};

    // Steps of the session that other parts of the chat provide: ending this node's moderation of
    // the current channel (with its ask queue) and loading the current channel's action set (by
    // default LoadActionSet of the channel's ActionSet).
    std::function<void()> endModeration;
    std::function<void()> loadActionSet;
    // The list of the other users in the current area, shown after a join.
    std::function<void()> showWhoIsHere;
    // The moderation commands (MODERATE, ASK, NEXT, WHONEXT, SKIPNEXT, GUEST by their command
    // codes) with their argument.
    std::function<void(uint8_t code, std::string_view argument)> moderationCommand;
};

// The program's session, or the one a ScopedChat installed.
ChatSession& chat();

// Makes s the current session for the life of the scope.
class ScopedChat {
public:
    explicit ScopedChat(ChatSession& s);
    ~ScopedChat();
    ScopedChat(const ScopedChat&) = delete;
    ScopedChat& operator=(const ScopedChat&) = delete;

private:
    ChatSession* previous_;
};

}  // namespace tv::chat
