/*
 * Interprets door output byte by byte, drawing it into the session's virtual screen and filling
 * the caller's output buffer in the same pass. FlushDisplayDevice enters through
 * InterpretDisplayText; Interpret follows sequences and hot-spot fields, calling EndSequence for a
 * finished sequence and AtCode for "@" codes, whose values it interprets in turn. Rows leaving the
 * top pass through PushScrolledRow, and RedrawLocalScreen shows either the live rows or the
 * sysop's scroll-back view. The functions share session().local, so a session must be current
 * before they are called.
 */
#include "door/localscreen.h"

#include <algorithm>
#include <cstring>

#include "door/displaycodes.h"
#include "door/outputbuffer.h"
#include "door/session.h"
#include "platform/speaker.h"

namespace tv::door {

namespace {

constexpr int kLastRow = kVirtualRows - 1, kLastCol = kVirtualCols - 1;
constexpr size_t kMaxValue = 80;           // characters of a code's value that are used
constexpr size_t kMaxCodeName = 8;
constexpr uint16_t kBellHz = 220, kBellMs = 200;
constexpr int32_t kNodeBellFlag = 0x0004;

// Scan codes of the scroll-back keys.
enum : uint8_t { kScanEsc = 1, kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanEnd = 79, kScanDown = 80, kScanPgDn = 81 };

void BlankRow(Cell* row, uint8_t attr) { std::fill(row, row + kVirtualCols, Cell{' ', attr}); }

// Only characters count: a row of spaces on a coloured background is blank too.
bool IsBlankRow(const Cell* row) {
    for (int c = 0; c < kVirtualCols; ++c)
        if (row[c].ch != 0 && row[c].ch != ' ' && row[c].ch != 0xFF) return false;
    return true;
}

int32_t ScrollRows(const LocalScreen& v) { return v.scrollBack ? v.scrollBack->Rows() : 0; }

// The last row of the screen: the editor's build is only as high as the visible rows.
int LastRow(const LocalScreen& v) { return v.editorBuild ? std::clamp(v.visibleRows, 1, kVirtualRows) - 1 : kLastRow; }
// The view position that equals the live screen: with 10 scroll-back rows and firstVisible 26 it
// is 36.
int32_t LivePos(const LocalScreen& v) { return ScrollRows(v) + v.firstVisible; }

// Moves down one row and leaves the column alone. Below the last row the screen scrolls instead:
// row 0 must be pushed before the move overwrites it, and viewPos goes down with the rows,
// stopping at 0.
void LineFeed(LocalScreen& v) {
    const int last = LastRow(v);
    if (++v.row > last) {
        PushScrolledRow(v.cells[0]);
        if (v.viewPos > 0) --v.viewPos;
        std::memmove(static_cast<void*>(v.cells[0]), v.cells[1], sizeof(Cell) * kVirtualCols * size_t(last));
        BlankRow(v.cells[last], v.attr);
        v.row = last;
    }
    FlushAndRefresh();
}

// The cells are filled as one run from the cursor on, across row ends, down to the last row in
// use.
void ClearToEnd(LocalScreen& v) {
    Cell* all = &v.cells[0][0];
    std::fill(all + v.row * kVirtualCols + v.col, all + (LastRow(v) + 1) * kVirtualCols, Cell{' ', v.attr});
}

void ClearScreen(LocalScreen& v) {
    // The rows must reach the scroll-back before they are blanked.
    ScrollAllToBack();
    for (auto& r : v.cells) BlankRow(r, v.attr);
    v.row = v.col = 0;
}

// One attribute parameter of ESC[...m.
void SelectGraphic(LocalScreen& v, int p) {
    // A foreground colour keeps background, bright and blink (mask F8h); a background colour keeps
    // foreground, bright and blink (mask 8Fh). SGR 7 swaps the two three-bit colours: bright red
    // 0Ch becomes 40h.
    uint8_t& a = v.attr;
    if (p == 0) a = 0x07;
    else if (p == 1) a |= kAttrBright;
    else if (p == 5 || p == 6) a |= kAttrBlink;
    else if (p == 7) a = uint8_t((a & kAttrBlink) | (a & 7) << 4 | (a >> 4 & 7));
    else if (p == 8) a = 0x00;
    else if (p >= 30 && p <= 37) a = uint8_t((a & 0xF8) | kColorMap[p - 30]);
    else if (p >= 40 && p <= 47) a = uint8_t((a & 0x8F) | kColorMap[p - 40] << 4);
}

// The parameters read so far; `index` is the one being filled. `given` tells a missing parameter
// from a zero: ESC[A moves one row, ESC[0A none.
struct Sequence {
    uint8_t params[5];
    bool given[5];
    int index;
    int Count(int k) const { return given[k] ? params[k] : 1; }
};

void EndSequence(LocalScreen& v, const Sequence& q, uint8_t final) {
    switch (final) {
    case 'A': v.row = std::max(0, v.row - q.Count(0)); break;
    case 'B': v.row = std::min(LastRow(v), v.row + q.Count(0)); break;
    case 'C': v.col = std::min(kLastCol, v.col + q.Count(0)); break;
    case 'D': v.col = std::max(0, v.col - q.Count(0)); break;
    case 'H':
    case 'f': {
        // Parameters count from 1, so ESC[H gives 0,0 and ESC[0;5H gives row -1. One bad
        // coordinate leaves both row and column unchanged.
        const int r = q.Count(0) - 1, c = q.Count(1) - 1;
        if (r >= 0 && r <= LastRow(v) && c >= 0 && c <= kLastCol) {
            v.row = r;
            v.col = c;
        }
        break;
    }
    case 'J': {
        // A missing parameter means 0 here, not the 1 that Count would give.
        const int p = q.given[0] ? q.params[0] : 0;
        if (p == 0) ClearToEnd(v);
        else if (p == 2) ClearScreen(v);
        break;
    }
    case 'K': std::fill(&v.cells[v.row][v.col], &v.cells[v.row][kVirtualCols], Cell{' ', v.attr}); break;
    case 'm':
        if (q.index == 0 && !q.given[0]) break;  // ESC[m changes nothing
        // Parameters act from left to right and an empty one is a reset: ESC[1;m sets bright and
        // then clears it again.
        for (int k = 0; k <= q.index; ++k) SelectGraphic(v, q.given[k] ? q.params[k] : 0);
        break;
    case 's': v.savedRow = v.row; v.savedCol = v.col; break;
    case 'u': v.row = v.savedRow; v.col = v.savedCol; break;
    // Other final bytes do nothing on the local screen; Interpret has already passed them on.
    default: break;
    }
}

void Interpret(DoorSession& s, const uint8_t* p, size_t n, bool inValue);

// EmitChar for the session at hand.
inline void Emit(DoorSession& s, uint8_t c) {
    OutputBuffer& o = s.output;
    o.bytes[o.count++] = c;
    if (o.count == kOutputBufferSize) FlushOutputBuffer();
}

// An "@" at p[i]: a colour, named or node status code is handled and the index of its closing
// "@" returned; 0 when the "@" is an ordinary character.
size_t AtCode(DoorSession& s, const uint8_t* p, size_t n, size_t i, bool inValue) {
    // Zero can stand for "no code" because a closing "@" lies at least two places after i.
    LocalScreen& v = s.local;
    if (i + 3 < n && p[i + 3] == '@' && IsHexDigit(p[i + 1], true) && IsHexDigit(p[i + 2], true)) {
        // In the other code modes the colour code is swallowed: nothing is drawn and no ANSI is
        // sent.
        if (s.codeMode == CodeMode::Active) {
            v.attr = uint8_t(HexValue(p[i + 1]) << 4 | HexValue(p[i + 2]));
            EmitText(FullColorToAnsi(v.attr));
        }
        return i + 3;
    }
    // Named codes inside a value stay text, so a value that contains its own code cannot recurse
    // without end.
    if (inValue) return 0;
    size_t close = i + 1;
    while (close < n && close <= i + kMaxCodeName + 1 && p[close] != '@') ++close;
    // In "@@USER@" the name after the first "@" is empty: that "@" is drawn, and the second one
    // begins the code.
    if (close >= n || p[close] != '@' || close == i + 1) return 0;
    const std::string_view name(reinterpret_cast<const char*>(p + i + 1), close - i - 1);
    int code = FindDisplayCode(name, !v.editorBuild), node = 0;
    if (code < 0) {
        // "@NODE" + one to three digits + "@": the state of that node
        if (name.size() < 5 || name.size() > 7 || name.substr(0, 4) != "NODE") return 0;
        for (char d : name.substr(4)) {
            if (d < '0' || d > '9') return 0;
            node = node * 10 + (d - '0');
        }
        if (node > kMaxNode) return close;  // no such node: nothing
        code = kNodeStatusCode;
    }
    // With no source of values the code still vanishes from the output.
    if (s.codeValue) {
        std::string value = s.codeValue(code, node, true);
        if (value.size() > kMaxValue) value.resize(kMaxValue);
        Interpret(s, reinterpret_cast<const uint8_t*>(value.data()), value.size(), true);
    }
    return close;
}

void Interpret(DoorSession& s, const uint8_t* p, size_t n, bool inValue) {
    // A sequence under way is handled first, then a hot-spot field, then the character itself.
    // Bytes of a sequence are therefore not taken for markers or codes.
    LocalScreen& v = s.local;
    enum { Plain, Escape, InSequence } state = Plain;
    Sequence q{};
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        if (state == Escape) {
            Emit(s, c);
            if (c == '[') {
                q = Sequence{};
                state = InSequence;
            } else {
                // ESC and a byte other than "[" are passed on, but neither is drawn.
                state = Plain;
            }
            continue;
        }
        if (state == InSequence) {
            Emit(s, c);
            if (c >= '0' && c <= '9') {
                q.params[q.index] = uint8_t(q.params[q.index] * 10 + (c - '0'));
                q.given[q.index] = true;
            } else if (c == ';') {
                // The arrays hold parameters 0 to 4, so index 5 must not be used for storing.
                if (++q.index == 5) state = Plain;  // a sixth parameter ends the sequence
            } else {
                // Whatever is neither digit nor semicolon ends the sequence: ESC[?25h ends at "?"
                // and "25h" is drawn.
                EndSequence(v, q, c);
                state = Plain;
            }
            continue;
        }
        // After the marker, "2XYHELP" hides two characters, X and Y, and draws HELP. A digit 0
        // leads straight to the label.
        if (v.field == LocalScreen::kFieldDigit) {
            if (c >= '0' && c <= '9') {
                Emit(s, c);
                v.fieldHidden = c - '0';
                v.field = v.fieldHidden ? LocalScreen::kFieldHidden : LocalScreen::kFieldLabel;
                continue;
            }
            // No digit follows the marker, so there is no field and the character is treated as
            // usual below.
            v.field = LocalScreen::kNoField;
        } else if (v.field == LocalScreen::kFieldHidden) {
            // Hidden characters go into the output buffer, but draw nothing and leave the cursor
            // where it is.
            Emit(s, c);
            if (--v.fieldHidden == 0) v.field = LocalScreen::kFieldLabel;
            continue;
        }
        switch (c) {
        case 27:
            Emit(s, c);
            state = Escape;
            continue;
        case 7:
            // BEL is not put into the output buffer. In the editor's build the node record is not
            // consulted.
            if (v.editorBuild || (s.OwnNode().Flags & kNodeBellFlag)) SoundTone(kBellHz, kBellMs);
            continue;
        case 8:
            Emit(s, c);
            // Backspace only moves the cursor; it erases nothing and stops at column 0.
            if (v.col > 0) --v.col;
            continue;
        case 10:
            Emit(s, c);
            LineFeed(v);
            // Once output is stopped the rest of the text is dropped, for the local screen and the
            // caller alike.
            if (s.outputStopped) return;
            continue;
        case 12:
            Emit(s, c);
            ClearScreen(v);
            continue;
        case 13:
            Emit(s, c);
            v.col = 0;
            continue;
        case kHotSpotCr:
        case kHotSpotPlain:
        case kHotSpotSession:
            Emit(s, c);
            // While a label is passing, any of the three markers closes the field; otherwise a
            // marker opens one.
            v.field = v.field == LocalScreen::kFieldLabel ? LocalScreen::kNoField : LocalScreen::kFieldDigit;
            continue;
        case '@':
            if (s.codeMode != CodeMode::None) {
                if (size_t end = AtCode(s, p, n, i, inValue)) {
                    if (s.outputStopped) return;  // stopped at the pause of a code
                    // The loop's own increment then steps past the closing "@".
                    i = end;
                    continue;
                }
            }
            break;
        default:
            break;
        }
        Emit(s, c);
        v.cells[v.row][v.col] = Cell{c, v.attr};
        // Wrapping at once keeps col within 0 to 79, so the next character always has a cell. No
        // CR or LF is added to the output buffer for it.
        if (++v.col > kLastCol) {
            v.col = 0;
            LineFeed(v);
            if (s.outputStopped) return;
        }
    }
}

}  // namespace

// The cells, the number of visible rows and the scroll-back stay as they were.
void InitDisplayEmulation() {
    DoorSession& s = session();
    s.local.row = s.local.col = 0;
    s.local.attr = 0x07;
    s.local.displayOn = true;
    s.codeValue = nullptr;
    s.afterLine = nullptr;
    s.clearHook = nullptr;
}

void InterpretDisplayText(std::string_view text) {
    Interpret(session(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
}

void RedrawLocalScreen() {
    LocalScreen& v = session().local;
    if (!v.displayOn) return;
    Screen& out = screen();
    const int rows = std::min(v.visibleRows, out.Rows());
    if (rows <= 0) return;
    if (!v.viewing) {
        // The window moves only as far as needed to show the cursor: row 49 with 24 visible rows
        // gives firstVisible 26.
        if (v.row < v.firstVisible) v.firstVisible = v.row;
        if (v.row >= v.firstVisible + v.visibleRows) v.firstVisible = v.row - v.visibleRows + 1;
        v.firstVisible = std::clamp(v.firstVisible, 0, std::max(0, kVirtualRows - v.visibleRows));
        for (int i = 0; i < rows && v.firstVisible + i < kVirtualRows; ++i)
            out.PutCells(i + 1, 1, v.cells[v.firstVisible + i], kVirtualCols);
        out.GotoXY(v.col + 1, v.row - v.firstVisible + 1);
        out.ShowCursor(true);
        out.Flush();
        return;
    }
    const int32_t back = ScrollRows(v);
    // Scales viewPos to the rows between the two arrows. With 24 visible rows and a live position
    // of 36, viewPos 0 gives row 1 and viewPos 36 gives 21 * 36 / 36 + 1 = 22, just above the
    // lower arrow. The max avoids a division by zero.
    const int thumb = int(int64_t(v.visibleRows - 3) * v.viewPos / std::max<int32_t>(1, v.firstVisible + back)) + 1;
    Cell line[kVirtualCols];
    for (int i = 0; i < rows; ++i) {
        const int32_t at = v.viewPos + i;
        if (at < back) v.scrollBack->FetchRow(uint32_t(at), line);
        else if (at - back < kVirtualRows) std::copy_n(v.cells[at - back], kVirtualCols, line);
        else std::fill_n(line, kVirtualCols, Cell{' ', 0x07});
        // The scroll bar covers the last column of this copy only; the stored cells keep their
        // characters.
        Cell& bar = line[kVirtualCols - 1];
        bar = Cell{0xB1, 0x07};
        if (i == 0) bar = Cell{0x18, 0x70};
        else if (i == rows - 1) bar = Cell{0x19, 0x70};
        else if (i == thumb) bar = Cell{0xDB, 0x07};
        out.PutCells(i + 1, 1, line, kVirtualCols);
    }
    out.ShowCursor(false);
    out.Flush();
}

void SetVisibleRows(int n) {
    LocalScreen& v = session().local;
    n = std::clamp(n, 1, kVirtualRows);
    if (v.editorBuild) {
        // Clamped because it sizes the moves below.
        const int old = std::clamp(v.visibleRows, 1, kVirtualRows);
        const size_t rowBytes = sizeof(Cell) * kVirtualCols;
        if (n < old) {
            // the rows above the new height go to the scroll-back
            const int gone = old - n;
            // Going from 5 rows to 3, rows 0 and 1 are stored first, then rows 2 to 4 move to the
            // top and the cursor goes up by two.
            for (int r = 0; r < gone; ++r) PushScrolledRow(v.cells[r]);
            std::memmove(static_cast<void*>(v.cells[0]), v.cells[gone], rowBytes * size_t(n));
            v.row = std::max(0, v.row - gone);
        } else if (n > old) {
            // rows come back from the scroll-back to the top, blank ones when it has none
            const int back = n - old;
            std::memmove(static_cast<void*>(v.cells[back]), v.cells[0], rowBytes * size_t(old));
            // PopRow gives the newest row first, so the gap is filled from its bottom upwards.
            for (int r = back - 1; r >= 0; --r) {
                if (ScrollRows(v) > 0) v.scrollBack->PopRow(v.cells[r]);
                else BlankRow(v.cells[r], 0x07);
            }
            v.row += back;
        }
        for (int r = n; r < kVirtualRows; ++r) BlankRow(v.cells[r], v.attr);
        v.firstVisible = 0;
    }
    v.visibleRows = n;
    // LastRow depends on visibleRows in the editor's build, so the new height must be set before
    // the cursor is limited to it.
    v.row = std::min(v.row, LastRow(v));
    v.viewing = false;
    RedrawLocalScreen();
}

void PushScrolledRow(const Cell* row) {
    LocalScreen& v = session().local;
    if (!v.scrollBack) return;
    if (v.editorBuild) {
        // Stored one for one, so that SetVisibleRows can bring the same rows back.
        v.scrollBack->StoreRow(row);
        return;
    }
    if (IsBlankRow(row)) {
        if (++v.blankRun == 1) v.scrollBack->StoreRow(row);
        return;
    }
    // The blank rows held back must go in before this row to keep the order: "a", three blank rows
    // and "b" are stored as a, the first blank row, two zero rows, b.
    FlushBlankRows(true);
    v.scrollBack->StoreRow(row);
}

void FlushBlankRows(bool store) {
    LocalScreen& v = session().local;
    if (store && v.scrollBack) {
        Cell zero[kVirtualCols];
        std::memset(static_cast<void*>(zero), 0, sizeof zero);
        // Starts at 1 because the first row of the run is already stored.
        for (int k = 1; k < v.blankRun; ++k) v.scrollBack->StoreRow(zero);
    }
    v.blankRun = 0;
}

void ScrollAllToBack() {
    LocalScreen& v = session().local;
    for (int r = 0; r <= LastRow(v); ++r) {
        PushScrolledRow(v.cells[r]);
        if (v.viewPos > 0) --v.viewPos;
    }
    // Forgets the held-back rest of a trailing blank run, so it cannot turn up before the next
    // screen's rows.
    FlushBlankRows(false);
}

CursorState GetCursorState() {
    const LocalScreen& v = session().local;
    return {v.row, v.col, v.attr};
}

void SetCursorState(const CursorState& state) {
    LocalScreen& v = session().local;
    // A saved position may lie below a screen that has since become lower, so it is clamped, not
    // ignored.
    v.row = std::clamp(state.row, 0, LastRow(v));
    v.col = std::clamp(state.col, 0, kLastCol);
    v.attr = state.attr;
}

uint8_t CurrentAttr() { return session().local.attr; }

bool ScrollBackKey(uint16_t key) {
    LocalScreen& v = session().local;
    if (ScrollRows(v) == 0) return false;
    const uint8_t scan = uint8_t(key >> 8), ch = uint8_t(key);
    // A page is one row less than the visible height, so one row stays in sight as a guide: 24
    // rows page by 23.
    const int32_t live = LivePos(v), page = std::max(1, v.visibleRows - 1);
    if (!v.viewing) {
        if (ch != 0 || scan != kScanUp) return false;
        v.viewing = true;
        v.viewPos = std::max<int32_t>(0, live - 1);
    } else if (ch == 27 || (ch == 0 && scan == kScanEsc)) {
        v.viewing = false;
    } else if (ch != 0) {
        // Ordinary characters are left to the caller and do not end the view.
        return false;
    } else {
        switch (scan) {
        case kScanHome: v.viewPos = 0; break;
        case kScanUp: v.viewPos = std::max<int32_t>(0, v.viewPos - 1); break;
        case kScanPgUp: v.viewPos = std::max<int32_t>(0, v.viewPos - page); break;
        // End shows the live rows but stays in the view; Esc is what leaves it.
        case kScanEnd: v.viewPos = live; break;
        case kScanDown: v.viewPos = std::min(live, v.viewPos + 1); break;
        case kScanPgDn: v.viewPos = std::min(live, v.viewPos + page); break;
        default: return false;
        }
    }
    RedrawLocalScreen();
    return true;
}

void FlushDisplayDevice(std::string_view text) {
    if (session().outputStopped) return;
    // An empty text is not counted as a write, but the output buffer is still flushed.
    if (!text.empty()) ++session().displayWrites;
    InterpretDisplayText(text);
    FlushOutputBuffer();
}

}  // namespace tv::door
