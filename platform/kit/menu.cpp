/*
 * Keeps a menu's rows and answers the pick list's virtual calls for their text, colour and whether
 * they can be chosen. Item n is rows_[n - 1], and an id of 0 marks a row that cannot be chosen.
 * Until the window is drawn, a new row goes through Place, which sets the window up again with the
 * new height and count. Process handles typed letters itself and passes other commands to the pick
 * list's HandleCommand.
 */
#include "platform/kit/menu.h"

#include <algorithm>

#include "platform/country.h"

namespace tv::kit {

// The arguments are kept because Place repeats this set-up as rows come in. With y1 of 5 and four
// rows the bottom is 8; an empty menu still gets one line.
int Menu::Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options) {
    gx1_ = x1, gy1_ = y1, gx2_ = x2, gy2_ = y2;
    gopts_ = options;
    colorsGiven_ = colors;
    placed_ = true;
    int bottom = y2 ? y2 : y1 + std::max(1, int(rows_.size())) - 1;
    return PickList::Init(x1, y1, x2, bottom, colors, options, x2 - x1 + 1, uint32_t(rows_.size()));
}

void Menu::Place() {
    if (!placed_ || Drawn()) return;
    // PickList::Init puts the choice back to 1, so it is saved here; SetChoice then also steps
    // past a header or separator.
    uint32_t keep = Choice();
    int bottom = gy2_ ? gy2_ : gy1_ + std::max(1, int(rows_.size())) - 1;
    PickList::Init(gx1_, gy1_, gx2_, bottom, colorsGiven_, gopts_, gx2_ - gx1_ + 1, uint32_t(rows_.size()));
    SetChoice(keep);
}

void Menu::SetHeader(std::string text, ColorPair pair) {
    headerPair_ = pair;
    Row r;
    r.text = std::move(text);
    r.header = true;
    if (!rows_.empty() && rows_[0].header) rows_[0] = r;
    else rows_.insert(rows_.begin(), r);
    Place();
}

void Menu::AddItem(std::string text, int id, bool enabled) {
    rows_.push_back(Row{std::move(text), id, enabled, false});
    Place();
}

void Menu::AddSeparator() {
    rows_.push_back(Row{});
    Place();
}

void Menu::Enable(int id, bool on) {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id && id != 0) {
            rows_[i].enabled = on;
            DrawItem(uint32_t(i + 1));
        }
    // Disabling the highlighted item moves the choice to the next selectable row, or to one above
    // when none follows.
    if (!ItemSelectable(Choice())) SetChoice(Choice());
}

bool Menu::Enabled(int id) const {
    for (const Row& r : rows_)
        if (r.id == id) return r.enabled;
    return false;
}

int Menu::Selection() const {
    uint32_t c = Choice();
    return c >= 1 && c <= rows_.size() ? rows_[c - 1].id : 0;
}

void Menu::SetSelection(int id) {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id && id != 0) {
            uint32_t old = Choice();
            SetChoice(uint32_t(i + 1));
            DrawItem(old);
            DrawItem(Choice());
            return;
        }
}

std::string Menu::ItemString(uint32_t item) {
    if (item < 1 || item > rows_.size()) return {};
    const Row& r = rows_[item - 1];
    int w = Width();
    // A header has id 0 too, so it must be tested before the separator. Six characters in a width
    // of 20 get 7 blanks in front.
    if (r.header) {
        int pad = std::max(0, (w - int(r.text.size())) / 2);
        return std::string(size_t(pad), ' ') + r.text;
    }
    if (r.id == 0) return std::string(size_t(w), char(0xC4));
    return " " + r.text;
}

bool Menu::ItemSelectable(uint32_t item) {
    if (item < 1 || item > rows_.size()) return false;
    const Row& r = rows_[item - 1];
    return r.id != 0 && r.enabled;
}

uint8_t Menu::ItemAttr(uint32_t item, bool current) {
    if (item < 1 || item > rows_.size()) return Attr(&ColorSet::Item);
    const Row& r = rows_[item - 1];
    if (r.header) return ColorMono(headerPair_);
    if (r.id == 0) return Attr(&ColorSet::Frame);
    if (!r.enabled) return Attr(&ColorSet::Disabled);
    return Attr(current ? &ColorSet::SelItem : &ColorSet::Item);
}

uint16_t Menu::Process() {
    if (!ready_) return lastCmd_ = ccError;
    Place();
    if (!ItemSelectable(Choice())) SetChoice(Choice());
    Draw();
    OnMove();
    for (;;) {
        uint16_t cmd = GetCommand();
        // Handled before HandleCommand, so the pick list's prefix search does not run here. Of two
        // items with the same letter the upper one is chosen.
        if (cmd == ccChar) {
            // the first letter of an enabled item chooses it
            int ch = tv::dos::AsciiUpper(cp_.LastChar());
            for (size_t i = 0; i < rows_.size(); ++i) {
                const Row& r = rows_[i];
                size_t p = r.text.find_first_not_of(' ');
                if (r.id == 0 || !r.enabled || p == std::string::npos || tv::dos::AsciiUpper(uint8_t(r.text[p])) != ch) continue;
                uint32_t old = Choice();
                SetChoice(uint32_t(i + 1));
                DrawItem(old);
                DrawItem(Choice());
                return lastCmd_ = ccSelect;
            }
            continue;
        }
        bool chosen = false;
        // The press or drag has already moved the highlight, so a release on it is enough; the
        // pick list itself wants the press on an item that was current before.
        if (HandleCommand(cmd, chosen)) {
            // one click chooses an item of a menu
            if (cmd == ccMouseRelease && ItemAt(cp_.LastMouse().col, cp_.LastMouse().row) == Choice() &&
                ItemSelectable(Choice()))
                chosen = true;
            if (chosen) return lastCmd_ = ccSelect;
            continue;
        }
        if (cmd == ccQuit || cmd == ccAbort || cmd == ccDone || cmd == ccError || IsUserCommand(cmd)) return cmd;
    }
}

}  // namespace tv::kit
