/*
 * Turns keys into command codes by walking a table of length-prefixed entries. ReadKeyCommand
 * gathers key bytes and asks MatchKeySequence again after each key, reading on only while the
 * answer is a partial match. No state is kept between calls.
 */
#include "door/keymatch.h"

#include <algorithm>
#include <vector>

#include "platform/country.h"

namespace tv::door {

uint8_t ControlOf(uint8_t c) {
    // Upper-casing comes first, so 'k' becomes 'K' (4Bh) and then 0Bh. "@" stays as it is and so
    // never becomes 0, the mark of an extended key.
    c = uint8_t(tv::dos::AsciiUpper(c));
    return c >= 'A' && c <= '_' ? uint8_t(c - 0x40) : c;
}

int MatchKeySequence(std::string_view table, const uint8_t* typed, int count, uint8_t& command, int& entryPos) {
    for (size_t at = 0; at < table.size();) {
        const int n = uint8_t(table[at]);
        // The command byte lies at at + n, so an entry cut short ends the search unread.
        if (n == 0 || at + size_t(n) >= table.size()) break;
        const int keys = n - 1;
        const int compare = std::min(keys, count);
        bool same = true;
        for (int i = 0; i < compare && same; ++i) same = uint8_t(table[at + 1 + size_t(i)]) == typed[i];
        if (same) {
            entryPos = int(at);
            if (keys == count) {
                command = uint8_t(table[at + size_t(n)]);
                return kKeysFull;
            }
            return keys > count ? kKeysPartial : kKeysNoMatch;  // a shorter entry decides too
        }
        // Skips the length byte and its n bytes.
        at += size_t(n) + 1;
    }
    return kKeysNoMatch;
}

uint8_t ReadKeyCommand(std::string_view table, const std::function<uint16_t()>& readKey, uint16_t& key,
                       bool foldControls) {
    std::vector<uint8_t> typed;
    for (;;) {
        key = readKey();
        const uint8_t ch = uint8_t(key), scan = uint8_t(key >> 8);
        // Taken before the push: only a lone first key can give command 1.
        const bool first = typed.empty();
        if (ch == 0) {
            typed.push_back(0);
            typed.push_back(scan);
        } else {
            typed.push_back(!first && foldControls ? ControlOf(ch) : ch);
        }
        uint8_t command = 0;
        int pos = 0;
        switch (MatchKeySequence(table, typed.data(), int(typed.size()), command, pos)) {
        case kKeysFull: return command;
        case kKeysPartial: continue;
        default: return first && ch >= 32 && ch != 127 ? 1 : 0;
        }
    }
}

}  // namespace tv::door
