/*
 * Holds the program's one set of chat hooks, created on first use with every hook empty.
 */
#include "chat/hooks.h"

namespace tv::chat {

ChatHooks& chatHooks() {
    static ChatHooks hooks;
    return hooks;
}

}  // namespace tv::chat
