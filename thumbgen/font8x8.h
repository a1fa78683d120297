// The 8 x 8 bitmap font of the sheet labels: one glyph per CP437 byte, eight rows of one byte
// each, bit 7 the leftmost pixel. The table is generated at build time from a console font.
#pragma once

#include <cstdint>

namespace tv::thumb {

extern const uint8_t kFont8x8[256][8];

}  // namespace tv::thumb
