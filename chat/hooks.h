// The places where the chat loop and the event display call into the parts of the chat that live
// in modules of their own: the command words with their handlers, private lines, the chat screen,
// actions and personal chat. The program fills them in at start (InstallChatModules); a hook left
// empty does the least that keeps the chat usable (see each one).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "chat/chatrec.h"

namespace tv::chat {

// The four texts of an action record.
struct ActionTexts {
    std::string actor, target, others, noTarget;
};

// ExpandActionText's to-mode.
enum : uint8_t { kToModeName = 0, kToModeEverybody = 1, kToModeYou = 2 };

struct ChatHooks {
    // The code 1 to 31 of a command word (upper-cased, without its "/"), 0 when it is none. Empty:
    // only EXIT and QUIT (4) and the moderation words are known.
    std::function<uint8_t(std::string_view word)> lookupCommand;
    // Runs command `code` with the trimmed argument. Empty: EXIT and QUIT end the chat, the
    // moderation commands run, every other code does nothing.
    std::function<void(uint8_t code, std::string_view argument)> runCommand;
    // Sends a private line to a node. Empty: the event is written to the current chat file when
    // the node is in the current area.
    std::function<void(std::string_view text, uint16_t node)> sendPrivateLine;
    // The chat screen of "?". Empty: nothing.
    std::function<void()> showChatScreen;
    // A talk line tried as an action: 0 handled with a message, 1 not an action, 2 sent with its
    // echo in `echo`. Empty: 1.
    std::function<uint8_t(std::string_view line, std::string& echo)> doActionLine;
    // The texts of action record `number` of action set `set`. Empty: false (nothing is shown).
    std::function<bool(std::string_view set, int32_t number, ActionTexts& texts)> readAction;
    // An action template with its macros replaced. Empty: the template unchanged.
    std::function<std::string(std::string_view tmpl, std::string_view toName, std::string_view fromName,
                              uint8_t targetGender, uint8_t senderGender, uint8_t toMode)>
        expandAction;
    // The personal chat through the file of that name ("PVT" + node). Empty: nothing.
    std::function<bool(std::string_view name)> personalChat;
};

// The program's hooks.
ChatHooks& chatHooks();

}  // namespace tv::chat
