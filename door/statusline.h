// The sysop's status area below the caller's copy on the local screen (one line, two lines or the
// caller-information panel, by the node's sysop window state) and the door's three flag sets:
// the node flags of this node's record (shared with the BBS and the node manager, changed under
// the record's lock), the session flags and the caller's user flags.
#pragma once

#include <cstdint>
#include <string>

namespace tv::door {

// The node flags are NodeInfoRec.Flags (common/nodeinfo.h: kNodeKeyboard, kNodeScreenWrites ...).

// True when every bit of the mask is set.
bool TestNodeFlags(int32_t mask);
// Each change re-reads this node's record under its lock, changes it and writes it back (in
// memory only while the node file is not open).
void SetNodeFlags(int32_t mask);
void ClearNodeFlags(int32_t mask);
void ToggleNodeFlags(int32_t mask);
// One of the three next modes (sysop, local, DOS) on, the other two off; or it off.
void ToggleNextMode(int32_t mode);
bool TestSessionFlags(int32_t mask);
void SetSessionFlags(int32_t mask);
void ClearSessionFlags(int32_t mask);
bool TestUserFlags(int32_t mask);

// Gives the caller's copy the rows above the status area of the node's window state and draws it.
void DrawStatusArea();
// Fills in the status area (only while the local display is on).
void UpdateStatusLine();
// The local display switched on (status area and screen drawn) or off (the screen cleared).
void SetLocalDisplay(bool on);

// The PROMPT= entry of the environment that a sysop's shell started from the door inherits: with
// `on` set to `text` (the old entry kept aside), with `on` false the old entry back. 0 done, -7 when
// the entry cannot be set.
int SetShellPrompt(const std::string& text, bool on);

// The rows the status area takes in window state 0 to 3.
int StatusAreaRows(uint8_t state);

}  // namespace tv::door
