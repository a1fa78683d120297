/*
 * Logs each tone in one program-wide record, rings the terminal's bell if there is one, then waits
 * out the length.
 */
#include "platform/speaker.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/screen.h"

namespace tv {

SpeakerLog& speaker() {
    static SpeakerLog log;
    return log;
}

void SoundTone(uint16_t hz, uint16_t ms) {
    SpeakerLog& s = speaker();
    ++s.tones;
    s.lastHz = hz;
    s.lastMs = ms;
    if (screen().HasTerminal() && StdoutIsTty()) {
        std::fputc('\a', stdout);
        // Without a flush the bell could sit in the buffer until after the wait.
        std::fflush(stdout);
    }
    clock().SleepMs(ms);
}

}  // namespace tv
