/*
 * Turns the bytes of a display file into coloured cells and puts them into the document line by
 * line. ReadIntoDocument takes each text line through ExpandTabs and then ParseDisplayLine, which
 * consumes colour codes, hands ANSI sequences to ApplyAnsiColor and spells out old macros with
 * OldMacroText. One colour variable is passed by reference through the whole file, so lines have
 * to be parsed in file order.
 */
#include "draw/loader.h"

#include <algorithm>

#include "platform/dosfs.h"
#include "toolui/drawdialogs.h"
#include "toolui/filehelpers.h"

namespace tv::draw {

namespace {

constexpr uint8_t kCtrlS = 0x13, kCtrlU = 0x15, kEsc = 0x1B;
constexpr uint8_t kNodeMacro = 23;  // ^S 23: "@NODE" + the digits that follow + "@"

// The @-code of an old macro, or nullptr for a code byte that is none.
const char* OldMacroText(uint8_t control, uint8_t code) {
    // The same code byte means different things after the two controls: 2 is @TIME@ after ^S but
    // @BDATE@ after ^U.
    if (control == kCtrlS) {
        switch (code) {
        case 2: return "@TIME@";
        case 3: return "@NODE@";
        case 4: return "@DATE@";
        case 5: return "@BBS@";
        case 6: return "@TFILE@";
        case 12: return "@PREVON@";
        case 14: return "@TMSG@";
        case 16: return "@PAUSE@";
        case 19: return "@SYSOP@";
        case 20: return "@TCALLS@";
        case 21: return "@TUSER@";
        case 22: return "@VER@";
        // Left without its closing "@", which ParseDisplayLine adds after the node digits.
        case kNodeMacro: return "@NODE";
        }
        return nullptr;
    }
    switch (code) {
    case 2: return "@BDATE@";
    case 3: return "@CPU@";
    case 4: return "@CALLS@";
    case 5: return "@LEFT@";
    case 6: return "@CITY@";
    case 7: return "@UPK@";
    case 8: return "@DOWNK@";
    case 10: return "@DOWNS@";
    case 11: return "@FIRST@";
    case 12: return "@LASTON@";
    case 14: return "@USER@";
    case 15: return "@UPS@";
    case 16: return "@PHONE@";
    case 17: return "@MEMO@";
    case 18: return "@MAXDL@";
    case 19: return "@SINCE@";
    case 20: return "@TIMEON@";
    case 22: return "@LASTNEW@";
    case 23: return "@SEC@";
    case 25: return "@CONF@";
    }
    return nullptr;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Foreground and background numbers replace only their three colour bits, so bright and blink
// survive a change: 0Fh with 31 becomes 0Ch.
void ApplyAnsiNumber(unsigned n, uint8_t& a) {
    // The swap for 7 exchanges the three-bit colours and keeps bright and blink in place: 1Fh
    // becomes 79h.
    if (n == 0) a = 0x07;
    else if (n == 1) a |= 0x08;
    else if (n == 4) a = uint8_t((a & ~0x07) | 0x01);
    else if (n == 5) a |= 0x80;
    else if (n == 7) a = uint8_t((a & 0x88) | (a & 0x07) << 4 | (a & 0x70) >> 4);
    else if (n >= 30 && n <= 37) a = uint8_t((a & ~0x07) | AnsiToPcColor[n - 30]);
    else if (n >= 40 && n <= 47) a = uint8_t((a & ~0x70) | AnsiToPcColor[n - 40] << 4);
}

}  // namespace

bool ApplyAnsiColor(std::string_view text, size_t& pos, uint8_t& colour) {
    // Work goes on in a copy, so a sequence that breaks off leaves the caller's colour alone. From
    // 07h, "1;31m" gives 0Fh, then 0Ch.
    uint8_t a = colour;
    unsigned n = 0;
    for (size_t i = pos; i < text.size(); ++i) {
        const uint8_t c = uint8_t(text[i]);
        if (IsDigit(c)) {
            n = std::min(10 * n + (c - '0'), 9999u);  // no parameter above 47 does anything
        } else if (c == ';' || c == 'm') {
            // An empty parameter counts as 0, so a bare "m" resets the colour to 07h.
            ApplyAnsiNumber(n, a);
            n = 0;
            if (c == 'm') {
                colour = a;
                pos = i + 1;
                return true;
            }
        } else {
            return false;
        }
    }
    return false;
}

std::unique_ptr<TDrawLine> ParseDisplayLine(std::string_view text, uint8_t& colour) {
    DrawCell cells[kMaxCells];
    int count = 0;
    auto append = [&](uint8_t ch) {
        // Macros can make a line longer than its text, ^S 4 turning two bytes into six cells, so
        // the limit is checked for each cell. Parsing goes on past it to keep the colour right for
        // the next line.
        if (count < kMaxCells) cells[count++] = MakeCell(ch, colour);
    };
    const size_t len = text.size();
    for (size_t i = 0; i < len;) {
        const uint8_t c = uint8_t(text[i]);
        if (c == '@' && i + 3 < len && text[i + 3] == '@' && door::IsHexDigit(uint8_t(text[i + 1]), true) &&
            door::IsHexDigit(uint8_t(text[i + 2]), true)) {
            colour = uint8_t(door::HexValue(uint8_t(text[i + 1])) << 4 | door::HexValue(uint8_t(text[i + 2])));
            i += 4;
            continue;
        }
        if (c == kEsc && i + 1 < len && text[i + 1] == '[') {
            // A separate position is used so that after a failure `i` still stands on the ESC,
            // which then becomes an ordinary cell.
            size_t pos = i + 2;
            if (ApplyAnsiColor(text, pos, colour)) {
                i = pos;
                continue;
            }
        }
        if ((c == kCtrlS || c == kCtrlU) && i + 1 < len) {
            const uint8_t code = uint8_t(text[i + 1]);
            if (const char* macro = OldMacroText(c, code)) {
                for (const char* m = macro; *m; ++m) append(uint8_t(*m));
                i += 2;
                if (c == kCtrlS && code == kNodeMacro) {
                    size_t end = i;
                    while (end < len && IsDigit(uint8_t(text[end]))) ++end;
                    // Pads the node number to three digits: "7" gives @NODE007@, no digits give
                    // @NODE000@, and longer numbers are kept whole.
                    for (size_t pad = end - i; pad < 3; ++pad) append('0');
                    for (; i < end; ++i) append(uint8_t(text[i]));
                    append('@');
                }
                continue;
            }
        }
        append(c);
        ++i;
    }
    return TDrawLine::MakeCells(cells, count);
}

std::string ExpandTabs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (out.size() >= size_t(kMaxCells)) break;
        if (c != '\t') {
            out += c;
            continue;
        }
        // Writes at least one blank, so a tab already on a stop moves to the next: from column 8
        // to 16.
        do out += ' ';
        while (out.size() % 8 != 0);
    }
    // Only a tab can overshoot: one at column 250 runs to 256 and is cut back to 255.
    if (out.size() > size_t(kMaxCells)) out.resize(size_t(kMaxCells));
    return out;
}

bool ReadIntoDocument(EditDocument& ed, std::string name, bool inserting, const FileChooser& choose) {
    if (name.size() > toolui::kMaxPathLength) name.resize(toolui::kMaxPathLength);
    if (name.empty() && (!choose || !choose(" Read file ", "*.*", name) || name.empty())) return false;
    // Shared ending for a finished read and for a new file. `current` is looked up again because
    // inserted lines now stand at the cursor line.
    auto finish = [&](bool ok) {
        ed.modified = ed.modified || inserting;
        ed.current = ed.lines.At(ed.cursorLine);
        ed.redraw |= kRedrawAll;
        return ok;
    };

    toolui::ClearIoError();
    dos::TextReader reader;
    if (uint16_t e = reader.Open(name, dos::kReadOnly | dos::kDenyNone)) {
        toolui::NoteIoResult(e);
        toolui::ClearIoError();
        const bool missing = e == dos::kFileNotFound || e == dos::kPathNotFound;
        if (inserting) {
            toolui::MessageWait(name + ": File not found");
            return false;
        }
        if (missing) return finish(true);  // a new file
        toolui::MessageWait("Could not open " + name);
        return false;
    }
    // Declared outside the loop so that a colour set in one line still holds in the next.
    uint8_t colour = 0x07;
    std::string text;
    for (int k = 0; reader.ReadLine(text); ++k) {
        std::unique_ptr<TDrawLine> line = ParseDisplayLine(ExpandTabs(text), colour);
        if (!line) break;
        if (!ed.lines.AtInsert(ed.cursorLine + k, std::move(line))) {
            ReportNoMemory();
            break;
        }
    }
    // The error state is taken before the reader is closed.
    const bool failed = reader.Failed();
    reader.Close();
    toolui::ClearIoError();
    if (failed) toolui::MessageWait("Error reading " + name);
    return finish(!failed);
}

}  // namespace tv::draw
