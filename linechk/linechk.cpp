#include "linechk/linechk.h"

#include "common/checkedmem.h"
#include "common/ticktimer.h"
#include "door/portregistry.h"
#include "linechk/strings.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/screen.h"
#include "platform/serial/machine.h"

#include <iostream>

namespace tv::linechk {

namespace {

const char* const kBanner[] = {"LINECHK Version 4.0", "Door line test for TORVALE"};
constexpr uint16_t kBufferSize = 2048;
constexpr uint16_t kPortOptions = 0x47;

}  // namespace

DoorSys ParseDoorSys(const std::vector<std::string>& lines) {
    DoorSys d;
    const std::string first = lines.empty() ? "" : lines[0];
    if (first == "COM0:") {
        d.Local = true;
        return d;
    }
    d.Port = uint8_t(DigitsValue(first.size() >= 4 ? first.substr(3, 1) : ""));
    d.Rate = DigitsValue(lines.size() >= 5 ? lines[4] : "");
    return d;
}

// The local screen shows the PC's characters; the line controls act as on the PC's screen. A line
// end of the program's own ("\n") on a terminal that a COM line holds in its raw mode gets the
// carriage return that the terminal no longer adds.
void LineCheck::Write(std::string_view text) {
    const int fd = out_ == &std::cerr ? 2 : out_ == &std::cout ? 1 : -1;
    const bool rawTerminal = fd >= 0 && TerminalWithoutNewLines(fd);
    std::string out;
    size_t run = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const char c = end ? 0 : text[i];
        if (end || c == '\r' || c == '\n' || c == '\b' || c == '\a') {
            out += Cp437ToUtf8(text.substr(run, i - run));
            if (c == '\n' && rawTerminal && (i == 0 || text[i - 1] != '\r') && (i + 1 == text.size() || text[i + 1] != '\r'))
                out += '\r';
            if (!end) out += c;
            run = i + 1;
        }
    }
    *out_ << out;
    out_->flush();
}

// A Linux path ("/" in it) is the system's own text, shown as it is: its letters beyond ASCII are
// no PC characters (a control character in it is shown as "?"). So is a name typed at the terminal,
// whose letters are the terminal's. A DOS path read from a file is the program's text.
void LineCheck::WritePath(std::string_view path, bool typed) {
    if (!typed && path.find('/') == std::string_view::npos) return Write(path);
    *out_ << dos::PrintableName(path);
    out_->flush();
}

void LineCheck::Line(std::string_view text) {
    Write(text);
    Write("\n");
}

void LineCheck::Say(std::string_view text) {
    Write(text);
    if (!local_) port_.WriteString(text);
}

int LineCheck::FatalStop(std::string_view text, std::string_view path, bool typed) {
    Write("Fatal Error! " + std::string(text));
    WritePath(path, typed);
    Write("\n");
    if (lastOpen_ == dos::kFileNotFound) Line("File does not exist.");
    DelayMs(2000);
    return 0;
}

bool LineCheck::KeyWaiting() { return keyboard().KeyPressed() || (!local_ && port_.CharReady()); }

bool LineCheck::CarrierHolds() {
    if (!local_) return port_.CarrierDetect();
    // The local keyboard is the caller's line: its terminal going away is a hang-up.
    return keyboard().Pending() > 0 || (keyboard_ && keyboard().CanDeliver());
}

void LineCheck::Idle() {
    if (local_)
        clock().SleepMs(10);
    else
        serial::machine().Wait(55);
}

// A pause during which the port goes on sending what it holds.
void LineCheck::Pause(int32_t ms) {
    if (local_) return DelayMs(uint16_t(ms));
    TickTimerRec t;
    StartTimer(t, SecsToTicks(ms / 1000));
    while (!TimerExpired(t)) serial::machine().Wait(55);
}

int LineCheck::Run(const std::vector<std::string>& args) {
    SetHeapError(HeapFailNil);
    TimerUnitInit();
    door::InstallPortLayers();
    Line(kBanner[0]);
    Line(kBanner[1]);
    Line("");
    if (args.empty()) {
        Line("No Config File Name Specified!");
        return 0;
    }
    // A DOS name is upper-cased, as DOS would; a Linux path ("/" in it) names its folders exactly
    // and keeps them as typed (the upper-case map would change its letters beyond ASCII). A name's
    // bytes beyond ASCII are the terminal's letters (UTF-8), not the PC's: the map would make
    // another name of them, so only its ASCII letters are upper-cased. The name is shown as typed.
    const std::string typed = TrimBlanks(args[0]);
    std::string cfgName = typed;
    if (typed.find('/') == std::string::npos)
        for (char& c : cfgName)
            if (uint8_t(c) < 0x80) c = char(UpCaseChar(uint8_t(c)));
    Write("Opening \"");
    WritePath(cfgName, true);
    Line("\" file...");
    std::string dropName, bbsName;
    {
        dos::TextReader cfg;
        lastOpen_ = cfg.Open(cfgName);
        if (lastOpen_ != 0) return FatalStop("Opening file ", cfgName, true);
        cfg.ReadLine(dropName, std::string::npos);
        cfg.ReadLine(bbsName);
    }
    // The drop file's path is taken whole: cut to 67 characters (or at the 255 of a text line) it
    // named another file, or none.
    dos::TextReader drop;
    lastOpen_ = drop.Open(dropName);
    if (lastOpen_ != 0) return FatalStop("Opening ", dropName);
    Write("Reading ");
    WritePath(dropName);
    Line("");
    std::vector<std::string> lines;
    for (std::string l; lines.size() < 5 && drop.ReadLine(l);) lines.push_back(l);
    const DoorSys d = ParseDoorSys(lines);
    local_ = d.Local;
    if (local_ && localSession_) keyboard_ = localSession_(out_);
    if (!local_) {
        drop.Close();
        // The port layer knows COM1 to COM8; anything else in the drop file is refused here.
        if (d.Port < 1 || d.Port > 8) return FatalStop("Invalid commport in DOOR.SYS");
        if (!port_.Init(uint8_t(d.Port - 1), uint32_t(d.Rate), door::kParityNone, 8, 1, kBufferSize, kBufferSize,
                        kPortOptions) ||
            door::CommStatus() != 0)
            return FatalStop("unable to open CommPort");
        port_.WriteString(std::string(kBanner[0]) + "\n\r");
        port_.WriteString(std::string(kBanner[1]) + "\n\r");
        port_.WriteString("\n\r");
    }
    Say(local_ ? "Connection is    LOCAL\n\r" : "Connection is at " + LongToText(d.Rate) + " bps" + "\n\r");
    Say("Your bbs name is " + bbsName + "\n\r");
    Say("\n\r");
    for (;;) {
        Say("Press any letter key to test send/receive or...\n\r");
        Say("Press [ENTER] to return to TORVALE!: ");
        bool carrier = true;
        while (!KeyWaiting() && (carrier = CarrierHolds())) Idle();
        if (!carrier) {
            Line("\n\rConnection broken, returning to TORVALE!");
            break;
        }
        uint8_t key = keyboard().KeyPressed() ? uint8_t(keyboard().ReadKey()) : port_.ReadChar();
        if (key == '\r') {
            Say("\n\r\n\rReceived an [ENTER], returning to TORVALE!...");
            break;
        }
        Say("\n\rCharacter received was \"" + std::string(1, char(key)) + "\"." + "\n\r");
    }
    Pause(1000);
    if (!local_) port_.ClosePort();
    return 0;
}

}  // namespace tv::linechk
