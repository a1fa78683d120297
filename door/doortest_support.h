// Test support for door sessions: a session of its own with a node record, a caller at the local
// console or on a COM port of an emulated PC, and the callers' ends of the line: a scripted
// Hayes modem, and a terminal (libvterm) that answers what a real one answers.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/config.h"
#include "door/iotable.h"
#include "door/output.h"
#include "door/porttest_support.h"
#include "door/session.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/serial/endpoint.h"
#include "platform/serial/machine.h"
#include "tools/testing/terminal_emulator.h"

namespace tv::door::testing {

// How often `what` occurs in `s`.
inline int Count(const std::string& s, std::string_view what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// The end of the program in a test: Halt throws this.
struct Halted : std::runtime_error {
    explicit Halted(int c) : std::runtime_error("halt " + std::to_string(c)), code(c) {}
    int code;
};
inline void ThrowHalt(int code) { throw Halted(code); }

class ScopedHaltHook {
public:
    ScopedHaltHook() { rt::SetHaltHook(ThrowHalt); }
    ~ScopedHaltHook() { rt::SetHaltHook(nullptr); }
};

// The port settings of a remote session on COM1 (a UART with RTS/CTS and its FIFO).
inline void ApplyPortSettings(BoardConfigRec& c) {
    c.CommPort = 1;
    c.NodeNumber = 1;
    c.PortBaud = 38400;
    c.PortIrq = 4;
    c.PortBase = 0x3F8;
    c.PortDriver = 0;
    c.UartOption1 = 0x02;
    c.UartOption2 = 14;
    c.UartOption3 = 15;
    c.KeyTimeoutSecs = 60;
}

// The configuration of a remote session on COM1, put back at the end.
struct SessionConfig {
    SessionConfig() { ApplyPortSettings(board().Config); }
    ~SessionConfig() { board().Config = saved; }
    BoardConfigRec saved = board().Config;
};

// A modem at the other end of the line: it takes command lines (ended by CR) and answers them by
// `answer`; it hangs up when DTR drops for the `hangUpOnDrop`-th time (0: never).
class ScriptedModem : public serial::Endpoint {
public:
    ScriptedModem() : Endpoint("modem", 65536) {}

    std::function<std::string(const std::string& line)> answer;
    int hangUpOnDrop = 1;
    std::string sent;                    // every byte the door sent
    std::vector<std::string> lines;      // its command lines, without the CR
    struct DtrChange {
        bool on;
        uint32_t ticks;                  // the BIOS tick count
    };
    std::vector<DtrChange> dtr;

    // The caller types (after the connection).
    void Type(std::string_view bytes) { in_.Push(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
    bool HungUp() const { return state_ == State::Lost; }

    void SetDtr(bool on) override {
        if (on == dtr_) return;
        dtr.push_back({on, clock().Ticks()});
        dtr_ = on;
        if (!on && hangUpOnDrop > 0 && ++drops_ >= hangUpOnDrop) state_ = State::Lost;
    }
    bool Pump() override {
        bool moved = false;
        while (!out_.Empty()) {
            const char c = char(out_.Pop());
            moved = true;
            sent += c;
            if (c != '\r') {
                line_ += c;
                continue;
            }
            lines.push_back(line_);
            if (answer) Type(answer(line_));
            line_.clear();
        }
        UpdateCts();
        return moved;
    }

private:
    std::string line_;
    int drops_ = 0;
};

// A caller's terminal on the line: libvterm draws what the door sends and its answers (the cursor
// report to ESC[6n) go back; `extra` is appended to every answer (a RIP terminal's "RIPSCRIP"
// to ESC[!), `silent` answers nothing.
class TerminalLine : public serial::Endpoint {
public:
    TerminalLine() : Endpoint("terminal", 65536) {}
    tv::testing::TerminalEmulator vt{25, 80};
    bool silent = false;
    std::string ripAnswer;   // the answer to ESC[! (empty: none)
    std::string sent;

    void Type(std::string_view bytes) { in_.Push(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
    bool Pump() override {
        bool moved = false;
        std::string piece;
        while (!out_.Empty()) {
            piece += char(out_.Pop());
            moved = true;
        }
        if (!piece.empty()) {
            sent += piece;
            vt.Feed(piece);
            const std::string reply = vt.TakeReplies();
            if (!silent) Type(reply);
            if (!silent && !ripAnswer.empty() && piece.find("\x1b[!") != std::string::npos) Type(ripAnswer);
        }
        UpdateCts();
        return moved;
    }
};

// The machine of a remote session with `line` on COM1 (a 16550A), opened by InitCommIO.
template <class Line>
struct RemoteBench {
    RemoteBench() {
        line = static_cast<Line*>(bench.m.SetLine(0, std::make_unique<Line>()));
        const serial::ComPlace place = serial::StandardComPlace(0);
        bench.m.AddUart(place.base, place.irq, serial::UartType::U16550A, 0);
    }
    tv::door::testing::PortBench bench;
    Line* line = nullptr;
};

// A door session with its own node record (local display on); installed for the test's life.
// Local sessions are on line; what reaches the caller through the output hook is in `sent`.
struct TestSession {
    TestSession() {
        s.ownNode = &node;
        node.Flags = 0x0020;
        s.master = &master;
        s.loaded = true;
        s.SetFlags(kSessLocalOnline);
        s.outputHook = [this](std::string_view b) { sent += b; };
        keyboard().Clear();
    }
    ~TestSession() { keyboard().Clear(); }
    std::string Take() {
        std::string t;
        t.swap(sent);
        return t;
    }
    DoorSession s;
    NodeInfoRec node{};
    NodeInfoMasterRec master{};
    std::string sent;
    ScopedSession use{s};
};

// A caller on a line of the test's own, without a port: what he types waits in `keys`, what the door
// sends him collects in `received`; `online` is his carrier. Installs itself in the session's I/O
// table and output hook.
struct FakeCaller {
    explicit FakeCaller(DoorSession& s) {
        Current() = this;
        s.ClearFlags(kSessLocalOnline);
        s.io.ReadChar = [] {
            FakeCaller& c = *Current();
            c.Arrive();
            if (c.keys.empty()) return uint8_t(0);
            const uint8_t k = uint8_t(c.keys[0]);
            c.keys.erase(0, 1);
            return k;
        };
        s.io.PeekChar = [](uint8_t& k) {
            Current()->Arrive();
            if (Current()->keys.empty()) return false;
            k = uint8_t(Current()->keys[0]);
            return true;
        };
        s.io.CharReady = [] {
            Current()->Arrive();
            return !Current()->keys.empty();
        };
        s.io.CarrierDetect = [] { return Current()->Online(); };
        s.io.Online = [] { return Current()->Online(); };
        s.io.SendString = [](std::string_view b) { Current()->received += b; };
        s.io.SendChar = [](uint8_t c) { Current()->received += char(c); };
        s.io.Purge = [](char kind) { Current()->purges += kind; };
        s.io.HangUp = [](bool) { Current()->online = false; };
        ConnectOutputHook();
    }
    ~FakeCaller() { Current() = nullptr; }
    // Keys that arrive `ms` after now on the program's clock.
    void TypeLater(int64_t ms, std::string text) { later.push_back({clock().LocalMs() + ms, std::move(text)}); }
    void Arrive() {
        while (!later.empty() && clock().LocalMs() >= later.front().first) {
            keys += later.front().second;
            later.erase(later.begin());
        }
    }
    bool Online() {
        Arrive();
        return online && !(dropWhenEmpty && keys.empty() && later.empty());
    }
    std::string Take() {
        std::string t;
        t.swap(received);
        return t;
    }
    static FakeCaller*& Current() {
        static FakeCaller* c = nullptr;
        return c;
    }

    std::string keys, received, purges;
    bool online = true;
    bool dropWhenEmpty = false;  // the carrier goes once every key has been read
    std::vector<std::pair<int64_t, std::string>> later;
};

}  // namespace tv::door::testing
