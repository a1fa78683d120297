// The periodic checks of a session (every 10 seconds of waiting for the caller): the time left, the
// node record that other programs change (security profile, log-off request, local display,
// capture), and the warnings before the end of the call.
#pragma once

namespace tv::door {

// Reads this node's record, redraws the status line, ends the call when its time is up or another
// program asked for it, takes a new security profile from the node record, and makes the local
// display and the capture file follow the node flags.
void CheckSession();
// A line end and the warning of `kind`: 0 to 3 show prompts 17 to 20; in sysop chat kinds 0 and 2
// only ring the bell.
void WarnTimeLeft(int kind);
// Once a session, when a minute or less is left: WarnTimeLeft(2).
void WarnLastMinute();
// Opens CAPTURE.<node> in the home (continued at its end) while node flag 4000h asks for it, and
// closes it when the flag is cleared; a file that cannot be opened leaves capture off.
void ToggleCapture();

}  // namespace tv::door
