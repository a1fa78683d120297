// The door output: everything a door writes for its caller goes through DoorWrite. A write passes
// the output interpreter (localscreen.h), which draws the sysop's copy and fills the output buffer
// (codes expanded, colours turned into ANSI); the buffer goes through the stream tracker to the
// output hook (SendToCaller, the caller's line) and the capture file. A line end is the unit of
// paging: each one is counted, a full page pauses at the more prompt, and a caller's key in the
// abort set stops the output until the next input or clear.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::door {

// Writes display text to the door output (dropped while the output is stopped).
void DoorWrite(std::string_view text);
// The same followed by a line end (CR LF).
void DoorWriteLn(std::string_view text = {});
// Prompt n (prompts.h), without and with a line end.
void DisplayPrompt(int n);
void DisplayPromptLn(int n);
// Writes what a caller typed: display codes have no effect, so that no caller can clear the screen
// or wait for Enter by typing a code.
void WriteRaw(std::string_view text);

// Character 7 to the caller (I/O slot 12); also 220 Hz for 200 ms locally with the node's bell flag.
void RingBell();
// The caller's screen cleared (ESC[H ESC[2J for an ANSI caller, a CR after it for a RIP caller, a
// form feed for any other), the page counter reset keeping the no-pause flag, the tracker homed,
// the local screen redrawn.
void ClearScreen();
// ESC [ row ; column f.
void AnsiGotoXY(int col, int row);

// The output hook of a connected caller: the bytes go to I/O slot 9 while slot 7 reports him online.
void SendToCaller(std::string_view bytes);
void ConnectOutputHook();
void DisconnectOutputHook();

// Paging. ResetPageCounter clears the no-pause and abort flags and sets the lines until the pause
// from the local screen (local session), the RIP page length or the caller's page length.
void ResetPageCounter();
// Runs at every line end of the output (the session's after-line hook): counts the line and
// pauses at a full page, checks for a key that stops the output, notes a caller gone.
void CountOutputLine();
// A waiting key in the abort set stops the output.
void CheckOutputAbort();
// The pause hook (MorePrompt unless the session set another), the attribute kept.
void CallPauseHook();
// "More?" with C, N and (when stopping is allowed) S; C is the default.
void MorePrompt();
// The abort set: the space bar alone.
void ResetAbortKeys();

// Ends the call: unless `reason` is 4 or 7 the caller is told his minutes left and thanked
// (prompts 1396 and 1397), then the output drained, the line hung up and the local screen switched
// off.
void LogOffCaller(uint8_t reason);

}  // namespace tv::door
