/*
 * Tests sender, addressee, action and command against their ranges; text, name and genders are not
 * looked at.
 */
#include "chat/chatrec.h"

#include "common/nodeinfo.h"

namespace tv::chat {

bool PossibleChatRec(const ChatRec& rec) {
    if (rec.FromNode > kMaxNode) return false;
    if (rec.To > kMaxNode && rec.To != kToEverybody) return false;
    // 19 lies inside the range but names no action.
    if (rec.Action == kEvNone || rec.Action > kEvSysopCommand || rec.Action == kEvNameChanged + 1) return false;
    if (rec.Action == kEvSysopCommand && (rec.Arg < kCmdLogOff || rec.Arg > kCmdEndChat)) return false;
    return true;
}

}  // namespace tv::chat
