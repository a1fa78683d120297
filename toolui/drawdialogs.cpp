/*
 * Runs small modal dialogs on the kit's windows, entry fields and pick list, all in the one colour
 * set that DrawDialogColors holds. The two number questions share AskNumber, and MessageWait puts
 * a blocking wait behind ShowMessage. DeleteFileVariants looks at which names exist, then either
 * asks about the single one or runs a TDeleteList; both ways end in DeleteOne, which reports a
 * failure through MessageWait. A caller's number changes only when the answer was accepted.
 */
#include "toolui/drawdialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/dosfs.h"
#include "platform/kit/entry.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/sigcleanup.h"
#include "toolui/boxes.h"
#include "toolui/filehelpers.h"

namespace tv::toolui {

using namespace tv::kit;

namespace {

// Waits for a key or a press of a mouse button. With nothing left that could ever deliver one
// (a test's empty queue) the kit's no-input handler runs, as in every modal loop.
void WaitKeyOrButton() {
    screen().Flush();
    for (;;) {
        if (EndingSignal()) return;  // the program winds up to end by the signal
        uint16_t key = 0;
        if (DefaultHooks().keyReader && DefaultHooks().keyReader(key)) return;
        InputEvent e;
        if (keyboard().ReadEvent(e)) {
            // Pointer moves and releases are read and dropped, so the release left over from an
            // earlier click cannot close the message.
            if (!e.isMouse || (e.mouse.kind == MouseEvent::Press && MouseEnabled())) return;
            continue;
        }
        if (!keyboard().CanDeliver()) {
            if (DefaultHooks().noInput) {
                DefaultHooks().noInput();
                return;
            }
            std::fputs("message window: waits for a key and none is left to come\n", stderr);
            std::abort();
        }
        if (DefaultHooks().idle) DefaultHooks().idle();
        else GiveTimeSlice();
        screen().Flush();
    }
}

// The number window of AskWord and AskLongInt: its outer columns, the field's width.
bool AskNumber(const std::string& prompt, int64_t minimum, int64_t maximum, int64_t& value, int left, int right,
               int width) {
    const std::string label = prompt + " (" + std::to_string(minimum) + "-" + std::to_string(maximum) + "): ";
    int64_t v = std::max(value, minimum);
    EntryScreen s;
    // Only the interior is given here: the frame takes one more cell on each side, so 20 and 60
    // give columns 21 to 59 inside.
    if (s.Init(left + 1, 16, right - 1, 16, DrawDialogColors()) != kErrNone) return false;
    // Both lambdas refer to the local v, which therefore has to outlive the field; the caller's
    // value stays untouched until the command is known.
    auto field = std::make_unique<NumberField>(label, 1, 2, 1, 2 + int(label.size()), width, [&v] { return v; },
                                               [&v](int64_t x) { v = x; }, minimum, maximum);
    field->clearOnType = true;  // the value it starts from is a suggestion: a typed number replaces it
    s.AddField(std::move(field));
    uint16_t cmd = s.Process();
    s.Done();
    if (cmd != ccSelect && cmd != ccDone) return false;
    value = v;
    return true;
}

// Returns false only after the user has dismissed the failure message, so callers need not report
// it again.
bool DeleteOne(const std::string& name) {
    uint16_t e = dos::Delete(name);
    NoteIoResult(e);
    ClearIoError();
    if (e == dos::kOk) return true;
    MessageWait("Could not delete " + name);
    return false;
}

}  // namespace

ColorSet& DrawDialogColors() {
    // A static handed out by reference: what the program writes into it once holds for every later
    // dialog.
    static ColorSet colors = DefaultColors();
    return colors;
}

// --- Message window ----------------------------------------------------------------------------

std::unique_ptr<Window> ShowMessage(const std::string& text) {
    constexpr size_t kLongest = 75;  // the widest text whose framed window fits on the screen
    std::string shown = text.substr(0, kLongest);
    const int len = int(shown.size()), row = screen().Rows() / 2 + 1;
    std::unique_ptr<Window> w(new (std::nothrow) Window);
    // "Hello" has length 5, so the interior runs from 39 - 2 = 37 to 5 - 2 + 40 = 43: the text
    // plus one blank on each side.
    if (!w || w->Init(39 - len / 2, row, len - len / 2 + 40, row, DrawDialogColors(), wStandard | wHideCursor) != kErrNone) {
        ConsoleLine("");
        ConsoleLine("Critical out of memory error - program halted");
        rt::Halt(1);
    }
    w->Draw();
    w->WriteAt(1, 2, shown, w->Attr(&ColorSet::Text));
    HiddenCursor();
    return w;
}

void MessageWait(const std::string& text) {
    std::unique_ptr<Window> w = ShowMessage(text);
    WaitKeyOrButton();
    // A press ends the wait before its release is read; left in the queue, the release would reach
    // the next dialog.
    FlushMouseEvents();
    w.reset();
}

bool AskQuestion(const std::string& text) { return AskYesNo(" Question ", text, DrawDialogColors(), false) == 1; }

bool AskWord(const std::string& prompt, uint16_t minimum, uint16_t maximum, uint16_t& value) {
    int64_t v = value;
    if (!AskNumber(prompt, minimum, maximum, v, 20, 60, 5)) return false;
    value = uint16_t(v);
    return true;
}

bool AskLongInt(const std::string& prompt, int32_t minimum, int32_t maximum, int32_t& value) {
    int64_t v = value;
    if (!AskNumber(prompt, minimum, maximum, v, 18, 62, 6)) return false;
    value = int32_t(v);
    return true;
}

// --- TDeleteList -------------------------------------------------------------------------------

int TDeleteList::Init(const std::string& name1, const std::string& name2, const std::string& name3) {
    names_ = {};
    nameCount_ = 0;
    deleted_ = false;
    // Packs the names: with the first one empty, the second lands in names_[0], and the list has
    // no gap.
    for (const std::string* n : {&name1, &name2, &name3})
        if (!n->empty()) names_[size_t(nameCount_++)] = *n;
    size_t longest = 20;
    for (const std::string& n : names_) longest = std::max(longest, n.size());
    const int cols = screen().Cols(), rows = screen().Rows();
    const int width = std::min(int(longest) + 4, cols - 2);
    const int left = cols / 2 - width / 2 + 1;
    // 25 rows give an interior of rows 9 to 13: two for the header and three for names, whatever
    // nameCount_ is.
    int st = PickList::Init(left, rows / 2 - 1 - int(kHeaderRows), left + width - 1, rows / 2 + 1, DrawDialogColors(),
                            wStandard, width, kHeaderRows + uint32_t(nameCount_));
    if (st != kErrNone) return st;
    AddSeparator(int(kHeaderRows));
    return kErrNone;
}

std::string TDeleteList::ItemString(uint32_t item) {
    if (item == 1) {
        const std::string title = "Delete which file?";
        return std::string(size_t(std::max(0, (Width() - int(title.size())) / 2)), ' ') + title;
    }
    if (item == kHeaderRows) return std::string(size_t(Width()), char(0xC4));
    // Items count from 1 and the first two are header rows, so item 3 is names_[0].
    uint32_t i = item - kHeaderRows - 1;
    return i < uint32_t(nameCount_) ? "  " + names_[i] : std::string();
}

uint8_t TDeleteList::ItemAttr(uint32_t item, bool current) {
    if (item == 1) return Attr(&ColorSet::Title);
    if (item == kHeaderRows) return Attr(&ColorSet::Frame);
    return PickList::ItemAttr(item, current);
}

bool TDeleteList::ItemSelectable(uint32_t item) { return item > kHeaderRows && PickList::ItemSelectable(item); }

uint16_t TDeleteList::Process() {
    uint16_t cmd = PickList::Process();
    if (cmd == ccSelect) {
        // A choice inside the header rows would wrap round to a huge unsigned index, which the
        // bounds test turns away.
        uint32_t i = Choice() - kHeaderRows - 1;
        if (i < uint32_t(nameCount_)) deleted_ = DeleteOne(names_[i]);
    }
    return cmd;
}

// --- Deleting variants -------------------------------------------------------------------------

bool DeleteFileVariants(const std::string& base, const std::string& ext1, const std::string& ext2,
                        const std::string& ext3) {
    const std::string names[3] = {base + ext1, base + ext2, base + ext3};
    bool exists[3];
    int present = 0;
    for (int i = 0; i < 3; ++i) present += (exists[i] = FileExists(names[i])) ? 1 : 0;
    ClearIoError();
    if (present <= 1) {
        // The question is reached only for a name that exists, so with none present nothing is
        // asked and the result is false.
        for (int i = 0; i < 3; ++i)
            if (exists[i] && AskQuestion("Delete " + names[i] + "?")) return DeleteOne(names[i]);
        return false;
    }
    TDeleteList list;
    if (list.Init(exists[0] ? names[0] : "", exists[1] ? names[1] : "", exists[2] ? names[2] : "") != kErrNone)
        return false;
    // A failed deletion shows its message while the list is still open; the list does not run
    // again for a second try.
    list.Process();
    list.Done();
    return list.Deleted();
}

}  // namespace tv::toolui
