// The telnet filter of a socket line: the caller's telnet client mixes its negotiation into the
// byte stream. Incoming IAC sequences are removed (IAC IAC is a data byte FFh), and the CR NUL or
// CR LF that a client sends for Enter is read as CR, the key a door waits for. Outgoing FFh bytes
// are doubled, so that the client reads them as data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tv::serial {

class TelnetFilter {
public:
    // Filters `n` received bytes in place; returns the number of data bytes left.
    size_t FilterInput(uint8_t* data, size_t n);
    // Appends `b` to `out` as the client must receive it.
    static void EncodeOutput(uint8_t b, std::string& out) {
        out.push_back(char(b));
        if (b == kIac) out.push_back(char(kIac));
    }

    static constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

private:
    enum class State : uint8_t { Data, Cr, Iac, Option, Sub, SubIac };
    State state_ = State::Data;
};

}  // namespace tv::serial
