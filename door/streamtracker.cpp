/*
 * Mirrors the caller's cursor by running outgoing bytes through a state machine for plain text,
 * escape sequences and RIP lines, and strips hot-spot fields down to their labels on the way. A
 * closed field is stored with the cells its label covers; those cells are later converted to mouse
 * regions for a RIP terminal. The state lives in the session's tracker and outlasts a call, so a
 * sequence, field or RIP line may be split between calls. Cursor and window must be right before a
 * field closes, because its position is taken from them.
 */
#include "door/streamtracker.h"

#include <algorithm>

#include "door/displaycodes.h"
#include "door/session.h"

namespace tv::door {

namespace {

constexpr int kDefaultCols = 80, kDefaultRows = 41;
constexpr uint8_t kRipStart1 = 1, kRipStart2 = 2;  // ^A and ^B begin a RIP line anywhere
constexpr std::string_view kClearMouseFields = "\x01|1K\r\n";

// Lower-case letters count like capitals and any other character counts as 0; text shorter than
// two characters gives 0. "0K" is 0 * 36 + 20 = 20.
int MegaValue(std::string_view two) {
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
        if (c >= 'a' && c <= 'z') return c - 'a' + 10;
        return 0;
    };
    return two.size() < 2 ? 0 : digit(two[0]) * 36 + digit(two[1]);
}

void CallClearHook() {
    if (session().clearHook) session().clearHook();
}

// With `out` the clear command joins the stream right where the fields end; without it the command
// goes straight to the caller, if there is one.
void ForgetFields(std::string* out) {
    StreamTracker& t = session().tracker;
    t.fields.clear();
    if (!session().RipCaller()) return;
    if (out) out->append(kClearMouseFields);
    else if (session().caller) session().caller->SendString(kClearMouseFields);
}

void LineDown(StreamTracker& t) {
    if (t.row < t.winRows) {
        ++t.row;
        return;
    }
    // The window scrolls: the fields go up with the text, those leaving it are dropped.
    std::erase_if(t.fields, [](const HotSpotField& f) { return f.TopRow <= 1; });
    // Fields on row 1 are already gone, so these unsigned rows cannot drop below 1: a field on row
    // 2 moves to row 1.
    for (HotSpotField& f : t.fields) {
        --f.TopRow;
        --f.BottomRow;
    }
}

void Advance(StreamTracker& t) {
    // With 80 columns the 80th character makes the column 81, which becomes column 1 of the next
    // row, or stays at 80 when the window does not wrap.
    if (++t.col <= t.winCols) return;
    if (t.wrap) {
        t.col = 1;
        LineDown(t);
    } else {
        t.col = t.winCols;
    }
}

void RecordField(StreamTracker& t) {
    HotSpotField f{};
    f.StartCol = uint8_t(std::clamp(t.fieldStart, 0, 255));
    // The cursor already stands behind the label: HELP begun in column 5 leaves it at 9, so the
    // field ends in column 8.
    f.EndCol = uint8_t(std::clamp(t.col - 1, 0, 255));
    f.TopRow = f.BottomRow = uint8_t(std::clamp(t.row, 0, 255));
    f.Text = t.fieldText;
    f.Invert = 1;
    f.EndWithCr = t.fieldMarker == kHotSpotCr || (t.fieldMarker == kHotSpotSession && t.tFieldsEndWithCr);
    if (t.fields.size() >= kMaxHotSpots) t.fields.erase(t.fields.begin());
    t.fields.push_back(f);
}

void Sequence(StreamTracker& t, uint8_t final) {
    // A missing parameter counts as 1, but a written 0 stays 0: ESC[A goes up one row, ESC[0A
    // none.
    auto count = [&](int k) { return t.paramDigits[k] ? int(t.params[k]) : 1; };
    switch (final) {
    case 'A': t.row = std::max(1, t.row - count(0)); break;
    case 'B': t.row = std::min(t.winRows, t.row + count(0)); break;
    case 'C': t.col = std::min(t.winCols, t.col + count(0)); break;
    case 'D': t.col = std::max(1, t.col - count(0)); break;
    case 'H':
    case 'f': {
        const int r = count(0), c = count(1);
        // A target outside the window is ignored whole, not clamped: ESC[5;90H in 80 columns
        // changes neither row nor column.
        if (r >= 1 && r <= t.winRows && c >= 1 && c <= t.winCols) {
            t.row = r;
            t.col = c;
        }
        break;
    }
    case 'J':
        if (t.paramDigits[0] && t.params[0] == 2) t.row = t.col = 1;
        break;
    case 's': t.savedCol = t.col; t.savedRow = t.row; break;
    case 'u': t.col = t.savedCol; t.row = t.savedRow; break;
    default: break;
    }
}

void DefaultWindow(StreamTracker& t) {
    t.winCols = kDefaultCols;
    t.winRows = kDefaultRows;
    t.winLeft = t.winTop = 1;
    t.wrap = true;
    t.cellWidth = t.cellHeight = 8;
}

void RipCommand(StreamTracker& t) {
    switch (t.ripCommand) {
    case '*':
        DefaultWindow(t);
        t.col = t.row = 1;
        CallClearHook();
        break;
    case 'H':
    case 'e':
        t.col = t.row = 1;
        CallClearHook();
        break;
    case 'g':
        // The arguments count from 0 and the cursor from 1, within the window: "0A05" gives column
        // 11, row 6.
        t.col = std::clamp(MegaValue(std::string_view(t.ripArgs).substr(0, 2)) + 1, 1, t.winCols);
        t.row = std::clamp(MegaValue(std::string_view(t.ripArgs).substr(2, 2)) + 1, 1, t.winRows);
        break;
    case 'w': {
        const std::string_view a = t.ripArgs;
        const int left = MegaValue(a.substr(0, 2)), top = MegaValue(a.substr(2, 2));
        const int right = MegaValue(a.substr(4, 2)), bottom = MegaValue(a.substr(6, 2));
        static const struct { int w, h, lastRow; } fonts[] = {{8, 8, 41}, {7, 8, 42}, {8, 14, 24}, {7, 14, 24}, {16, 14, 24}};
        // The command runs only once its ten arguments are in, so index 9 exists. Digits above 4
        // select the last font.
        const int font = std::clamp(a[9] - '0', 0, 4);
        t.winLeft = left + 1;
        t.winTop = top + 1;
        t.winCols = std::max(1, right - left + 1);
        // The window may not reach below the font's last row, yet keeps at least one. Top 36 and
        // bottom 71 with font 4 ask for 36 rows; 24 - 37 + 1 = -12 remain, so the result is 1.
        t.winRows = std::max(1, std::min(bottom - top + 1, fonts[font].lastRow - t.winTop + 1));
        t.wrap = a[8] != '0';
        t.cellWidth = fonts[font].w;
        t.cellHeight = fonts[font].h;
        t.col = t.row = 1;
        CallClearHook();
        break;
    }
    default: break;
    }
    t.ripCommand = 0;
    // Cleared only after the switch, because the window case reads its arguments through a view of
    // this string. With no command set, further characters are skipped up to the next bar.
    t.ripArgs.clear();
}

// The argument length at which a RIP command acts; 0 = at once.
size_t RipArgLength(char command) { return command == 'g' ? 4 : command == 'w' ? 10 : 0; }

void RipByte(StreamTracker& t, uint8_t c) {
    // Tested first so that an escaped bar or backslash falls through as an argument character. For
    // an escaped CR LF, the CR is dropped here and the LF by its own branch below.
    if (t.ripEscape) {
        t.ripEscape = false;
        if (c == '\r' || c == '\n') return;  // the line goes on
    } else if (c == '\\') {
        t.ripEscape = true;
        return;
    } else if (c == '\r') {
        t.ripCommand = 0;
        t.ripArgs.clear();
        // the terminal takes the whole line, its CR and LF included: the cursor stays
        t.state = StreamTracker::kPlain;
        t.skipLineCount = true;
        t.ripLineEnded = true;
        return;
    } else if (c == '\n') {
        return;
    } else if (c == '|') {
        t.ripBar = true;
        t.ripCommand = 0;
        t.ripArgs.clear();
        return;
    }
    if (t.ripBar) {
        t.ripBar = false;
        t.ripCommand = char(c);
        // Commands without arguments act on their letter, since nothing later would trigger them.
        // Only g and w go on to collect arguments; other letters are dropped and their arguments
        // skipped.
        if (c == '*' || c == 'H' || c == 'e') RipCommand(t);
        else if (!RipArgLength(char(c))) t.ripCommand = 0;
        return;
    }
    if (!t.ripCommand) return;
    t.ripArgs += char(c);
    if (t.ripArgs.size() == RipArgLength(t.ripCommand)) RipCommand(t);
}

}  // namespace

void ResetStreamTracker() {
    StreamTracker& t = session().tracker;
    // The ^T rule is a setting of the session, not a state of the stream, so it survives the
    // reset.
    const bool tCr = t.tFieldsEndWithCr;
    t = StreamTracker{};
    t.tFieldsEndWithCr = tCr;
}

void HomeStreamTracker() {
    StreamTracker& t = session().tracker;
    t.col = t.row = 1;
}

size_t TrackOutputStream(std::string_view bytes, std::string& out) {
    StreamTracker& t = session().tracker;
    // Only a RIP terminal takes a line for RIP commands; for any other "!" is text.
    const bool rip = session().RipCaller();
    const size_t start = out.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A run of plain text goes through in one piece.
        if (t.state == StreamTracker::kPlain && !t.fieldMarker && !t.ripLineEnded) {
            // An open field or a just-ended RIP line keeps bytes off this path, as they need the
            // checks further down.
            size_t end = i;
            while (end < bytes.size()) {
                const uint8_t b = uint8_t(bytes[end]);
                // The column is tested for every byte because Advance may wrap: after 80
                // characters a "!" stands in column 1 and begins a RIP line.
                if (b < 32 || (b == '!' && rip && t.col == 1)) break;
                Advance(t);
                ++end;
            }
            out.append(bytes.data() + i, end - i);
            if (end == bytes.size()) break;
            i = end;
        }
        const char ch = bytes[i];
        const uint8_t c = uint8_t(ch);
        switch (t.state) {
        case StreamTracker::kEscape:
            out += ch;
            if (c == '[') {
                t.state = StreamTracker::kSequence;
                t.paramIndex = 0;
                std::fill(std::begin(t.params), std::end(t.params), 0);
                std::fill(std::begin(t.paramDigits), std::end(t.paramDigits), 0);
            } else {
                t.state = StreamTracker::kPlain;
            }
            continue;
        case StreamTracker::kSequence:
            out += ch;
            if (c >= '0' && c <= '9') {
                // Digits beyond five per parameter, and parameters beyond the fifth, still reach
                // the caller but are not stored. The index may rest at 5, one past the arrays, so
                // this test must come before the access.
                if (t.paramIndex < 5 && t.paramDigits[t.paramIndex] < 5) {
                    t.params[t.paramIndex] = uint16_t(t.params[t.paramIndex] * 10 + (c - '0'));
                    ++t.paramDigits[t.paramIndex];
                }
            } else if (c == ';') {
                if (t.paramIndex < 5) ++t.paramIndex;
            } else if (c >= 0x40) {
                Sequence(t, c);
                t.state = StreamTracker::kPlain;
            }
            continue;
        case StreamTracker::kRipLine:
            out += ch;
            RipByte(t, c);
            continue;
        case StreamTracker::kPlain:
            break;
        }
        // The flag lasts for one byte, so only a line feed directly after the RIP line's CR leaves
        // the row alone.
        const bool afterRipLine = t.ripLineEnded;
        t.ripLineEnded = false;

        if (t.fieldMarker && t.fieldPart == StreamTracker::kFieldDigit) {
            if (c >= '0' && c <= '9') {
                t.fieldHidden = c - '0';
                t.fieldText.clear();
                t.fieldPart = t.fieldHidden ? StreamTracker::kFieldHidden : StreamTracker::kFieldLabel;
                continue;
            }
            // The marker is already lost from the output; this byte is handled below as usual and
            // may itself open a new field.
            t.fieldMarker = 0;  // not a field after all
        } else if (t.fieldMarker && t.fieldPart == StreamTracker::kFieldHidden) {
            // Hidden characters are taken whatever their value, even a marker, and do not move the
            // cursor. In ^R2XYHELP^R the 2 claims X and Y, and HELP is the label.
            if (t.fieldText.size() < 9) t.fieldText += ch;
            if (--t.fieldHidden == 0) t.fieldPart = StreamTracker::kFieldLabel;
            continue;
        }

        if (IsHotSpotMarker(c)) {
            if (!t.fieldMarker) {
                t.fieldMarker = c;
                t.fieldPart = StreamTracker::kFieldDigit;
                // Taken before the label is followed, so it is the label's first column.
                t.fieldStart = t.col;
            } else if (c == t.fieldMarker) {
                RecordField(t);
                t.fieldMarker = 0;
            }
            // A marker of another kind inside a label is swallowed without closing the field.
            continue;
        }
        out += ch;
        switch (c) {
        case kRipStart1:
        case kRipStart2:
            if (rip) t.state = StreamTracker::kRipLine;
            break;
        case 8: t.col = std::max(1, t.col - 1); break;
        case 10:
            if (!afterRipLine) LineDown(t);
            break;
        case 12:
            t.col = t.row = 1;
            // The form feed is already in `out`, so the clear command follows it. Those added
            // bytes are not tracked, and the cursor stays home.
            ForgetFields(&out);
            break;
        case 13: t.col = 1; break;
        case 27: t.state = StreamTracker::kEscape; break;
        default:
            if (c == '!' && t.col == 1 && rip) {
                t.state = StreamTracker::kRipLine;
            } else if (c >= 32) {
                Advance(t);
            }
            break;
        }
        // Bytes inside a RIP line never get this far, so this state means the line has just begun
        // and must start without leftovers.
        if (t.state == StreamTracker::kRipLine) {
            t.ripEscape = t.ripBar = false;
            t.ripCommand = 0;
            t.ripArgs.clear();
        }
    }
    return out.size() - start;
}

std::string MegaNumText(int value) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Keeps both digits within the table; 87 becomes 2 * 36 + 15, "2F".
    value = std::clamp(value, 0, 36 * 36 - 1);
    return std::string{digits[value / 36], digits[value % 36]};
}

std::string RipMouseFieldsText() {
    const StreamTracker& t = session().tracker;
    std::string out;
    for (size_t i = 0; i < t.fields.size(); ++i) {
        const HotSpotField& f = t.fields[i];
        // Only the first command carries the ^A; the others follow on the same RIP line behind
        // their bars.
        out += i == 0 ? "\x01|1M" : "|1M";
        out += MegaNumText(int(i));
        // Window and field both count from 1, hence the 2 taken off. With the window at column 11
        // and 8-wide cells, columns 5 to 8 run from 8 * 14 = 112 to 8 * 18 - 1 = 143.
        out += MegaNumText(t.cellWidth * (t.winLeft + f.StartCol - 2));
        out += MegaNumText(t.cellHeight * (t.winTop + f.TopRow - 2));
        out += MegaNumText(t.cellWidth * (t.winLeft + f.EndCol - 1) - 1);
        out += MegaNumText(t.cellHeight * (t.winTop + f.BottomRow - 1) - 1);
        out += f.Invert ? '1' : '0';
        out += "000000";
        out += f.Text.view();
        // Written as a caret and an M, since a real carriage return would end the RIP line here.
        if (f.EndWithCr) out += "^M";
    }
    if (!out.empty()) out += "\r\n";
    return out;
}

// The fields stay recorded, so another call sends them again until they are forgotten.
void SendRipMouseFields() {
    const std::string text = RipMouseFieldsText();
    if (!text.empty() && session().caller) session().caller->SendString(text);
}

void FlushHotSpots() { ForgetFields(nullptr); }

}  // namespace tv::door
