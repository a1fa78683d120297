/*
 * Turns the text of a prompt into one row of ANSI output and draws it. An edited line enters at
 * LineChanged, which trims and decodes it; Render sets up the screen row, and Output replaces the
 * codes with the help of ParseAtCode and PreviewSampleValue before the emulator gets the result.
 * The colour last sent is kept between calls, so colour sequences must be made in the order they
 * are written. ColorAt and FirstColor scan a prompt for colour codes alone and draw nothing.
 */
#include "prompt/preview.h"

#include <array>

#include "door/displaycodes.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/dates.h"
#include "platform/kit/fastwrite.h"
#include "prompt/asctext.h"
#include "toolui/ansiwrite.h"

namespace tv::prompt {

namespace {

using door::DisplayCode;

constexpr size_t kBufferSize = 1024;  // the output of one rendering
// Counts bytes, escape sequences included, so a prompt with many colour codes can reach this limit
// before it has 76 visible characters.
constexpr size_t kMaxString = 255;
constexpr int kVisible = 76;          // characters that fit the preview row
constexpr const char* kDatePicture = "mm/dd/yy";
constexpr const char* kTimePicture = "hh:mm:ss te";
constexpr const char* kClearRow = "\x1b[2J";
constexpr const char* kNodeStatus = "Waiting for Call";

// The samples in DisplayCodeTable order; nullptr where the value is worked out when asked.
constexpr std::array<const char*, door::kDisplayCodeCount> kSamples = {
    "0", "100 Main Street", "Suite 200", "Night Owl", "28800", "Torvale! BBS", "08/13/79", "",  // ACCBAL..BELL
    "12345", "Anytown", "", "Sample Company, Inc.", "KLX Off-Topic", "Lee Q. Sample",            // CALLS..CONFOP
    "IBM PC", "555-0142", nullptr, "2048", "8192", "999999", "84930", "01/01/99", "99",          // CPU..EXPDAYS
    "Pat", "Sample", "Anytown, ST", "2932", nullptr, "01/06/94", "01/05/94", "999", "4096",     // FIRST..MAXDK
    "999", "0", "01/06/94", "Memo1", "Memo2", "37293", "0", "10", "", "", "",                    // MAXDL..PAUSE
    "555-0199", "Chris Example", "Zmodem", "Master", "08/27/83", "ST", "", "Sysop Sample",      // PHONE..SYSOP
    "2893", "3241", nullptr, "45", "5839", "26429", "999999", "3083", "Pat Sample", "4.00",     // TCALLS..VER
    "99999", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,   // ZIP, SUB1..SUB9
    nullptr, "SAMPLE", "", "", "", "", "CONNECT 28800/ARQ", "Mr. Modem 14400", "2", "4", "",    // SUB10..NOCODE
    "Memo3", "Memo4", "Memo5", "NMBR = 555-0100",                                              // MEMO3..CALLID
};

bool IsColorCodeAt(std::string_view text, size_t i) {
    return i + 3 < text.size() && text[i] == '@' && door::IsHexDigit(uint8_t(text[i + 1]), true) &&
           door::IsHexDigit(uint8_t(text[i + 2]), true) && text[i + 3] == '@';
}
// Needs a position that IsColorCodeAt accepted, as it checks nothing itself: "@1E@" gives 1 * 16 +
// 14 = 30, background 1 and foreground 14.
uint8_t ColorOf(std::string_view text, size_t i) {
    return uint8_t(door::HexValue(uint8_t(text[i + 1])) * 16 + door::HexValue(uint8_t(text[i + 2])));
}

// "@NODE", three characters and an "@": a node's status code. The three are none of them an
// "@", so that "@NODE1@ @USER@" is not read as one code ending in the "@" of the next.
bool IsNodeStatusAt(std::string_view text, size_t i) {
    // The length test comes before the reads: in "@NODE123@" the closing "@" is at offset 8, so
    // nine characters must be left.
    return text.compare(i, 5, "@NODE") == 0 && i + 8 < text.size() && text[i + 8] == '@' &&
           text.substr(i + 5, 3).find('@') == std::string_view::npos;
}

// The characters that end an escape sequence "ESC [ ...".
bool IsFinal(char c) { return (c >= 'A' && c <= 'D') || std::string_view("HJKfhlmsu").find(c) != std::string_view::npos; }

// The length of `s` that holds its first `limit` visible characters (with the sequences among
// them), and whether an escape sequence runs to the end unfinished.
size_t VisiblePrefix(std::string_view s, int limit, bool& unfinished) {
    // An ESC without "[" behind it counts as a visible character, like other control characters.
    int visible = 0;
    unfinished = false;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '\x1b' && i + 1 == s.size()) {
            unfinished = true;  // the start of a sequence whose rest was cut off
            return i;
        }
        if (s[i] == '\x1b' && s[i + 1] == '[') {
            size_t j = i + 2;
            while (j < s.size() && !IsFinal(s[j])) ++j;
            if (j == s.size()) {
                // The cut falls before the ESC, so the emulator is not left waiting for the rest
                // of a sequence.
                unfinished = true;
                return i;
            }
            i = j + 1;
            continue;
        }
        // Tested only after the sequences, so those right behind the last visible character are
        // kept: with limit 2, "ab", ESC "[0m" and "c" give length 6.
        if (visible == limit) return i;
        ++visible;
        ++i;
    }
    return i;
}

// A piece that crosses the limit is cut and later ones are dropped.
void Append(std::string& buffer, std::string_view piece) {
    if (buffer.size() < kBufferSize) buffer.append(piece.substr(0, kBufferSize - buffer.size()));
}

}  // namespace

AtCode ParseAtCode(std::string_view text, size_t pos) {
    AtCode c;
    if (pos >= text.size() || text[pos] != '@') return c;
    const size_t close = text.find('@', pos + 1);
    if (close == std::string_view::npos) return c;
    if (close == pos + 3 && IsColorCodeAt(text, pos)) {
        c.kind = kColorCodeKind;
        c.attr = ColorOf(text, pos);
    } else {
        c.kind = door::FindDisplayCode(text.substr(pos + 1, close - pos - 1), false);
        // A fresh result, because the negative kind of a failed search could be taken for
        // kColorCodeKind.
        if (c.kind < 0) return AtCode{};
    }
    c.found = true;
    c.next = close + 1;
    return c;
}

std::string PreviewSampleValue(int code) {
    if (code < 0 || code >= door::kDisplayCodeCount) return {};
    if (const char* fixed = kSamples[size_t(code)]) return fixed;
    // Reached for null samples only; one without a case here shows its own code, such as "@SUB1@".
    switch (DisplayCode(code)) {
        case DisplayCode::DATE: return kit::FormatNow(kDatePicture);
        case DisplayCode::TIME: return kit::FormatNow(kTimePicture);
        case DisplayCode::LASTCALL: return kit::FormatNow(kDatePicture) + " " + kit::FormatNow(kTimePicture);
        default: return "@" + std::string(door::DisplayCodeName(code)) + "@";  // SUB1..SUB10
    }
}

std::string PromptPreview::ColorCodeSgr(uint8_t attr) { return door::ColorToAnsi(attr, sent_); }

std::string PromptPreview::Output(std::string_view text, bool* bell) {
    if (bell) *bell = false;
    sent_ = 0x07;  // what the reset leaves the emulator in
    // This prefix stays outside the buffer, so it counts towards neither the 255 bytes nor the 76
    // characters.
    std::string out = "\x1b[0m\x1b[1;1H" + ColorCodeSgr(defaultColor);

    std::string buffer;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '@') {
            Append(buffer, text.substr(i++, 1));
            continue;
        }
        AtCode c = ParseAtCode(text, i);
        if (c.found) {
            if (c.kind == kColorCodeKind) {
                Append(buffer, ColorCodeSgr(c.attr));
            } else if (DisplayCode(c.kind) == DisplayCode::CLS) {
                // Text before the clear stays in the buffer and still uses up part of the 76
                // characters.
                Append(buffer, kClearRow);
            } else {
                if (DisplayCode(c.kind) == DisplayCode::BELL && bell) *bell = true;
                Append(buffer, PreviewSampleValue(c.kind));
            }
            i = c.next;
        } else if (IsNodeStatusAt(text, i)) {
            Append(buffer, kNodeStatus);
            i += 9;
        } else {
            // Only the "@" is consumed: if "x" names no code, "@x@USER@" shows "@x" and then the
            // sample for "@USER@".
            Append(buffer, "@");
            ++i;
        }
    }

    // The byte cut comes first; it may split an escape sequence, which VisiblePrefix then drops.
    std::string_view s = std::string_view(buffer).substr(0, kMaxString);
    bool unfinished = false;
    s = s.substr(0, VisiblePrefix(s, kVisible, unfinished));
    return out.append(s);
}

void PromptPreview::Render(std::string_view text) {
    kit::CrtWindow& w = kit::crt();
    const int x1 = w.X1(), y1 = w.Y1(), x2 = w.X2(), y2 = w.Y2();
    const int curX = screen().WhereX(), curY = screen().WhereY();
    const uint8_t attr = w.TextAttr;
    const int row = screen().Rows() - 4;
    kit::HideMouse();
    // Output homes the cursor to 1;1, so the window has to be the preview row before AnsiWrite
    // runs. Columns 2 to 78 are 77 wide, one more than the visible characters.
    w.Set(2, row, 78, row);
    kit::FastFill(78, ' ', row, 2, 0x00);
    bool bell = false;
    toolui::AnsiWrite(Output(text, &bell));
    if (bell && toolui::ansi().bell) toolui::ansi().bell();
    w.Set(x1, y1, x2, y2);
    w.TextAttr = attr;
    screen().GotoXY(curX, curY);
    kit::ShowMouse();
}

void PromptPreview::LineChanged(std::string_view line) {
    // Compares the line as typed; a new defaultColor alone redraws nothing until Forget is called.
    if (rendered_ && line == last_) return;
    last_ = line;
    rendered_ = true;
    // Trimming comes before decoding, so "Hello~~" keeps its two blanks. The cast keeps characters
    // above 127 from counting as negative and being trimmed.
    size_t end = line.size();
    while (end > 0 && uint8_t(line[end - 1]) <= 32) --end;
    Render(TildeDecode(line.substr(0, end)));
}

PromptPreview& preview() {
    static PromptPreview p;
    return p;
}

// Leaves the remembered edit line alone, so LineChanged still skips a line equal to it afterwards.
void RenderPromptPreview(std::string_view text) { preview().Render(text); }

uint8_t ColorAt(std::string_view text, size_t pos, uint8_t otherwise) {
    uint8_t attr = otherwise;
    // The closing "@" must lie before pos: in "@1E@word" position 4 has colour 0x1E, position 3
    // still has the fallback. A pos beyond the text is allowed.
    for (size_t i = 0; i + 3 < pos && i + 3 < text.size(); ++i)
        if (IsColorCodeAt(text, i)) {
            attr = ColorOf(text, i);
            // With the loop's own step this passes the closing "@", so it cannot open another
            // code: "@1E@0C@" holds only 0x1E.
            i += 3;
        }
    return attr;
}

uint8_t FirstColor(std::string_view text, uint8_t otherwise) {
    for (size_t i = 0; i + 3 < text.size(); ++i)
        if (IsColorCodeAt(text, i)) return ColorOf(text, i);
    return otherwise;
}

}  // namespace tv::prompt
