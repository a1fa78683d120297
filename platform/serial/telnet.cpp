#include "platform/serial/telnet.h"

namespace tv::serial {

size_t TelnetFilter::FilterInput(uint8_t* data, size_t n) {
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = data[i];
        switch (state_) {
        case State::Cr:
            state_ = State::Data;
            if (b == 0 || b == '\n') break;  // CR NUL or CR LF: the client's Enter, one CR
            [[fallthrough]];
        case State::Data:
            if (b == kIac) {
                state_ = State::Iac;
            } else {
                data[out++] = b;
                if (b == '\r') state_ = State::Cr;
            }
            break;
        case State::Iac:
            if (b == kIac) {
                data[out++] = b;
                state_ = State::Data;
            } else if (b == kSb) {
                state_ = State::Sub;
            } else if (b >= kWill && b <= kDont) {
                verb_ = b;
                state_ = State::Option;
            } else {
                state_ = State::Data;  // a two-byte command (NOP, AYT, GA, ...)
            }
            break;
        case State::Option:
            state_ = State::Data;
            Answer(verb_, b);
            break;
        case State::Sub:
            if (b == kIac) state_ = State::SubIac;
            break;
        case State::SubIac:
            state_ = b == kSe ? State::Data : State::Sub;
            break;
        }
    }
    return out;
}

void TelnetFilter::Say(uint8_t verb, uint8_t option) {
    answers_.push_back(char(kIac));
    answers_.push_back(char(verb));
    answers_.push_back(char(option));
}

void TelnetFilter::Answer(uint8_t verb, uint8_t option) {
    Agreement* agreed = nullptr;  // the state the request is about
    if (verb == kDo || verb == kDont) {
        if (option == kEcho) agreed = &echoing_;
        else if (option == kSuppressGoAhead) agreed = &suppressing_;
    } else if (option == kSuppressGoAhead) {
        agreed = &clientSuppresses_;
    }
    if (!agreed) return;
    const bool wanted = verb == kDo || verb == kWill;
    if (agreed->on == wanted) return;  // already so: answering it could start a loop
    // Past a few answers the request is left unanswered, and the state stays what the client was
    // told last: its answers to the door's answers end here.
    if (agreed->answers >= kMaxAnswers) return;
    ++agreed->answers;
    agreed->on = wanted;
    if (verb == kDo || verb == kDont) Say(wanted ? kWill : kWont, option);
    else Say(wanted ? kDo : kDont, option);
}

}  // namespace tv::serial
