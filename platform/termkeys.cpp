#include "platform/termkeys.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/country.h"

namespace tv {

namespace {

// Scan codes of the letters, for Alt + letter (the key word's character is 0 then).
const uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

uint16_t Word(uint8_t scan, uint8_t ch = 0) { return uint16_t(scan << 8 | ch); }

// Modifier parameter m of an xterm sequence (1 + bits: 1 Shift, 2 Alt, 4 Ctrl) as kShift* bits.
uint8_t ShiftBits(int m) {
    if (m < 2) return 0;
    int b = m - 1;
    return uint8_t(((b & 1) ? kShiftLeft : 0) | ((b & 2) ? kShiftAlt : 0) | ((b & 4) ? kShiftCtrl : 0));
}

enum Named { kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn };

// The key word of a cursor or editing key under the modifiers.
uint16_t NamedKey(Named k, uint8_t shift) {
    // plain, Ctrl, Alt
    static const uint16_t kWords[10][3] = {
        {0x4800, 0x8D00, 0x9800}, {0x5000, 0x9100, 0xA000}, {0x4D00, 0x7400, 0x9D00}, {0x4B00, 0x7300, 0x9B00},
        {0x4700, 0x7700, 0x9700}, {0x4F00, 0x7500, 0x9F00}, {0x5200, 0x9200, 0xA200}, {0x5300, 0x9300, 0xA300},
        {0x4900, 0x8400, 0x9900}, {0x5100, 0x7600, 0xA100},
    };
    int col = (shift & kShiftCtrl) ? 1 : (shift & kShiftAlt) ? 2 : 0;
    return kWords[k][col];
}

// F1..F12 under the modifiers.
uint16_t FunctionKey(int n, uint8_t shift) {
    if (n >= 11) {
        static const uint8_t kF11[4] = {0x85, 0x87, 0x89, 0x8B}, kF12[4] = {0x86, 0x88, 0x8A, 0x8C};
        int col = (shift & kShiftAlt) ? 3 : (shift & kShiftCtrl) ? 2 : (shift & (kShiftLeft | kShiftRight)) ? 1 : 0;
        return Word(n == 11 ? kF11[col] : kF12[col]);
    }
    uint8_t base = (shift & kShiftAlt) ? 0x68 : (shift & kShiftCtrl) ? 0x5E : (shift & (kShiftLeft | kShiftRight)) ? 0x54 : 0x3B;
    return Word(uint8_t(base + n - 1));
}

InputEvent KeyEvent(uint16_t key, uint8_t shift = 0, int8_t numLock = -1) {
    InputEvent e;
    e.key = key;
    e.shift = shift;
    e.numLock = numLock;
    return e;
}

// A plain character byte or code point as a key word.
uint16_t CharKey(char32_t ch) {
    switch (ch) {
    case 13: case 10: return 0x1C0D;
    case 27: return 0x011B;
    case 8: case 127: return 0x0E08;
    case 9: return 0x0F09;
    case 0: return 0x0300;  // Ctrl+2 / Ctrl+@
    }
    if (ch < 128) return uint16_t(ch);
    return Cp437FromUnicode(ch);
}

}  // namespace

uint8_t Cp437FromUnicode(char32_t c) {
    static const std::vector<std::pair<char32_t, uint8_t>> table = [] {
        std::vector<std::pair<char32_t, uint8_t>> t;
        for (int b = 128; b < 256; ++b) t.emplace_back(Cp437ToUnicode(uint8_t(b)), uint8_t(b));
        return t;
    }();
    if (c < 128) return uint8_t(c);
    for (auto& [u, b] : table)
        if (u == c) return b;
    return 0;
}

bool TermInputDecoder::Next(InputEvent& e, bool final) {
    while (!buf_.empty()) {
        const uint8_t b0 = uint8_t(buf_[0]);
        if (b0 >= 0x80 && oneByte_) {
            // a character of the locale's one-byte set
            buf_.erase(0, 1);
            const uint16_t k = high_[b0 - 0x80] ? CharKey(high_[b0 - 0x80]) : 0;
            if (k == 0) continue;
            e = KeyEvent(k);
            return true;
        }
        if (b0 != 27) {
            // a character, UTF-8 encoded
            size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
            if (len == 0) {
                // a byte that starts no character (the rest of one cut off, a byte of another
                // character set): no key
                buf_.erase(0, 1);
                continue;
            }
            // a byte that does not go on the character (another character set, a cut-off
            // character) ends it: the lead byte is dropped and the byte is a key of its own
            bool broken = false;
            for (size_t i = 1; i < len && i < buf_.size(); ++i)
                if ((uint8_t(buf_[i]) & 0xC0) != 0x80) broken = true;
            if (broken) {
                buf_.erase(0, 1);
                continue;
            }
            // the rest of the character follows, however slow the line: a lead byte is no key
            if (buf_.size() < len) return false;
            char32_t c = len == 1 ? b0 : char32_t(b0 & (0x7F >> len));
            for (size_t i = 1; i < len; ++i) c = (c << 6) | (uint8_t(buf_[i]) & 0x3F);
            buf_.erase(0, len);
            // a character in more bytes than it needs is no character (C0h 8Dh is not Enter)
            static const char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (c < kLeast[len]) continue;
            uint16_t k = CharKey(c);
            if (k == 0) continue;
            e = KeyEvent(k);
            return true;
        }
        // An unfinished sequence: wait for the rest, or with nothing more coming the Esc key alone.
        auto unfinished = [&] {
            if (!final) return false;
            buf_.erase(0, 1);
            e = KeyEvent(0x011B);
            return true;
        };
        if (buf_.size() == 1) return unfinished();
        // Esc in front of a key's own sequence (rxvt, PuTTY): that key with Alt; a mouse report
        // carries its own Alt, so an Esc in front of one is the Esc key
        const bool mouseNext = buf_.size() >= 4 && buf_[2] == '[' && (buf_[3] == 'M' || buf_[3] == '<');
        const size_t o = buf_.size() >= 3 && buf_[1] == '\x1b' && (buf_[2] == '[' || buf_[2] == 'O') && !mouseNext ? 1 : 0;
        const uint8_t alt = o ? kShiftAlt : 0;
        const uint8_t b1 = uint8_t(buf_[1 + o]);
        // Esc and "O" or "[" that nothing goes on is no sequence begun but Alt with that key
        // (Alt+Shift+O, Alt+O with Caps Lock on): nothing more comes, or the next key follows at
        // once, a control key, Esc or a character, none of which a sequence holds
        const size_t after = 2 + o;
        const bool alone = after < buf_.size() ? uint8_t(buf_[after]) < 0x20 || uint8_t(buf_[after]) >= 0x7F : final;
        if ((b1 == '[' || b1 == 'O') && alone && o) {
            // the Esc key, then Alt with that key
            buf_.erase(0, 1);
            e = KeyEvent(0x011B);
            return true;
        }
        if ((b1 == '[' || b1 == 'O') && !alone) {
            // CSI or SS3: parameters, then a final byte from 40h to 7Eh
            size_t i = 2 + o;
            if (b1 == '[' && i < buf_.size() && buf_[i] == 'M') {
                // the three-byte mouse report: ESC [ M b x y, each plus 32
                if (buf_.size() < 6 + o) return unfinished();
                int cb = uint8_t(buf_[3 + o]) - 32, x = uint8_t(buf_[4 + o]) - 32, y = uint8_t(buf_[5 + o]) - 32;
                buf_.erase(0, 6 + o);
                e = InputEvent{};
                e.isMouse = true;
                e.mouse.col = x;
                e.mouse.row = y;
                if ((cb & 3) == 3) {
                    e.mouse.kind = MouseEvent::Release;
                    e.mouse.button = 0;
                } else {
                    e.mouse.kind = (cb & 32) ? MouseEvent::Move : MouseEvent::Press;
                    e.mouse.button = uint8_t(cb & 3);
                }
                if (cb & (64 | 128)) continue;  // the wheel, the extra buttons (back, forward)
                return true;
            }
            if (b1 == '[' && i < buf_.size() && buf_[i] == '[') {
                // the Linux console's F1 to F5: ESC [ [ A to E
                if (buf_.size() < 4 + o) return unfinished();
                const char fin = buf_[3 + o];
                buf_.erase(0, 4 + o);
                if (fin >= 'A' && fin <= 'E') {
                    e = KeyEvent(FunctionKey(fin - 'A' + 1, alt), alt);
                    return true;
                }
                continue;
            }
            // rxvt ends a numbered key with $ for Shift (an intermediate byte elsewhere)
            auto rxvtShift = [&](size_t at) {
                if (buf_[at] != '$' || b1 != '[' || at == 2 + o) return false;
                for (size_t k = 2 + o; k < at; ++k)
                    if (!std::isdigit(uint8_t(buf_[k]))) return false;
                return true;
            };
            while (i < buf_.size() && (uint8_t(buf_[i]) < 0x40 || uint8_t(buf_[i]) > 0x7E) && !rxvtShift(i)) ++i;
            if (i >= buf_.size()) return unfinished();
            std::string params = buf_.substr(2 + o, i - 2 - o);
            char fin = buf_[i];
            buf_.erase(0, i + 1);
            bool sgrMouse = !params.empty() && params[0] == '<';
            std::vector<int> p;
            {
                std::string digits = sgrMouse ? params.substr(1) : params;
                size_t pos = 0;
                while (pos <= digits.size()) {
                    size_t semi = digits.find(';', pos);
                    if (semi == std::string::npos) semi = digits.size();
                    p.push_back(std::atoi(digits.substr(pos, semi - pos).c_str()));
                    pos = semi + 1;
                }
            }
            if (sgrMouse) {
                if (p.size() < 3 || (fin != 'M' && fin != 'm')) continue;
                int cb = p[0];
                if (cb & (64 | 128)) continue;  // the wheel, the extra buttons (back, forward)
                e = InputEvent{};
                e.isMouse = true;
                e.mouse.button = uint8_t(cb & 3);
                e.mouse.col = p[1];
                e.mouse.row = p[2];
                e.mouse.kind = fin == 'm' ? MouseEvent::Release : (cb & 32) ? MouseEvent::Move : MouseEvent::Press;
                return true;
            }
            uint8_t shift = ShiftBits(p.size() >= 2 ? p[1] : (b1 == 'O' && !p.empty() ? p[0] : 0)) | alt;
            // rxvt's other forms: $ ^ @ after a numbered key for Shift, Ctrl and both, ESC [ a-d
            // for Shift and ESC O a-d for Ctrl with an arrow
            if (b1 == '[' && (fin == '$' || fin == '^' || fin == '@') && !params.empty()) {
                shift = uint8_t((fin == '$' ? kShiftLeft : fin == '^' ? kShiftCtrl : kShiftCtrl | kShiftLeft) | alt);
                fin = '~';
            } else if (fin >= 'a' && fin <= 'd' && params.empty()) {
                shift = uint8_t((b1 == '[' ? kShiftLeft : kShiftCtrl) | alt);
                fin = char('A' + (fin - 'a'));
            }
            switch (fin) {
            case 'A': e = KeyEvent(NamedKey(kUp, shift), shift); return true;
            case 'B': e = KeyEvent(NamedKey(kDown, shift), shift); return true;
            case 'C': e = KeyEvent(NamedKey(kRight, shift), shift); return true;
            case 'D': e = KeyEvent(NamedKey(kLeft, shift), shift); return true;
            case 'H': e = KeyEvent(NamedKey(kHome, shift), shift); return true;
            case 'F': e = KeyEvent(NamedKey(kEnd, shift), shift); return true;
            case 'E': e = KeyEvent(0x4C00, shift, 0); return true;  // keypad 5 without NumLock
            case 'Z': e = KeyEvent(0x0F00, kShiftLeft); return true;
            case 'P': case 'Q': case 'R': case 'S': e = KeyEvent(FunctionKey(fin - 'P' + 1, shift), shift); return true;
            case '~': {
                int n = p.empty() ? 0 : p[0];
                switch (n) {
                case 1: case 7: e = KeyEvent(NamedKey(kHome, shift), shift); return true;
                case 2: e = KeyEvent(NamedKey(kIns, shift), shift); return true;
                case 3: e = KeyEvent(NamedKey(kDel, shift), shift); return true;
                case 4: case 8: e = KeyEvent(NamedKey(kEnd, shift), shift); return true;
                case 5: e = KeyEvent(NamedKey(kPgUp, shift), shift); return true;
                case 6: e = KeyEvent(NamedKey(kPgDn, shift), shift); return true;
                }
                static const int kFn[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
                for (int f = 0; f < 12; ++f)
                    if (kFn[f] == n) {
                        e = KeyEvent(FunctionKey(f + 1, shift), shift);
                        return true;
                    }
                continue;
            }
            }
            if (b1 == 'O') {
                // keypad application codes: NumLock is on
                static const char kPad[] = "pqrstuvwxy";
                static const uint8_t kPadScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
                for (int d = 0; d < 10; ++d)
                    if (kPad[d] == fin) {
                        e = KeyEvent(Word(kPadScan[d], uint8_t('0' + d)), shift, 1);
                        return true;
                    }
                switch (fin) {
                case 'M': e = KeyEvent(0x1C0D, shift); return true;
                case 'k': e = KeyEvent(0x4E2B, shift); return true;
                case 'm': e = KeyEvent(0x4A2D, shift); return true;
                case 'j': e = KeyEvent(0x372A, shift); return true;
                case 'o': e = KeyEvent(0x352F, shift); return true;
                case 'n': e = KeyEvent(0x532E, shift, 1); return true;
                }
            }
            continue;  // a sequence that is no key of ours
        }
        // Esc + a character: Alt + that key
        buf_.erase(0, 1);
        if (b1 == 27) {
            e = KeyEvent(0x011B);
            return true;
        }
        if (b1 >= 0x80) continue;  // no Alt key: the character itself, as for an Alt + sign
        buf_.erase(0, 1);
        uint8_t c = uint8_t(tv::dos::AsciiLower(b1));
        if (c >= 'a' && c <= 'z') {
            e = KeyEvent(Word(kLetterScan[c - 'a']), kShiftAlt);
            return true;
        }
        if (c >= '1' && c <= '9') {
            e = KeyEvent(Word(uint8_t(0x78 + c - '1')), kShiftAlt);
            return true;
        }
        if (c == '0') {
            e = KeyEvent(Word(0x81), kShiftAlt);
            return true;
        }
        if (c == '-') {
            e = KeyEvent(Word(0x82), kShiftAlt);
            return true;
        }
        e = KeyEvent(CharKey(b1));
        return true;
    }
    return false;
}

}  // namespace tv
