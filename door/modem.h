// The remote half of the I/O switch: the routines that talk to the caller's modem and terminal
// through the session's port object. Sending text, reading modem responses, rings, hanging up
// with its retries, modem commands with their "OK", line-speed changes, the terminal queries for
// ANSI (ESC[6n) and RIP (ESC[!), DTR and the size of the transmit ring.
//
// Every routine works on session().comm.port; the I/O table (iotable.h) calls them only while the
// session has one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::door {

// Texts shown or logged.
inline constexpr std::string_view kDrainNotice = ">  Pausing to empty the modem buffer before disconnect. Stand-by.  <";
inline constexpr std::string_view kNoHangUp = "Modem did not hangup. Delay set to: ";
inline constexpr std::string_view kNoOk = "Didn't receive OK from modem after 5 attempts";
inline constexpr std::string_view kAbortedSend = "Aborted send of ";

// The modem's answer: characters arriving within 9 ticks of each other, printable ones kept.
std::string RemoteReadResponse();
// By BoardConfigRec.RingDetect (0 ring indicator, 1 ring text, 2 carrier); a ring sets the session's
// ring flag, which is the result until it is cleared.
bool RemoteCheckRing();
void RemoteSendString(std::string_view s);
// On a failure the transmit ring is emptied.
void RemoteSendChar(uint8_t c);
void RemotePurge(char kind);
// Drains (when asked and the carrier is up), then drops DTR up to 10 times, from the eighth try
// on after the Hayes escape and ATH0; a carrier that survives it all is logged and ends the
// program with exit code 1.
void RemoteHangUp(bool drainFirst);
void RemoteDrainOutput(bool modemToo);
// Text + CR, blanks trimmed; then the output drained and the input purged.
void RemoteSendModemString(std::string_view s);
// Sends `command` up to 5 times until an answer holds "OK", waiting `waitMs` for each answer. Esc
// or the space bar at the local keyboard aborts it (false, logged).
bool SendModemCommand(std::string_view command, uint32_t waitMs);
void RemoteSetBaud(int32_t speed);
// ESC[6n, with the cursor put back over the characters a terminal that does not know it shows.
void DetectAnsi();
// Reads the answer to ESC[6n (an "R" ends it: ANSI); an ANSI terminal is asked ESC[!, and "RIP" in
// its answer makes a RIP caller. The prompt files follow the result.
void DetectRip();
void RemoteSetDtr(bool on);
void RemoteFullTxBuffer();
void RemoteTxBufferBySpeed();

// The waits of a hang-up try with DTR down: try x 200 + BoardConfigRec.HangUpDelay ms.
uint32_t HangUpWaitMs(int attempt);

}  // namespace tv::door
