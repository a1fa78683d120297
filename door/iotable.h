// The local/remote I/O switch: every byte between a door and its caller passes one of the 25
// routines of IOCallbackTable. A session on a serial port gets the remote routines (modem.h, over
// the session's port object); a session at the local console gets routines that read nothing,
// drop every write and keep only the local session's online flag. Nothing above this table asks
// which kind of session it serves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::door {

struct IOCallbackTable {
    uint8_t (*ReadChar)();                                    // 0: a waiting character, else 0
    bool (*PeekChar)(uint8_t& c);                             // 1: the next character, left waiting
    bool (*CharReady)();                                      // 2
    bool (*CarrierDetect)();                                  // 3
    int32_t (*LineSpeed)();                                   // 4
    std::string (*ReadResponse)();                            // 5: a modem response
    bool (*EightDataBits)();                                  // 6
    bool (*Online)();                                         // 7
    bool (*CheckRing)();                                      // 8
    void (*SendString)(std::string_view s);                   // 9
    void (*SevenEvenParity)();                                // 10: 7 data bits, even parity
    void (*EightNoParity)();                                  // 11: 8 data bits, no parity
    void (*SendChar)(uint8_t c);                              // 12
    void (*Purge)(char kind);                                 // 13: 'I' input, 'O' output, 'B' both
    void (*PurgeAndCheckRing)();                              // 14
    void (*HangUp)(bool drainFirst);                          // 15
    void (*DrainOutput)(bool modemToo);                       // 16
    void (*SendModemString)(std::string_view s);              // 17
    bool (*ModemCommand)(std::string_view command, uint32_t waitMs);  // 18
    void (*SetSpeed)(int32_t speed);                          // 19
    void (*AskAnsi)();                                        // 20: the ANSI query
    void (*DetectRip)();                                      // 21: the ANSI answer, the RIP query
    void (*SetDtr)(bool on);                                  // 22
    void (*FullTxBuffer)();                                   // 23
    void (*TxBufferBySpeed)();                                // 24
};
static_assert(sizeof(IOCallbackTable) == 25 * sizeof(void (*)()));

// The two sets of routines.
IOCallbackTable LocalIO();
IOCallbackTable RemoteIO();
// Fills the session's table.
void InstallLocalIO();
void InstallRemoteIO();

// The speed a local session reports.
inline constexpr int32_t kLocalSpeed = 38400;

// The session's I/O at its start: with a port and a node number in the configuration the remote
// routines and the port opened at BoardConfigRec.PortBaud; otherwise the local routines. A port
// that cannot be opened ends the program (exit code 0) after "Unable to open communication port.
// Status = " and the status.
void InitCommIO();
// Gives the port back at the end of the session: output drained (the modem's too), a 16550A's
// FIFO off, hardware flow off when it was configured, the transmit ring at its full size, then
// the port closed and the object disposed. Nothing when the session opened no port.
void CloseCommPort();

}  // namespace tv::door
