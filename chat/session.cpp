/*
 * Sets up and tears down a session, and picks the one chat() returns: that of the ScopedChat in
 * force, or else a static one built at the first call.
 */
#include "chat/session.h"

#include "chat/events.h"
#include "chat/moderation.h"
#include "common/checkedmem.h"

namespace tv::chat {

namespace {
ChatSession* g_current = nullptr;
}  // namespace

void ChatSession::ResetInvitations() {
    BitsFill(invitations, kInvitationBits);
    for (uint16_t b = 1; b <= kNodeAreas; ++b) BitClear(invitations, b);
}

ChatSession::ChatSession() {
    ResetInvitations();
    // Reads the channel when called, not here, so it follows the area the session is in by then.
    loadActionSet = [this] { LoadActionSet(channel.ActionSet.view()); };
    endModeration = [] { DoModerate({}); };
    showWhoIsHere = ShowWhoIsHere;
    moderationCommand = RunModerationCommand;
}

ChatSession::~ChatSession() {
    while (AskEntry* e = askQueue) {
        askQueue = e->next;
        void* p = e;
        FreeMemNil(p, sizeof(AskEntry));
    }
    chatFile.reset();
    for (dos::Handle h : {channels.handle, names.handle, secLevel})
        if (h != dos::kNoHandle) dos::Close(h);
}

ChatSession& chat() {
    static ChatSession program;
    return g_current ? *g_current : program;
}

// Nested scopes must end in reverse order, since each puts back the pointer it found.
ScopedChat::ScopedChat(ChatSession& s) : previous_(g_current) { g_current = &s; }
ScopedChat::~ScopedChat() { g_current = previous_; }

}  // namespace tv::chat
