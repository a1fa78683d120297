// The bytes a terminal sends, turned into BIOS key words and mouse reports: UTF-8 characters (as
// CP437), control keys, the xterm cursor, function and keypad sequences with their modifiers
// (Shift, Ctrl, Alt) in the xterm and the rxvt forms, the Linux console's F1-F5, keypad
// application codes (which tell that NumLock is on), Esc + a letter as Alt + that letter, and
// xterm mouse reports (SGR and the older three-byte form). A terminal in a locale of one-byte
// characters (ISO-8859-1, ...) sends its letters as those bytes, not as UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace tv {

class TermInputDecoder {
public:
    void Feed(std::string_view bytes) { buf_.append(bytes); }
    // Takes the next whole event. With `final` (no more bytes are coming now) an incomplete
    // sequence is given up: a lone Esc is the Esc key. A character cut off after its first bytes
    // is kept until the rest comes (or a byte that cannot go on it, which drops it).
    bool Next(InputEvent& e, bool final);
    // True when bytes of an unfinished key sequence (one that starts with Esc) are held.
    bool HasPartial() const { return !buf_.empty() && buf_[0] == '\x1b'; }
    // Bytes 80h-FFh are characters of one byte each: `high[b - 0x80]` is the character of byte b
    // (0 for none). Without it they are read as UTF-8.
    void UseOneByteCharset(const std::array<char32_t, 128>& high) {
        high_ = high;
        oneByte_ = true;
    }

private:
    std::string buf_;
    std::array<char32_t, 128> high_{};
    bool oneByte_ = false;
};

// The CP437 code of a Unicode character, 0 when it has none.
uint8_t Cp437FromUnicode(char32_t c);

}  // namespace tv
