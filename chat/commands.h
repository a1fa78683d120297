// The chat's command words: a line that begins with "/" and a command word runs one of 31
// commands. The words are compared in table order and may be abbreviated, so the order decides
// (C is CLS, CH CHANNEL); the sysop's five words are known only to a caller with sysop rights and
// only written out in full. Here are the table, the matching and the handlers of the listings,
// channel changes, chat names, topics, highlights, ignores, invitations, pages, private lines and
// the sysop's commands; the moderation commands are reached through the session's hook, TALK and
// RESPOND are personal chat's and ACTION the action set's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chatrec.h"
#include "common/nodeinfo.h"

namespace tv::chat {

// The command codes.
enum : uint8_t {
    kCmdNone = 0,  // no command: the line is a private line
    kCmdAction = 1,
    kCmdAsk = 2,
    kCmdChannel = 3,
    kCmdExit = 4,
    kCmdGuest = 5,
    kCmdHelp = 6,
    kCmdHilite = 7,
    kCmdIgnore = 8,
    kCmdInvite = 9,
    kCmdJoin = 10,
    kCmdList = 11,
    kCmdChatScreen = 12,
    kCmdModerate = 13,
    kCmdNext = 14,
    kCmdPage = 15,
    kCmdRespond = 16,
    kCmdSkipNext = 17,
    kCmdTalk = 18,
    kCmdTopic = 19,
    kCmdUnignore = 20,
    kCmdUninvite = 21,
    kCmdUsers = 22,
    kCmdWhoAmI = 23,
    kCmdWhoNext = 24,
    kCmdName = 25,
    kCmdCls = 26,
    kCmdSysLogOff = kCmdLogOff,      // 27 to 30: also the ChatRec.Arg of event 20
    kCmdSysLockOut = kCmdLockOut,
    kCmdSysRemove = kCmdRemove,
    kCmdSysEndChat = kCmdEndChat,
    kCmdSysJoin = 31,
};

// True when typed (upper-cased) names command: with wholeWordFirst when it begins with the whole
// command word, otherwise when it is the word or an abbreviation of it.
bool MatchCommandWord(std::string_view typed, std::string_view command, bool wholeWordFirst);
// The code of a typed command word (without its "/"), 0 when it is none. The sysop's words count
// only for a caller with sysop rights.
uint8_t LookupChatCommand(std::string_view word);
// Runs command code with its argument (the trimmed rest of the line).
void RunChatCommand(uint8_t code, std::string_view argument);

// A comma-separated list of names: each part upper-cased and trimmed, up to the first empty part.
std::vector<std::string> NameList(std::string_view argument);

// The caller's profile bit, looked up again from his user record.
void RefreshProfileBit();

void ShowChatScreen();
void DoHelp();
void DoList();
void DoUsers();
void DoChannel();
// JOIN, and SYSJOIN (quiet: the arrival is not announced).
void DoJoin(std::string_view argument, bool quiet);
void DoName(std::string_view argument);
void DoWhoAmI();
void DoPage();
void DoTopic(std::string_view argument);
void DoHilite(std::string_view argument);
void DoIgnore(std::string_view argument, bool ignore);
void DoInvite(std::string_view argument, bool invite);
// LOGOFF, LOCKOUT, REMOVE and ENDCHAT: event 20 with the command to the named user's node.
void DoSysopCommand(uint8_t code, std::string_view argument);

// Writes text as a private line (event 5) to node, through the chat file of its area; nodes above
// 250 are ignored.
void SendPrivateLine(std::string_view text, uint16_t node);

// Event 20 at its addressee: the sysop logs the caller off, locks him out, sends him back to the
// main channel or ends his chat.
void ReceiveSysopCommand(const ChatRec& ev);

// The caller's standing in a channel (guest, floor, asked, the floor's holder) cleared.
void ClearChannelStanding();
// The bit of node in a set indexed by node + 1, and setting or clearing it.
bool NodeBit(const uint8_t* set, uint16_t node);
void SetNodeBit(uint8_t* set, uint16_t node, bool on);
// The node a typed name stands for; the prompts of no match (32823) and of several (32824), with
// @SUB1@ := shown, otherwise.
bool MatchName(std::string_view typed, std::string_view shown, uint16_t& node, NodeInfoRec& nodeRec);

}  // namespace tv::chat
