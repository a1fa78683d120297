/*
 * Recognises file names in the columns of a listing and gathers a file's description into wrapped
 * lines. ForEachWord drives both the wrapping and the short description; a callback that returns
 * false ends its walk. LineCount carries the state between AppendDescription calls, so each
 * further piece of text continues on the last line until Reset empties the entry.
 */
#include "filedb/entry.h"

#include <algorithm>

#include "filedb/text.h"

namespace tv::filedb {

namespace {

// Characters that no file name of the listings holds: control characters and blank, quotes,
// ' to ,, /, : to ?, [ to ], ` and the small letters, |, 7Fh and everything above.
bool BadNameChar(uint8_t c) {
    return c <= 0x20 || c == 0x22 || (c >= 0x27 && c <= 0x2C) || c == 0x2F || (c >= 0x3A && c <= 0x3F) ||
           (c >= 0x5B && c <= 0x5D) || (c >= 0x60 && c <= 0x7A) || c == 0x7C || c >= 0x7F;
}

// The blank-separated words of a text.
template <typename F>
void ForEachWord(std::string_view text, F f) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        size_t j = text.find(' ', i);
        if (j == std::string_view::npos) j = text.size();
        if (!f(text.substr(i, j - i))) return;
        i = j;
    }
}

}  // namespace

// Name is rewritten in place even when the result is false, so a caller that still needs the raw
// columns must keep a copy.
bool IsFileName(std::string& Name) {
    Name = Upper(Name);
    if (Name.empty() || BadNameChar(uint8_t(Name[0]))) return false;
    Name = std::string(TrimRight(Name));
    size_t blank = Name.find(' ');
    if (blank != std::string::npos) {
        // "ABC     .ZIP" already has its point at index 8, while "FILE    ZIP" gets one here. Only
        // the first gap is closed: "FILE ZIP EXE" becomes "FILE.ZIP EXE", and the blank left over
        // fails the check below.
        bool pointAt9 = Name.size() >= 9 && Name[8] == '.';
        Name = Name.substr(0, blank) + (pointAt9 ? "" : ".") + std::string(Trim(std::string_view(Name).substr(blank)));
    }
    for (char c : Name)
        if (BadNameChar(uint8_t(c))) return false;
    size_t point = Name.find('.');
    if (point == std::string::npos || point < 1 || point > 8) return false;
    std::string_view ext = std::string_view(Name).substr(point + 1);
    return ext.size() <= 3 && ext.find('.') == std::string_view::npos;
}

void PendingEntry::AppendDescription(std::string_view Text) {
    // A count of 16 closes the description: later text must not follow dropped words, and current
    // - 1 would index past the array.
    if (Text.empty() || LineCount > kDescLines) return;
    int current = LineCount == 0 ? 1 : LineCount;
    ForEachWord(Trim(Text), [&](std::string_view word) {
        std::string& line = Lines[size_t(current - 1)];
        if (line.empty()) {
            // an empty line takes any word, so a first word longer than a line still begins it
            line = word.substr(0, kDescLineMax);
        } else if (line.size() + 1 + word.size() <= kDescLineWidth) {
            // The joining blank counts too: a 70-character line still takes a one-letter word, but
            // not a two-letter one.
            line += ' ';
            line += word;
        } else {
            ++current;
            if (current > kDescLines) return false;
            Lines[size_t(current - 1)] = word.substr(0, kDescLineMax);
        }
        return true;
    });
    LineCount = current;
}

std::string PendingEntry::BuildShortDesc() const {
    const std::string& first = Lines[0];
    if (first.size() < kShortDescMax) return first;
    std::string result;
    ForEachWord(first, [&](std::string_view word) {
        std::string next = result.empty() ? std::string(word) : result + " " + std::string(word);
        // With words of 40, 30, 2 and 2 characters the third makes 74 and stays; the fourth would
        // make 77.
        if (next.size() >= kShortDescMax) return false;
        result = next;
        return true;
    });
    return result.empty() ? first.substr(0, kShortDescMax - 1) : result;
}

std::string PendingEntry::ExtendedText() const {
    std::string text;
    // LineCount can be 16 while Lines holds 15, hence the smaller of the two.
    for (int i = 0; i < std::min(LineCount, kDescLines); ++i) text += Lines[size_t(i)] + '\r';
    return text;
}

void PendingEntry::Reset() {
    Name.clear();
    for (auto& l : Lines) l.clear();
    LineCount = 0;
    Downloads = 0;
}

}  // namespace tv::filedb
