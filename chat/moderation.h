// Moderated channels. While a channel is moderated only its moderator, the callers he made guests
// and the one caller who has the floor may talk; the others ask to speak (ASK) and wait in the
// moderator's ask queue, and the moderator hands the floor on (NEXT). The queue lives only in the
// moderator's memory; the other nodes learn the moderation from the channel record and events 9,
// 10, 12, 13 and 14.
#pragma once

#include <cstdint>
#include <string_view>

#include "chat/chatrec.h"
#include "chat/session.h"

namespace tv::chat {

constexpr uint16_t kAskQueueLimit = 26;

// True when BoardConfigRec.ModerateRule lets this caller start moderating the current channel:
// rule 0 the owner of a node's area or the channel's named moderator, 1 only the owner, 2 only the
// named moderator, any other value nobody.
bool MayStartModeration();

// The commands. Each one that needs the moderator answers prompt 32854 to anybody else.
void DoModerate(std::string_view argument);  // starts or ends the moderation of the current channel
void DoAsk(std::string_view argument);
void DoNext(std::string_view argument);
void DoWhoNext(std::string_view argument);
void DoSkipNext(std::string_view argument);
void DoGuest(std::string_view argument);  // toggles guest status of the named users (a comma list)
// The command of code kCmdModerate, kCmdAsk, kCmdNext, kCmdWhoNext, kCmdSkipNext or kCmdGuest (the
// session's moderation hook).
void RunModerationCommand(uint8_t code, std::string_view argument);
// The moderator's part of the channel status: the names waiting, or prompt 32853.
void ShowAskQueue();

// The ask queue of this node.
bool AddNameToList(std::string_view name, uint16_t node);  // false when no memory is left
void RemoveNameFromList(AskEntry*& entry);                  // entry := nullptr
void FreeNameList();
AskEntry* QueueHead();
uint16_t QueueCount();
// The number of entries in front of the first one named `name` (case ignored); the count when
// there is none.
uint16_t QueuePosition(std::string_view name);
// Shows the entries before node's entry (prompt 32781 each) and returns that entry; nullptr, after
// showing the whole queue, when node has none.
AskEntry* ShowQueueBefore(uint16_t node);

// True while this node moderates its current channel.
bool IsModerator();
// Events 9, 10, 12, 13 and 14 addressed to this node.
void HandleModerationEvent(const ChatRec& rec);

}  // namespace tv::chat
