// Events for one node: written to the chat file of the area that node is in, which is this node's
// own chat file when both are in the same area, and otherwise that area's file, opened for the one
// write and closed again (only the users of that area see it).
#pragma once

#include <cstdint>

#include "chat/chatrec.h"
#include "chat/names.h"

namespace tv::chat {

enum class Delivery : uint8_t {
    kWritten,
    kWriteFailed,  // the chat file refused the record (and reported why)
    kNoChannel,    // the target's area record cannot be read
    kNoFile,       // the target's area's chat file cannot be opened
    kUnreachable,  // the target is in personal chat: no area reads events for him
};

// Writes ev to the area of target (the addressee's name record).
Delivery DeliverToArea(const ChatRec& ev, const NameRec& target);

// An event from this node under its chat name, with an empty text.
ChatRec OwnEvent(uint8_t action, uint16_t to);

}  // namespace tv::chat
