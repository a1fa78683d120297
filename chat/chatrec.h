// The chat event: what one node tells the others of an area through the area's ring file. In
// memory a ChatRec is 293 bytes; on disk only its 38-byte head and the used part of its text are
// stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/records.h"

namespace tv::chat {

// ChatRec.Action
enum : uint8_t {
    kEvNone = 0,            // never written
    kEvJoined = 1,
    kEvLeftArea = 2,
    kEvRequestAnswered = 3,
    kEvTalk = 4,
    kEvPrivate = 5,         // text "@1F@" + line + "@07@"
    kEvTopic = 6,
    kEvAction = 7,          // Arg = action record number in the channel's action set
    kEvUninvited = 8,
    kEvModeration = 9,
    kEvGuest = 10,
    kEvRequestChat = 11,
    kEvAskRemoved = 12,
    kEvAsk = 13,
    kEvFloor = 14,
    kEvDefaultAction = 15,  // Arg = action record number in DEFAULT
    kEvInvited = 16,
    kEvLeftChat = 17,
    kEvNameChanged = 18,    // FromName = old name, Text = new name
    kEvSysopCommand = 20,   // Arg = kCmdLogOff ... kCmdEndChat
};

// ChatRec.Arg of a sysop command.
enum : int32_t {
    kCmdLogOff = 27,
    kCmdLockOut = 28,
    kCmdRemove = 29,
    kCmdEndChat = 30,
};

constexpr uint16_t kToEverybody = 999;  // ChatRec.To: everybody in the area

struct ChatRec {
    le16         FromNode;
    le16         To;            // a node, or kToEverybody
    uint8_t      Action;
    le32s        Arg;
    PString<25>  FromName;
    uint8_t      TargetGender;  // 1 male, 2 female, else not given
    uint8_t      SenderGender;
    PString<255> Text;
};
static_assert(sizeof(ChatRec) == 293);
static_assert(offsetof(ChatRec, To) == 2);
static_assert(offsetof(ChatRec, Action) == 4);
static_assert(offsetof(ChatRec, Arg) == 5);
static_assert(offsetof(ChatRec, FromName) == 9);
static_assert(offsetof(ChatRec, TargetGender) == 35);
static_assert(offsetof(ChatRec, SenderGender) == 36);
static_assert(offsetof(ChatRec, Text) == 37);

constexpr uint32_t kChatRecHead = 38;                 // stored before the text's characters
constexpr uint32_t kChatRecMax = sizeof(ChatRec);     // the largest stored record

// The stored size of rec: its head and the characters of its text.
inline uint32_t StoredSize(const ChatRec& rec) { return kChatRecHead + uint32_t(rec.Text.len); }

// True when rec could have been written by a node: a sender 0 to 250, an addressee 0 to 250 or
// 999, a known action and, for a sysop command, a known command. A reader that the writers lapped
// finds pieces of newer records at its position and must not take them for events.
bool PossibleChatRec(const ChatRec& rec);

}  // namespace tv::chat
