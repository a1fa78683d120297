// The caller's chat session: entering chat under a chat name nobody else uses, joining the main
// channel, and the loop that polls the current channel's chat file while the caller is silent and
// handles his lines (commands, private lines, talk) when he types; leaving again. Also the repair
// of the channels' user counts and of stale name records.
//
// The loop is built from steps that tests drive one at a time for several nodes in one process;
// ChatLoop runs them for one caller until he leaves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::chat {

constexpr size_t kChatLineMax = 240;
constexpr uint16_t kChatInputMode = 424;  // line end, cursor behind the text, field colours, trimmed
constexpr const char* kChatVersion = "tvCHAT Ver 4.00";

// The session's entry after the door start-up, while the caller is online: his profile,
// conference 0, then RunChat with his name.
void EnterChat();
// Settles the chat name (another node's name makes the caller choose one), runs the chat loop as
// that name and cleans up after it (name record, node activity, the group-chat count).
void RunChat(std::string_view userName);
void ChatLoop();

// The steps of RunChat around the loop: the chat files made when missing and the name settled and
// published (false when the caller does not enter chat); then, after the loop, the name record
// cleared, the node's activity back to none and the group-chat count one less (never below 0).
bool StartChatSession(std::string_view userName);
void FinishChatSession();

// The steps of ChatLoop.
// Opens CHAT.DAT, joins the main channel and greets; false when the chat cannot begin.
bool BeginChatLoop();
// The start of each turn: waiting pages, then the chat prompt.
void StartChatTurn();
// True while the loop should go on polling: not done, no key waiting, no type-ahead, online.
bool IdleWaiting();
// One pass of the idle poll: the time slice given up and, when the poll timer has run out, the new
// events shown and the timer started again with a random interval.
void IdlePass();
// Reads the caller's line (or the next typed-ahead word), without display codes; false when none
// came.
bool ReadChatLine(std::string& line);
// Handles one line: the channel status, a command, a private line, the chat screen or talk.
void DispatchChatLine(const std::string& line);
// Leaves the chat (event 17) and closes CHAT.DAT.
void EndChatLoop();

// Counts the users of every channel from the name records of the active nodes (clearing the
// records of nodes whose caller changed) and stores the counts and the total.
void RecountChatUsers();

// The poll interval after a poll: ChatPollTicks to twice that less one tick, at random.
int32_t NextPollTicks();

}  // namespace tv::chat
