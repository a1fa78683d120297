// A door session's start and end: the local console with its scroll-back and the door output, the
// node number and the database engine, and the BBS files the session reads, opened in their order
// (FILELOCK.DAT, SECLEVEL.DAT, the user wrapper, LANGDESC.DAT, the prompt files, the capture file,
// CONFDESC.DAT and .UX, the conference's message base, the users database); and their closing.
// Failures go to the door's fatal reporter or, where no session exists yet, end the program with a
// console message.
#pragma once

#include <cstdint>
#include <string>

namespace tv::door {

inline constexpr uint32_t kFileLockSize = 26;

// The scroll-back (BoardConfigRec.ScrollbackSize KB; 0 means none), the caller's copy on the whole
// screen, the output hooked to the caller, the screen cleared, the door's hooks installed.
void OpenLocalConsole();
// BoardConfigRec.OptionFlags: node 0 takes its node id from AUTONODE.DAT.
inline constexpr int32_t kAutoNodeIds = 0x8000;
// Settles BoardConfigRec.NodeNumber (automatic node ids) and starts the engine in network mode.
void InitNodeId();
// Record 0 of LANGDESC.DAT into the session's language.
bool LoadLanguageDesc();
// Opens the session files once; a second call does nothing until CloseSessionFiles.
void OpenSessionFiles(bool keepLanguage, bool loadConference0);
// Closes them; the result of the last close.
uint16_t CloseSessionFiles(bool keepProfileFile);
// The conference of CONFDESC.DAT into the session.
bool LoadConference(uint16_t n);

}  // namespace tv::door
