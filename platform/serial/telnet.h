// The telnet filter of a socket line: the caller's telnet client mixes its negotiation into the
// byte stream. Incoming IAC sequences are removed (IAC IAC is a data byte FFh), and the CR NUL or
// CR LF that a client sends for Enter is read as CR, the key a door waits for. Outgoing FFh bytes
// are doubled, so that the client reads them as data.
//
// A client that asks the door to echo, or to go without go-ahead (or offers to), is answered yes:
// the door echoes every key and never sends go-ahead, and a client left without an answer echoes
// and edits lines itself. Each is answered only when it changes, so no answer is answered again,
// and only a few times in a call: a client that answers every answer, having asked one way and
// the other in one go, would otherwise bounce them back for good. The other options stay
// unanswered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tv::serial {

class TelnetFilter {
public:
    // Filters `n` received bytes in place; returns the number of data bytes left.
    size_t FilterInput(uint8_t* data, size_t n);
    // The answers to the client's requests met so far, to be sent as they are; taken out.
    std::string TakeAnswers() {
        std::string taken;
        taken.swap(answers_);
        return taken;
    }
    // Appends `b` to `out` as the client must receive it.
    static void EncodeOutput(uint8_t b, std::string& out) {
        out.push_back(char(b));
        if (b == kIac) out.push_back(char(kIac));
    }

    static constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
    static constexpr uint8_t kEcho = 1, kSuppressGoAhead = 3;

private:
    void Answer(uint8_t verb, uint8_t option);
    void Say(uint8_t verb, uint8_t option);

    enum class State : uint8_t { Data, Cr, Iac, Option, Sub, SubIac };
    State state_ = State::Data;
    uint8_t verb_ = 0;  // the WILL, WONT, DO or DONT whose option comes next
    // An option as agreed with the client, and how often the door answered for it.
    struct Agreement {
        bool on = false;
        uint8_t answers = 0;
    };
    static constexpr uint8_t kMaxAnswers = 8;  // for one option, more than a client changing its mind needs
    Agreement echoing_, suppressing_, clientSuppresses_;
    std::string answers_;
};

}  // namespace tv::serial
