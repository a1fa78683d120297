/*
 * Builds event records from the session's node and name, and appends a record to the chat file its
 * addressee reads, reporting each failing step separately.
 */
#include "chat/delivery.h"

#include <cstring>

#include "chat/channels.h"
#include "chat/chatfile.h"
#include "chat/session.h"

namespace tv::chat {

Delivery DeliverToArea(const ChatRec& ev, const NameRec& target) {
    ChatSession& s = chat();
    if (InPersonalChat(target)) return Delivery::kUnreachable;
    // With no chat file open, even a target in the current area takes the path below.
    if (s.chatFile && target.AreaNumber == s.currentArea)
        return s.chatFile->PutRec(ev) ? Delivery::kWritten : Delivery::kWriteFailed;
    ChannelRec rec;
    if (!ReadChannelRec(target.AreaNumber, rec)) return Delivery::kNoChannel;
    std::unique_ptr<TChatFile> other = OpenChatFile(rec);
    if (!other) return Delivery::kNoFile;
    // Held in a variable so the file is closed after a failed write too.
    const bool written = other->PutRec(ev);
    CloseChatFile(other);
    return written ? Delivery::kWritten : Delivery::kWriteFailed;
}

ChatRec OwnEvent(uint8_t action, uint16_t to) {
    const ChatSession& s = chat();
    ChatRec ev;
    // Fields not set below stay zero.
    std::memset(&ev, 0, sizeof ev);
    ev.FromNode = s.ownNode;
    ev.To = to;
    ev.Action = action;
    ev.FromName = s.ownName;
    return ev;
}

}  // namespace tv::chat
