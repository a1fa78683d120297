// Where bytes for the caller's terminal go outside the door output: the RIP mouse fields and the
// clearing of them. The local/remote I/O switch fills the session's sink with its send-string
// routine; without one (a local session, a test) nothing is sent.
#pragma once

#include <string_view>

namespace tv::door {

class CallerSink {
public:
    virtual ~CallerSink() = default;
    virtual void SendString(std::string_view bytes) = 0;
};

}  // namespace tv::door
