/*
 * Runs the editor's modal pick lists and turns their results into plain values. List items count
 * from 1, so 0 can stand for no choice, and each picker shifts the item into its own range or
 * hands back a failure value. A list is set up with Init, given its title and start item, run,
 * asked for its result and only then closed with Done. Profile names travel from ReadProfiles
 * through ReadProfileNames to PickProfile, which also answers the @-code picker through
 * DrawCodePicker.
 */
#include "draw/editpickers.h"

#include <algorithm>

#include "common/descfiles.h"
#include "draw/boxchars.h"
#include "platform/dosfs.h"
#include "platform/kit/picklist.h"
#include "toolui/codepicker.h"
#include "toolui/colorpicker.h"
#include "toolui/drawdialogs.h"
#include "toolui/filedialog.h"
#include "toolui/filehelpers.h"
#include "toolui/multirowlist.h"

namespace tv::draw {

using namespace tv::kit;

namespace {

const ColorSet& Colors() { return toolui::DrawDialogColors(); }

// Runs a list and gives its choice, 0 when it was left without one.
uint32_t RunList(PickList& list) {
    const uint16_t cmd = list.Process();
    // The choice has to be fetched before Done closes the list. Any command other than ccSelect
    // gives 0, which no item uses.
    const uint32_t chosen = cmd == ccSelect ? list.Choice() : 0;
    list.Done();
    return chosen;
}

// Must match the "@@13 Paint Block Type" topic in DrawHelpText; renumbering the topics means
// changing this too.
constexpr int kHelpPaintType = 13;

}  // namespace

// Item n stands for character n - 1, so 'A' (65) is item 66 and comes back as 65. Character 0 is a
// valid result, which is why both a cancelled list and a failed Init give -1.
int PickCharacter(const std::string& title, int helpTopic) {
    PickList list;
    auto text = [](uint32_t item) {
        const uint8_t ch = uint8_t(item - 1);
        // Characters 0 and 1Ah are only drawn as blanks; choosing their places still returns 0 or
        // 26, and TableCharToWrite makes the blank for the text.
        return std::string{' ', char(ch == 0 || ch == 0x1A ? ' ' : ch), ' '};
    };
    if (list.Init(16, 5, 63, 21, Colors(), wStandard | wHideCursor, 3, 256, text, 16) != kErrNone) return -1;
    list.SetTitle(title);
    list.SetHelpTopic(helpTopic);
    const uint32_t chosen = RunList(list);
    return chosen == 0 ? -1 : int(chosen - 1);
}

// Callers must sort out PickCharacter's -1 first, because the cast would turn it into character
// 255.
uint8_t TableCharToWrite(int ch) {
    return ch == 0 || ch == '\t' || ch == '\n' || ch == 0x1A ? uint8_t(' ') : uint8_t(ch);
}

bool SelectDrawFile(const std::string& title, std::string& name, const std::string& mask) {
    toolui::TFileDialog d;
    if (d.Init(title, Colors(), false) != kErrNone) return false;
    // The button colours are set between Init and Execute, so the dialog already has them when it
    // runs.
    d.buttons = {{0x2E, 0x7F}, {0x20, 0x70}, {0x3F, 0x7F}, false};
    const bool chosen = d.Execute(name, int(toolui::kMaxPathLength), mask.substr(0, toolui::kMaxPathLength));
    d.Done();
    return chosen;
}

std::string BoxSampleRow(int boxType, int subRow) {
    // Both line-style bits are merged once and then joined to every set of directions, so one
    // table lookup gives a corner or an edge in the right style. boxType also indexes
    // kBoxTypeNames and is not checked here.
    const uint8_t b = DoubleBit(boxType, true) | DoubleBit(boxType, false);
    auto ch = [&](uint8_t dirs) { return char(BoxJunctionChars[dirs | b]); };
    const std::string h(3, ch(kConnLeft | kConnRight));
    switch (subRow) {
    case 1: return std::string(" ") + ch(kConnRight | kConnDown) + h + ch(kConnLeft | kConnDown);
    case 2: {
        const char v = ch(kConnUp | kConnDown);
        return std::string(" ") + v + "   " + v + "  " + std::string(kBoxTypeNames[size_t(boxType)]);
    }
    default: return std::string(" ") + ch(kConnUp | kConnRight) + h + ch(kConnUp | kConnLeft);
    }
}

int PickBoxType(int current) {
    toolui::TMultiRowPickList list;
    auto row = [](uint32_t item, int sub, bool) { return BoxSampleRow(int(item - 1), sub); };
    // Rows 7 to 18 are 12 lines, exactly four types of three lines each.
    if (list.Init(25, 7, 49, 18, Colors(), wStandard | wHideCursor, 4, 3, row) != kErrNone) return -1;
    list.SetTitle(" Select box type ");
    // Types count from 0 and items from 1: type 2 opens on item 3, and an out-of-range 7 is
    // clamped to type 3, item 4.
    list.SetCurrentItem(uint32_t(std::clamp(current, 0, 3) + 1));
    const uint16_t cmd = list.Process();
    const int chosen = cmd == ccSelect ? int(list.CurrentItem()) - 1 : -1;
    list.Done();
    return chosen;
}

std::string QuickSetRow(int set, int subRow) {
    // The set is clamped, but subRow must be 1 to 3. Row 2 starts at index (2 - 1) * 4 = 4 and
    // shows keys 4 to 7.
    const auto& keys = QuickKeySets[size_t(std::clamp(set, 1, kQuickKeySets) - 1)];
    std::string out = "     ";
    for (int k = 0; k < 4; ++k) {
        out += char(keys[size_t((subRow - 1) * 4 + k)]);
        out += ' ';
    }
    return out;
}

int PickQuickKeySet(int current) {
    toolui::TMultiRowPickList list;
    auto row = [](uint32_t item, int sub, bool) { return QuickSetRow(int(item), sub); };
    if (list.Init(26, 7, 52, 18, Colors(), wStandard | wScrollBar | wHideCursor, kQuickKeySets, 3, row) != kErrNone)
        return 0;
    list.SetTitle(" Quick key sets ");
    // Set numbers are item numbers, so nothing is shifted and 0 is free to mean no choice.
    list.SetCurrentItem(uint32_t(std::clamp(current, 1, kQuickKeySets)));
    const uint16_t cmd = list.Process();
    const int chosen = cmd == ccSelect ? int(list.CurrentItem()) : 0;
    list.Done();
    return chosen;
}

bool PickPaintType(PaintKind& kind) {
    static const struct {
        const char* text;
        // Attribute bits the paint covers: 70h is the background, 0Fh the foreground with its
        // bright bit. The blink bit 80h is only in FFh.
        uint8_t mask;
        bool selective;
    } kKinds[] = {
        {"Paint background only", 0x70, false},
        {"Paint foreground only", 0x0F, false},
        {"Selective paint", 0xFF, true},
        {"Selective paint, background only", 0x70, true},
        {"Selective paint, foreground only", 0x0F, true},
    };
    PickList list;
    auto text = [](uint32_t item) { return std::string(" ") + kKinds[item - 1].text; };
    // The count 5 and the rows 5 to 9 both follow the length of kKinds; a new kind needs all three
    // changed.
    if (list.Init(22, 5, 55, 9, Colors(), wStandard | wHideCursor, 34, 5, text) != kErrNone) return false;
    list.SetTitle(" Paint block type ");
    list.SetHelpTopic(kHelpPaintType);
    const uint32_t chosen = RunList(list);
    if (chosen == 0) return false;
    // Written only after a choice, so a cancelled list leaves the caller's kind as it was.
    kind.mask = kKinds[chosen - 1].mask;
    kind.selective = kKinds[chosen - 1].selective;
    return true;
}

bool ReadProfiles(std::vector<SecLevelRec>& out) {
    out.clear();
    dos::Handle h;
    if (dos::Open("SECLEVEL.DAT", dos::kReadOnly | dos::kDenyNone, h) != dos::kOk) return false;
    const uint32_t count = DescRecordCount(h, SecLevelRecSize());
    for (uint32_t i = 0; i < count; ++i) {
        SecLevelRec rec{};
        // Unreadable records are skipped, so a position in `out` need not be the record number in
        // the file.
        if (ReadSecLevelRec(h, i, rec) == 0) out.push_back(rec);
    }
    dos::Close(h);
    return true;
}

bool ReadProfileNames(std::vector<std::string>& names) {
    names.clear();
    std::vector<SecLevelRec> profiles;
    if (!ReadProfiles(profiles)) return false;
    for (const SecLevelRec& p : profiles) names.push_back(p.Name.str());
    return true;
}

bool PickProfile(std::string& name) {
    std::vector<std::string> names;
    if (!ReadProfileNames(names)) {
        toolui::MessageWait("SECLEVEL.DAT does not exist.");
        return false;
    }
    // A file without readable profiles ends here silently; the message above is for a file that
    // could not be opened.
    if (names.empty()) return false;
    PickList list;
    // One line per profile up to the screen's limit: on 25 rows at most 18, which puts the bottom
    // at row 6 + 18 - 1 = 23, and longer lists scroll.
    const int rows = std::min<int>(int(names.size()), screen().Rows() - 7);
    auto text = [&](uint32_t item) { return " " + names[item - 1]; };
    if (list.Init(34, 6, 45, 6 + rows - 1, Colors(), wStandard | wScrollBar | wHideCursor, 12, uint32_t(names.size()), text) !=
        kErrNone)
        return false;
    list.SetTitle(" Profiles ");
    const uint32_t chosen = RunList(list);
    if (chosen == 0) return false;
    name = names[chosen - 1];
    return true;
}

namespace {

// The @-code picker whose security-profile question is the editor's list of SECLEVEL.DAT.
class DrawCodePicker : public toolui::TCodePicker {
public:
    bool PickSecurity(std::string& name) override { return PickProfile(name); }
};

}  // namespace

bool ChooseEditorColor(const std::string& title, uint8_t& attr) {
    return toolui::ChooseColor(15, 4, title, attr, Colors(), toolui::ColorPickerKind::Editor);
}

std::string PickDisplayCode() {
    DrawCodePicker picker;
    if (picker.Init(15, 5, screen().Rows() - 8, " Select @-code ", Colors(), true) != kErrNone) return {};
    std::string code;
    // The code's text is fetched before Done; any other command leaves it empty.
    if (picker.Process() == ccSelect) code = picker.GetCode(picker.Choice());
    picker.Done();
    return code;
}

}  // namespace tv::draw
