// The door's key-sequence matcher: a stream of keys becomes command codes by a key table of single
// keys, two-key sequences such as ^K B and extended keys. A table is a run of entries, each a
// length byte n, n - 1 key bytes (an extended key as 0 and its scan code) and a command byte,
// ended by a length byte 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace tv::door {

// The character upper-cased; "A" to "_" become their control characters.
uint8_t ControlOf(uint8_t c);

enum : int { kKeysNoMatch = 0, kKeysPartial = 1, kKeysFull = 2 };
// The first entry whose keys begin with (or, when shorter, are all within) `typed` decides: the
// same length is a full match (command set), a longer entry a partial one, a shorter none. `entryPos` is the
// entry's offset in the table.
int MatchKeySequence(std::string_view table, const uint8_t* typed, int count, uint8_t& command, int& entryPos);

// Reads keys (character in the low byte, scan code in the high byte) until a command is known.
// A printable first key that begins no entry gives command 1, any other unknown sequence 0.
// With `foldControls` every key after the first counts as its control form.
uint8_t ReadKeyCommand(std::string_view table, const std::function<uint16_t()>& readKey, uint16_t& key,
                       bool foldControls);

}  // namespace tv::door
