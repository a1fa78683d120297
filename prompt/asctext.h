// The text form of a prompt file (.ASC): one prompt a line, so that prompts can be edited with
// other tools and exchanged. A line is the prompt after two conversions, the tilde code and then
// the caret code; reading a line undoes them in the opposite order and cuts the prompt to 160
// characters. The list editor shows and edits prompts in this form too.
//
// Tilde code: every blank at the end of a prompt is written as '~', so that no editor strips it.
// A prompt that really ends in '~' (before any blanks at its end) comes back with blanks there.
//
// Caret code, so that a line holds no control characters:
//   - a character with code 1 to 27 is '^' and the character 64 above it ("^[" is ESC);
//   - a '^' followed by a character from 'A' to '[' is "^^" and that character ("^^A" is "^A");
//   - a '^' followed by a character of code 1 to 27, or by '\', is "^\" (so '^' and ESC are
//     "^\^[", which would otherwise read back as "^[");
//   - every other character (code 0, codes 28 to 31, a '^' before anything else) stays.
// Every prompt that does not end in '~' survives a write and a read unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tv::prompt {

// The longest prompt.
constexpr size_t kPromptMax = 160;

std::string TildeEncode(std::string_view text);
// Blanks at the end are removed, then every '~' at the end of what remains becomes a blank.
std::string TildeDecode(std::string_view line);
std::string CaretEncode(std::string_view text);
std::string CaretDecode(std::string_view line);

// How many characters of the prompt the first `pos` characters of its line stand for: a caret
// pair is one character, and of "^^" and the letter after it the "^^" is the caret and the letter
// itself. A pair cut by `pos` counts whole.
size_t CaretDecodedLength(std::string_view line, size_t pos);

// A prompt as its line of the text form, never cut (up to twice the prompt's length).
std::string EncodeAscLine(std::string_view prompt);
// A line of the text form, of any length, as its prompt (at most 160 characters).
std::string DecodeAscLine(std::string_view line);

// The next line of a text file's contents from `pos` on: lines end in CR LF or LF and may be of
// any length; a ^Z ends the file. False at the end; `pos` moves past the line.
bool NextAscLine(std::string_view data, size_t& pos, std::string& line);

}  // namespace tv::prompt
