// The sysop's function keys at the local keyboard while a caller is on, and the " Security Check "
// that guards them (BoardConfigRec.SysopCheckMode: 0 none, 2 refuse every key, else ask for the
// sysop password). What is typed into the check is never shown or logged.
#pragma once

#include <cstdint>

namespace tv::door {

// Results of a sysop key for the wait that polled it.
enum : int { kSysopNothing = 0, kSysopGoOn = 1, kSysopEndWait = 2 };

// The scan codes the dispatcher takes: 17, 22, 31, 32, 38, 45-47, 59-68, 120-130.
bool IsSysopKeyScan(uint8_t scan);
// Handles scan code `scan` (17, 22, 31, 32, 38, 45-47, 59-68, 120-130) after the security check.
int SysopKeyDispatch(uint8_t scan);
bool SysopSecurityCheck();
// Installs SysopKeyDispatch as the session's sysop key service.
void InstallSysopKeys();

}  // namespace tv::door
