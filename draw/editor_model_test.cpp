// Random key sequences through the display-file editor, each key compared with a small model of
// what the document, the cursor and the block must then be; every round ends with a save and a
// reload, which must give back the document (less the trailing blanks on black a save leaves out).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "draw/drawtest.h"
#include "draw/editor.h"
#include "draw/loader.h"
#include "draw/saver.h"
#include "draw/settings.h"
#include "platform/kit/script.h"
#include "platform/speaker.h"
#include "tools/testing/temp_dir.h"

using namespace tv;
using namespace tv::draw;
using namespace tv::draw::test;

namespace {

using Line = std::vector<DrawCell>;

// What the editor must hold: the cells of every line, the cursor, the modes and the block.
struct Model {
    std::vector<Line> lines;
    // `line` runs from 0 to Count(), where Count() is the row after the last line; `col` runs from
    // 0 to 254 and may lie past the end of the line's text.
    int line = 0, col = 0;
    bool insert = true, marking = false, modified = false;
    int anchorLine = 0, anchorCol = 0;
    // Has to equal the colour in force after ResetEditorSettings, since the test compares the two
    // after every step, including those before any colour change.
    uint8_t colour = 0x0E;
    // One row per copied line. A row holds just the cells that existed inside the block, so rows
    // can differ in length or be empty.
    std::vector<Line> clip;

    int Count() const { return int(lines.size()); }
    int Len(int n) const { return n < Count() ? int(lines[size_t(n)].size()) : 0; }
    bool OnEof() const { return line >= Count(); }
    // Gives 0 past the end of a line, which is not a blank; WordStart would take it for text, so
    // its callers keep the column below Len.
    uint8_t Char(int n, int c) const { return c < Len(n) ? CellChar(lines[size_t(n)][size_t(c)]) : 0; }
    bool WordStart(int n, int c) const { return Char(n, c) != ' ' && c > 0 && Char(n, c - 1) == ' '; }
    // A cell put past the end first fills the gap with kBlankCell: column 5 of a 2-cell line makes
    // it 6 cells long, with blanks at 2 to 4.
    void Put(Line& l, int c, DrawCell cell) {
        if (c >= int(l.size())) l.resize(size_t(c) + 1, kBlankCell);
        l[size_t(c)] = cell;
    }

    void Type(uint8_t ch) {
        if (OnEof()) lines.emplace_back();
        Line& l = lines[size_t(line)];
        const DrawCell cell = MakeCell(ch, colour);
        if (insert) {
            // A line of 254 cells or more takes no insertion, and the cursor stays where it is. A
            // shorter line can still reach 255: typing at column 254 pads it to 254 cells and adds
            // one.
            if (l.size() >= 254) return;
            if (col > int(l.size())) l.resize(size_t(col), kBlankCell);
            l.insert(l.begin() + col, cell);
        } else {
            Put(l, col, cell);
        }
        // The cursor stops at 254, so overwriting there replaces the same last cell again and
        // again.
        col = std::min(col + 1, 254);
        modified = true;
    }
    void Up() { line = std::max(line - 1, 0); }
    void Down() { line = std::min(line + 1, Count()); }
    void WordLeft() {
        // From column 0 the move goes to the end of the line above; on the first line nothing
        // happens.
        if (col == 0) {
            if (line > 0) {
                --line;
                col = std::min(Len(line), 254);
            }
            return;
        }
        // Starting from the shorter of cursor and length makes a cursor far past the end find the
        // last word. In "ab cd", column 5 goes to 3 and column 3 goes to 0. An empty line starts
        // at -1, which the final max turns into 0.
        int j = std::min(col, Len(line)) - 1;
        while (j > 0 && !WordStart(line, j)) --j;
        col = std::max(j, 0);
    }
    void WordRight() {
        const int len = Len(line);
        // At or past the end the move goes to the start of the next line. The limit of 254 lets a
        // full 255-cell line be left from its last column. On the row after the last line the
        // cursor keeps its column.
        if (col >= std::min(len, 254)) {
            if (line < Count()) {
                ++line;
                col = 0;
            }
            return;
        }
        for (int j = col + 1; j < len; ++j)
            if (WordStart(line, j)) {
                col = j;
                return;
            }
        col = std::min(len, 254);
    }
    // Appends the line below to `upper` from column `at`, which may lie past its end; Put then
    // fills the gap. Without a line below it returns false silently. `beeped` is set on a refusal
    // but not cleared here; Next clears it for each command.
    bool Join(int upper, int at, bool& beeped) {
        if (upper + 1 >= Count()) return false;
        Line& u = lines[size_t(upper)];
        const Line lower = lines[size_t(upper) + 1];
        // The joined line may hold 255 cells: with `at` 200, a lower line of 55 fits and one of 56
        // is refused, leaving both lines as they were.
        if (at + int(lower.size()) > 255) {
            beeped = true;
            return false;
        }
        for (size_t i = 0; i < lower.size(); ++i) Put(u, at + int(i), lower[i]);
        lines.erase(lines.begin() + upper + 1);
        modified = true;
        return true;
    }
    // Needs the cursor on an existing line, so callers handle the row after the last line
    // themselves. A cursor past the end of the text leaves the line whole and adds an empty one
    // below.
    void Split(bool move) {
        Line& l = lines[size_t(line)];
        Line rest;
        if (col < int(l.size())) {
            rest.assign(l.begin() + col, l.end());
            l.resize(size_t(col));
        }
        // `l` refers into `lines` and may dangle after this insertion, so the line is cut before
        // it.
        lines.insert(lines.begin() + line + 1, rest);
        if (move) {
            ++line;
            col = 0;
        }
        modified = true;
    }
    // The block's rectangle: left, top, right + 1, bottom.
    void Rect(int& left, int& top, int& right, int& bottom) const {
        // The right edge is exclusive and the bottom inclusive: anchor column 5 with the cursor at
        // 2 gives left 2 and right 6, four columns.
        left = std::min(anchorCol, col);
        right = std::max(anchorCol, col) + 1;
        top = std::min(anchorLine, line);
        bottom = std::max(anchorLine, line);
    }
    // Calls `f` for each cell position of the block, also past the end of a short line, so `f`
    // decides whether the line grows. The bottom is cut to the last line because the cursor or
    // anchor may be on the row after it.
    template <class F>
    void ForBlock(F f) {
        int left, top, right, bottom;
        Rect(left, top, right, bottom);
        for (int n = top; n <= std::min(bottom, Count() - 1); ++n)
            for (int c = left; c < right; ++c) f(lines[size_t(n)], c);
        modified = true;
    }
};

struct Step {
    std::string keys;  // kit::PushKeys names; {S-Right} and the like an arrow with Shift held
    std::string what;
    // -1 means no colour was chosen; 0 cannot serve for that, being a valid attribute.
    int colour = -1;   // a colour the palette chose, when it is one
};

// Sends plain text and <Key> names through kit::PushKeys and turns each {S-Name} into a key pushed
// with the Shift state. A literal "{" therefore cannot be among the typed characters.
void PushStep(std::string_view s) {
    while (!s.empty()) {
        const size_t open = s.find('{');
        ASSERT_TRUE(kit::PushKeys(s.substr(0, open))) << s;
        if (open == std::string_view::npos) return;
        const size_t close = s.find('}', open);
        // Skips the three characters "{S-" and stops before "}", so "{S-Left}" looks up "Left".
        keyboard().Push(kit::KeyByName(s.substr(open + 3, close - open - 3)), kShiftLeft);
        s = s.substr(close + 1);
    }
}

class EditorModel {
public:
    // The same seed gives the same commands: choices come straight from the generator with %, not
    // from a library distribution whose results may vary between implementations.
    explicit EditorModel(uint32_t seed) : rng_(seed) {}

    // One random command: its keys, carried out on the model.
    Step Next(Model& m, bool& beeped) {
        beeped = false;
        // Most editing commands end the marking, so it is cleared up front and keep() restores it
        // for the commands that leave it on. Block commands test `wasMarking`, as `marking` is
        // already false by then; the anchor is still intact.
        const bool wasMarking = m.marking;
        m.marking = false;
        auto keep = [&] { m.marking = wasMarking; };
        const uint32_t r = rng_() % 100;
        if (r < 30) {  // typing, mostly letters, some blanks
            const char ch = "abcABC  XYZ"[rng_() % 11];
            m.Type(uint8_t(ch));
            return {std::string(1, ch), "type"};
        }
        // `r` is 30 to 99 here, so cases 3 to 18 come up for three values of `r` and the others
        // for two.
        switch (r % 27) {
        case 0: keep(); m.col = std::max(m.col - 1, 0); return {"<Left>", "left"};
        case 1: keep(); m.col = std::min(m.col + 1, 254); return {"<Right>", "right"};
        case 2: keep(); m.Up(); return {"<Up>", "up"};
        case 3: keep(); m.Down(); return {"<Down>", "down"};
        case 4: keep(); m.col = 0; return {"<Home>", "home"};
        case 5: keep(); m.col = std::min(m.Len(m.line), 254); return {"<End>", "end"};
        case 6: keep(); m.WordLeft(); return {"<CtrlLeft>", "word left"};
        case 7: keep(); m.WordRight(); return {"<CtrlRight>", "word right"};
        case 8:
            // On the row after the last line, Enter appends an empty line and the cursor moves
            // down with that row. In overwrite mode on an existing line it just goes to the start
            // of the next one.
            if (m.OnEof()) {
                m.lines.emplace_back();
                ++m.line;
                m.col = 0;
                m.modified = true;
            } else if (m.insert) {
                m.Split(true);
            } else {
                ++m.line;
                m.col = 0;
            }
            return {"<Enter>", "enter"};
        case 9:
            if (m.OnEof()) {
                m.lines.emplace_back();
                // The appended line takes the cursor's place, so moving down keeps the cursor on
                // the row after the last line; its column is kept.
                ++m.line;
                m.modified = true;
            } else {
                m.Split(false);
            }
            return {"<^N>", "split"};
        case 10:
            if (m.col > 0) {
                --m.col;
                // Past the end of the text the cursor steps left without deleting anything.
                if (m.col < m.Len(m.line)) {
                    m.lines[size_t(m.line)].erase(m.lines[size_t(m.line)].begin() + m.col);
                    m.modified = true;
                }
            } else if (m.line > 0 && m.OnEof()) {
                // There is no line here to join, so the cursor just goes to the end of the last
                // line.
                --m.line;
                m.col = std::min(m.Len(m.line), 254);
            } else if (m.line > 0) {
                // The length must be read before Join lengthens the upper line: it is the seam,
                // where the cursor ends up. After a refused join the cursor stays.
                const int at = m.Len(m.line - 1);
                if (m.Join(m.line - 1, at, beeped)) {
                    --m.line;
                    m.col = std::min(at, 254);
                }
            }
            return {"<BS>", "backspace"};
        case 11:
            if (wasMarking) {
                const DrawCell blank = MakeCell(' ', m.colour);
                m.ForBlock([&](Line& l, int c) { m.Put(l, c, blank); });
            } else if (!m.OnEof()) {
                DeleteChar(m, beeped);
            }
            return {"<Del>", wasMarking ? "blank block" : "delete"};
        case 12:
            if (!m.OnEof()) {
                const int len = m.Len(m.line);
                if (m.col >= len) {
                    DeleteChar(m, beeped);
                } else {
                    // Deletes up to the next word start, including the blanks between: in "ab cd"
                    // from column 0, `end` is 3 and "cd" remains. Without a later word it deletes
                    // to the end of the line.
                    int end = len;
                    for (int j = m.col + 1; j < len; ++j)
                        if (m.WordStart(m.line, j)) {
                            end = j;
                            break;
                        }
                    Line& l = m.lines[size_t(m.line)];
                    l.erase(l.begin() + m.col, l.begin() + end);
                    m.modified = true;
                }
            }
            return {"<^T>", "delete word"};
        case 13:
            if (m.col < m.Len(m.line)) {
                m.lines[size_t(m.line)].resize(size_t(m.col));
                m.modified = true;
            }
            return {"<^Q><^Y>", "delete to end"};
        case 14:
            if (!m.OnEof()) {
                m.lines.erase(m.lines.begin() + m.line);
                m.modified = true;
            }
            return {"<^Y>", "delete line"};
        case 15: keep(); m.insert = !m.insert; return {"<Ins>", "insert mode"};
        case 16: {
            // Tab aligns with the next word of the line above, found by going up, a word right and
            // down again. Below "ab cd", column 1 goes to 3, and insert mode types two blanks on
            // the way.
            const int startLine = m.line, startCol = m.col;
            m.Up();
            m.WordRight();
            m.Down();
            // The trip can end on another line: on the first line Up does not move but Down does,
            // and WordRight may itself change lines. No blanks are typed then.
            if (m.insert && m.line == startLine) {
                const int reached = m.col;
                m.col = startCol;
                for (int c = startCol; c < reached; ++c) m.Type(' ');
                m.col = reached;
            }
            return {"<Tab>", "tab"};
        }
        case 17:
            m.marking = true;
            // A further F3 keeps the first anchor, so the block goes on growing from where it
            // began.
            if (!wasMarking) {
                m.anchorLine = m.line;
                m.anchorCol = m.col;
            }
            return {"<F3>", "mark"};
        case 18:
            if (wasMarking) m.ForBlock([&](Line& l, int c) {
                const uint8_t ch = c < int(l.size()) ? CellChar(l[size_t(c)]) : uint8_t(' ');
                m.Put(l, c, MakeCell(ch, m.colour));
            });
            return {"<F4>", "paint"};
        case 19:
            keep();
            if (wasMarking) {
                int left, top, right, bottom;
                m.Rect(left, top, right, bottom);
                m.clip.clear();
                // A block lying wholly on the row after the last line yields no rows and so leaves
                // an empty clipboard.
                for (int n = top; n <= std::min(bottom, m.Count() - 1); ++n) {
                    const Line& l = m.lines[size_t(n)];
                    Line slice;
                    for (int c = left; c < right && c < int(l.size()); ++c) slice.push_back(l[size_t(c)]);
                    m.clip.push_back(slice);
                }
            }
            return {"<Alt+C>", "copy"};
        case 20:
            if (m.clip.empty()) return {"<Alt+V>", "paste, nothing copied"};
            if (rng_() % 4 == 0) return {"<Alt+V><Esc>", "paste left"};
            {
                // the paste floats with the arrows, Home and End before Enter writes it
                std::string keys = "<Alt+V>";
                for (int k = int(rng_() % 4); k > 0; --k) switch (rng_() % 6) {
                    case 0: keys += "<Left>"; m.col = std::max(m.col - 1, 0); break;
                    case 1: keys += "<Right>"; m.col = std::min(m.col + 1, 254); break;
                    case 2: keys += "<Up>"; m.Up(); break;
                    case 3: keys += "<Down>"; m.Down(); break;
                    case 4: keys += "<Home>"; m.col = 0; break;
                    default: keys += "<End>"; m.col = std::min(m.Len(m.line), 254); break;
                    }
                Paste(m);
                return {keys + "<Enter>", "paste"};
            }
        case 21:
            m.colour = m.OnEof() || m.col >= m.Len(m.line) ? 0x07 : CellAttr(m.lines[size_t(m.line)][size_t(m.col)]);
            return {"<Alt+U>", "colour under"};
        case 22: {
            // Shift with an arrow while marking moves the block: the anchor goes along
            keep();
            static const char* const arrows[] = {"Left", "Right", "Up", "Down"};
            const int a = int(rng_() % 4);
            const int line0 = m.line, col0 = m.col;
            if (a == 0) m.col = std::max(m.col - 1, 0);
            if (a == 1) m.col = std::min(m.col + 1, 254);
            if (a == 2) m.Up();
            if (a == 3) m.Down();
            if (m.marking) {
                // The anchor follows the distance the cursor really moved and is clamped on its
                // own, so a block can shrink at an edge: anchor 0 and cursor 5 moved left become 0
                // and 4.
                m.anchorCol = std::clamp(m.anchorCol + m.col - col0, 0, 254);
                m.anchorLine = std::clamp(m.anchorLine + m.line - line0, 0, std::max(0, m.Count() - 1));
            }
            return {std::string("{S-") + arrows[a] + "}", "shift move"};
        }
        case 23: {
            // F7: the ASCII table types its character, or fills a marked block's characters
            const char ch = "#*XYZ"[rng_() % 5];
            if (wasMarking) {
                m.ForBlock([&](Line& l, int c) {
                    // Existing cells keep their colour; cells added past the end of a line get
                    // attribute 7.
                    m.Put(l, c, MakeCell(uint8_t(ch), c < int(l.size()) ? CellAttr(l[size_t(c)]) : uint8_t(7)));
                });
            } else {
                m.Type(uint8_t(ch));
            }
            return {std::string("<F7>") + ch + "<Enter>", wasMarking ? "fill" : "ascii table"};
        }
        case 24: {
            // Alt+F7 on a block: one character replaced by another
            const char from = "ABCXYZ"[rng_() % 6], to = "#*"[rng_() % 2];
            if (!wasMarking) {
                m.Type(uint8_t(to));
                return {std::string("<AltF7>") + to + "<Enter>", "ascii table"};
            }
            m.ForBlock([&](Line& l, int c) {
                // Cells past the end are skipped, so unlike a fill, a replacement does not
                // lengthen a line.
                if (c < int(l.size()) && CellChar(l[size_t(c)]) == uint8_t(from)) m.Put(l, c, MakeCell(uint8_t(to), CellAttr(l[size_t(c)])));
            });
            return {std::string("<AltF7>") + from + "<Enter>" + to + "<Enter>", "replace"};
        }
        case 25: {
            // Alt+R: PART.BBS read in front of the cursor line, in its own colours
            const Line in = {MakeCell('i', 0x1F), MakeCell('n', 0x1F)};
            // The "x" has no code of its own in PART.BBS; it is expected in 0x1F because the
            // colour carries over from the line before.
            const Line mixed = {MakeCell('x', 0x1F), MakeCell('y', 0x4E), MakeCell('z', 0x4E)};
            m.lines.insert(m.lines.begin() + m.line, {in, mixed});
            m.modified = true;
            return {"<Alt+R>PART.BBS<Enter>", "read in"};
        }
        default:
            if (rng_() % 3 == 0) {
                // what the palette chooses: the colour of what is typed, painted and blanked next
                keep();
                m.colour = uint8_t(rng_() % 256);
                // No keys are sent: the test stores this colour in the editor's settings itself,
                // so no command runs and the marking stays.
                return {"", "colour", m.colour};
            }
            if (rng_() % 2) {
                keep();
                m.line = m.Count();
                m.col = 0;
                return {"<CtrlPgDn>", "end of document"};
            }
            keep();
            m.line = m.col = 0;
            return {"<CtrlPgUp>", "start of document"};
        }
    }

private:
    static void Paste(Model& m) {
        for (size_t i = 0; i < m.clip.size(); ++i) {
            while (m.Count() <= m.line + int(i)) m.lines.emplace_back();
            Line& l = m.lines[size_t(m.line) + i];
            // Cells that would fall past column 254 are dropped. Text beyond a short clipboard row
            // stays as it was.
            for (size_t c = 0; c < m.clip[i].size() && m.col + int(c) < 255; ++c) m.Put(l, m.col + int(c), m.clip[i][c]);
        }
        m.modified = true;
    }
    // Needs an existing line. At or past its end the next line is pulled up to the cursor's
    // column; on the last line nothing happens.
    static void DeleteChar(Model& m, bool& beeped) {
        if (m.col < m.Len(m.line)) {
            Line& l = m.lines[size_t(m.line)];
            l.erase(l.begin() + m.col);
            m.modified = true;
            return;
        }
        m.Join(m.line, m.col, beeped);
    }
    std::mt19937 rng_;
};

std::vector<Line> Cells(const TDrawDocument& doc) {
    std::vector<Line> out;
    for (int i = 0; i < doc.Count(); ++i) out.emplace_back(doc.At(i)->Cells(), doc.At(i)->Cells() + doc.At(i)->Count());
    return out;
}

std::string Show(const std::vector<Line>& lines) {
    std::string s;
    for (const Line& l : lines) {
        // The bars make trailing blanks visible. Colours are not shown, so two equal pictures can
        // still differ in attributes.
        s += "|";
        for (DrawCell c : l) s += char(CellChar(c));
        s += "|\n";
    }
    return s;
}

// The lines as a reload gives them: trailing blanks on a black background are not written.
std::vector<Line> Reloaded(std::vector<Line> lines) {
    for (Line& l : lines)
        while (!l.empty() && CellChar(l.back()) == ' ' && !(CellAttr(l.back()) & 0x70)) l.pop_back();
    return lines;
}

TEST(EditorModel, RandomCommandsDoWhatTheModelDoesAndTheDocumentSurvivesASave) {
    kit::KitTest kit;
    tv::testing::TempDir dir;
    dir.WriteFile("PART.BBS", "@1F@in\r\nx@4E@yz\r\n");
    int checkedSaves = 0;
    for (uint32_t round = 0; round < 30; ++round) {
        // Settings, speaker and keyboard are shared between rounds, so they are reset before the
        // new editor is made; the model likewise starts afresh.
        ResetEditorSettings();
        speaker() = SpeakerLog{};
        keyboard().SetShiftState(0);
        auto ed = std::make_unique<TDrawEditor>();
        ASSERT_EQ(ed->Init("C:\\MODEL.BBS"), kit::kErrNone);
        ed->Draw();
        Model m;
        EditorModel gen(round * 7919u + 1);
        std::string trail;
        for (int step = 0; step < 150; ++step) {
            const std::vector<Line> before = m.lines;
            bool beeped = false;
            const Step s = gen.Next(m, beeped);
            trail += s.keys;
            // Taken before the keys are pushed, so the check below sees the tones of this step
            // alone.
            const int tones = speaker().tones;
            if (s.colour >= 0) editorSettings().color = uint8_t(s.colour);
            PushStep(s.keys);
            while (keyboard().Pending() > 0) ed->Step();
            const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step) + " (" + s.what +
                                      ")\nkeys: " + trail + "\nmodel:\n" + Show(m.lines) + "editor:\n" +
                                      Show(Cells(ed->Doc().lines));
            ASSERT_EQ(Cells(ed->Doc().lines), m.lines) << where;
            ASSERT_EQ(ed->CursorLine(), m.line) << where;
            ASSERT_EQ(ed->CursorCol(), m.col) << where;
            ASSERT_EQ(ed->InsertMode(), m.insert) << where;
            ASSERT_EQ(ed->BlockShown(), m.marking) << where;
            // Works both ways: a missing beep fails, and so does a tone the model did not expect.
            ASSERT_EQ(speaker().tones > tones, beeped) << where;
            ASSERT_EQ(editorSettings().color, m.colour) << where;
            // Checked in one direction: changed lines require the flag, but a set flag does not
            // require changed lines.
            if (m.lines != before) {
                ASSERT_TRUE(ed->Doc().modified) << where;
            }
            // the cursor stays in view
            ASSERT_LE(ed->TopLine(), ed->CursorLine()) << where;
            ASSERT_LT(ed->CursorLine(), ed->TopLine() + ed->TextRows()) << where;
            ASSERT_LE(ed->LeftCol(), ed->CursorCol()) << where;
            ASSERT_LT(ed->CursorCol(), ed->LeftCol() + TDrawEditor::kCols) << where;
        }
        // Random colours can produce lines that LineTooColorful reports; such a round ends without
        // the save and reload.
        bool savable = true;
        for (int i = 0; i < ed->Doc().lines.Count(); ++i) savable = savable && !LineTooColorful(ed->Doc().lines, i);
        if (!savable) continue;
        ASSERT_TRUE(SaveDocument(ed->Doc().lines, "C:\\MODEL.BBS")) << round;
        EditDocument back;
        ASSERT_TRUE(ReadIntoDocument(back, "C:\\MODEL.BBS", false)) << round;
        ASSERT_EQ(Cells(back.lines), Reloaded(m.lines)) << "round " << round << "\nkeys: " << trail;
        ++checkedSaves;
    }
    // Guards against the save check being skipped too often: at least 21 of the 30 rounds must
    // have completed it.
    EXPECT_GT(checkedSaves, 20);
}

}  // namespace
