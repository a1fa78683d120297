// The PC speaker. A tone sounds for its length: the program waits that long on its clock, and a
// terminal that shows the screen rings its bell. Tests read what was sounded.
#pragma once

#include <cstdint>

namespace tv {

struct SpeakerLog {
    int tones = 0;
    uint16_t lastHz = 0, lastMs = 0;
};
SpeakerLog& speaker();

void SoundTone(uint16_t hz, uint16_t ms);

}  // namespace tv
