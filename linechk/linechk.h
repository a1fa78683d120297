// LINECHK: a door that tests a caller's connection. It reads its configuration file (the drop
// file's path and the BBS name), reads DOOR.SYS, opens the caller's port with its own UART-only
// port layer (or notices a local session), greets the caller and echoes every key until Enter or
// the loss of carrier. Every caller message goes to the local screen and to the port. The exit
// code is always 0.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "door/uart.h"

namespace tv::linechk {

// What LINECHK takes from DOOR.SYS: line 1 "COM0:" for a local session, else the digit in its
// fourth place is the port; the digits of line 5 are the locked rate.
struct DoorSys {
    bool Local = false;
    uint8_t Port = 0;  // 1 = COM1
    int32_t Rate = 0;
};
DoorSys ParseDoorSys(const std::vector<std::string>& lines);

class LineCheck {
public:
    // `console` is the local screen; `keyboard`: a local keyboard is there to type on (without one
    // a local session could never end).
    LineCheck(std::ostream& console, bool keyboard) : out_(&console), keyboard_(keyboard) {}
    // Asked when the drop file tells a local session, before its first words: gives the local
    // screen's stream for the rest of the run and whether a local keyboard is there. Without it
    // the constructor's stay.
    using LocalSession = std::function<bool(std::ostream*& console)>;
    void SetLocalSession(LocalSession local) { localSession_ = std::move(local); }
    // Runs the program on its parameters (without the program name); returns the exit code.
    int Run(const std::vector<std::string>& args);

private:
    void Write(std::string_view text);      // to the local screen
    void WritePath(std::string_view path, bool typed = false);  // a file's path to the local screen
    void Line(std::string_view text);       // a console line
    void Say(std::string_view text);        // to the screen and the caller
    // The message (and the path it names), a pause, the end.
    int FatalStop(std::string_view text, std::string_view path = {}, bool typed = false);
    bool KeyWaiting();
    bool CarrierHolds();
    void Idle();
    void Pause(int32_t ms);

    std::ostream* out_;
    bool keyboard_;
    LocalSession localSession_;
    bool local_ = false;
    uint16_t lastOpen_ = 0;  // DOS result of the last file open
    door::TUartPort port_;
};

}  // namespace tv::linechk
