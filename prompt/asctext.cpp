/*
 * Turns prompts into single text lines and back, and splits a file's contents into such lines. A
 * reader calls NextAscLine until it returns false and hands each line to DecodeAscLine; a writer
 * adds its own line ends to what EncodeAscLine returns. CaretDecode and CaretDecodedLength
 * recognize the same pairs and must be changed together.
 */
#include "prompt/asctext.h"

#include <algorithm>

namespace tv::prompt {

namespace {
// These are the codes 65 to 91, which is 1 to 27 plus 64. Both '\' (92) and '^' (94) lie outside,
// so they can follow a caret as marks of their own.
bool IsCaretLetter(unsigned char c) { return c >= 'A' && c <= '['; }
bool IsCaretControl(unsigned char c) { return c >= 1 && c <= 27; }
}  // namespace

std::string TildeEncode(std::string_view text) {
    std::string out(text);
    for (size_t i = out.size(); i > 0 && out[i - 1] == ' '; --i) out[i - 1] = '~';
    return out;
}

std::string TildeDecode(std::string_view line) {
    // A line of nothing but blanks has no such position and becomes an empty prompt.
    size_t end = line.find_last_not_of(' ');
    std::string out(line.substr(0, end == std::string_view::npos ? 0 : end + 1));
    for (size_t i = out.size(); i > 0 && out[i - 1] == '~'; --i) out[i - 1] = ' ';
    return out;
}

std::string CaretEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        if (IsCaretControl(c)) {
            out += '^';
            out += char(c + 64);
        } else if (c == '^' && i + 1 < text.size() && IsCaretLetter(text[i + 1])) {
            out += "^^";
            out += text[++i];
        } else if (c == '^' && i + 1 < text.size() && (IsCaretControl(text[i + 1]) || text[i + 1] == '\\')) {
            // Only the caret is written here; the next round encodes the character after it, so
            // '^' and ESC become "^\" and then "^[".
            out += "^\\";
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string CaretDecode(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    const size_t n = line.size();
    for (size_t i = 0; i < n; ++i) {
        if (line[i] != '^') {
            out += line[i];
        } else if (i + 2 < n && line[i + 1] == '^' && IsCaretLetter(line[i + 2])) {
            out += '^';
            out += line[i + 2];
            i += 2;
        } else if (i + 1 < n && IsCaretLetter(line[i + 1])) {
            out += char(line[i + 1] - 64);
            ++i;
        } else if (i + 2 < n && line[i + 1] == '\\' &&
                   (line[i + 2] == '\\' || (i + 3 < n && line[i + 2] == '^' && IsCaretLetter(line[i + 3])))) {
            out += '^';  // the caret before a control character or a backslash
            ++i;
        } else {
            // A caret that starts no pair stands for itself, as in "5^2" or at the end of a line.
            out += '^';
        }
    }
    return out;
}

// Pass the whole line, since characters beyond `pos` can decide whether a caret starts a pair. For
// "^^A", positions 1 and 2 give 1, and 3 gives 2.
size_t CaretDecodedLength(std::string_view line, size_t pos) {
    const size_t n = line.size();
    pos = std::min(pos, n);
    size_t count = 0;
    for (size_t i = 0; i < pos; ++count) {
        // the pairs of CaretDecode, "^^" standing apart from its letter
        const bool pair = line[i] == '^' && i + 1 < n &&
                          ((line[i + 1] == '^' && i + 2 < n && IsCaretLetter(line[i + 2])) || IsCaretLetter(line[i + 1]) ||
                           (line[i + 1] == '\\' && i + 2 < n &&
                            (line[i + 2] == '\\' || (i + 3 < n && line[i + 2] == '^' && IsCaretLetter(line[i + 3])))));
        i += pair ? 2 : 1;
    }
    return count;
}

std::string EncodeAscLine(std::string_view prompt) { return CaretEncode(TildeEncode(prompt)); }

std::string DecodeAscLine(std::string_view line) {
    // Neither '~' nor a blank belongs to a caret pair, so the end of the line can be handled
    // before the pairs are read.
    std::string prompt = CaretDecode(TildeDecode(line));
    // The cut comes after decoding because a pair is one character: a line of 320 can hold a full
    // prompt of 160.
    if (prompt.size() > kPromptMax) prompt.resize(kPromptMax);
    return prompt;
}

bool NextAscLine(std::string_view data, size_t& pos, std::string& line) {
    if (pos >= data.size()) return false;
    size_t lf = data.find('\n', pos);
    size_t stop = lf == std::string_view::npos ? data.size() : lf;
    size_t next = lf == std::string_view::npos ? data.size() : lf + 1;
    size_t eof = data.substr(pos, stop - pos).find('\x1A');
    if (eof != std::string_view::npos) {
        stop = pos + eof;
        next = data.size();  // nothing after a ^Z counts
        // A ^Z at the start of a line yields no line, while text before one is still returned as
        // the last line.
        if (eof == 0) {
            pos = next;
            return false;
        }
    }
    // One CR at most is dropped, and the test against `pos` keeps an empty line from looking back
    // into the previous one.
    if (stop > pos && data[stop - 1] == '\r') --stop;
    line.assign(data.substr(pos, stop - pos));
    pos = next;
    return true;
}

}  // namespace tv::prompt
