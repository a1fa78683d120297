// tvCHAT, the multi-user chat door: the program's main block, its command line and usage, the door
// start-up and shut-down of a chat session (the caller logged on from the BBS's drop file or, when
// the sysop starts the program by hand with a user name, locally), and the exit handler that
// reports a run-time error with its address.
//
// Several nodes run on one machine, each in its own TVWORK\NODEn below the BBS home: the number
// of each comes from the automatic node ids (AUTONODE.DAT, with node number 0 in BOARDCFG.DAT and
// automatic ids on) or from its node switch /N:n.
#pragma once

#include <string>
#include <vector>

namespace tv::chat {

constexpr const char* kProgramName = "TVCHAT";

struct ChatCommandLine {
    bool usage = false;     // "/?", or a command line the program cannot use
    std::string userName;   // a local start without the BBS
    int node = -1;          // /N:n; -1 = as configured
};

// "/?" and the node switch (/N:n or /N n, 0 to 250); the other words make the user name. Any other
// switch asks for the usage.
ChatCommandLine ParseChatCommandLine(const std::vector<std::string>& args);

// The help screen on the console, then the end of the program with exit code 0.
[[noreturn]] void ShowUsage();

// Chains the exit procedure that, after a run-time error, shows on the bottom row "A critical
// error has occurred.  Terminating tvCHAT.", the error number and address and the version, and
// keeps the run time from printing its own message.
void InstallChatExit();

// The door's start for a chat session: the node number, the console, the caller's line, the
// caller (drop file or users database), the session files, the caller's node record and the
// chat's link to the door. Ends the program (exit code 0 after a message) when it cannot start.
void DoorStartUp(const ChatCommandLine& commandLine);
// Closes what the start-up opened, saves what the chat changed of the caller's record and puts
// the node's record back as the start found it.
void DoorShutDown();

// The main block; the exit code.
int RunTvChat(const std::vector<std::string>& args);

}  // namespace tv::chat
