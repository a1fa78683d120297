/*
 * Edits one node's record on a form and merges the result into the file. EditNode keeps the record
 * as first read as the base, while the form changes three things: a NodeForm of plain values, the
 * flags of a second copy, and the node's byte in the manager's shared autonode table. On save the
 * values join the copy, and only what differs from the base goes into a freshly read, locked
 * record, so what others changed elsewhere in it meanwhile survives. Leaving without saving puts
 * the autonode table back.
 */
#include "node/editor.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "node/choice.h"
#include "node/flagfield.h"
#include "node/manager.h"
#include "node/names.h"
#include "node/report.h"
#include "node/shell.h"
#include "platform/sigcleanup.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/dates.h"
#include "platform/kit/entry.h"
#include "toolui/boxes.h"

namespace tv::node {

using namespace tv::kit;

namespace {

// The fields a sysop can change, whole; the flags are merged bit by bit.
struct FieldSpan {
    size_t offset, size;
};
#define NODE_FIELD(f) FieldSpan{offsetof(NodeInfoRec, f), sizeof(NodeInfoRec::f)}
// Flags is left out because a whole copy would overwrite bits that others changed. A record field
// that the form edits but this table lacks would never reach the file.
constexpr FieldSpan kEditable[] = {
    NODE_FIELD(Security),    NODE_FIELD(Status),       NODE_FIELD(Activity),     NODE_FIELD(WindowState),
    NODE_FIELD(CallerName),  NODE_FIELD(CallerLocation), NODE_FIELD(LastCaller), NODE_FIELD(ConnectSpeed),
    NODE_FIELD(TimeCalled),  NODE_FIELD(LastLogOff),   NODE_FIELD(LogOffTime),   NODE_FIELD(NodePages),
    NODE_FIELD(QuoteIndex),  NODE_FIELD(LowestSpeed),  NODE_FIELD(ActivityText), NODE_FIELD(TotalCalls),
};
#undef NODE_FIELD

// The values the form edits, taken from a record and put back into one.
struct NodeForm {
    // The names cross over: user is stored in Activity, as an index into kActivityNames, while
    // activity is stored in ActivityText.
    std::string name, from, security, activity, lastCaller;
    int status = 0, window = 0, user = 0;
    int32_t speed = 0, totalCalls = 0, lowest = 0, quote = 0;
    uint16_t pages = 0;
    int32_t calledDay = 0, calledTime = 0, lastDay = 0, lastTime = 0, logoffDay = 0, logoffTime = 0;

    static int32_t Day(const Stamp& s) { return s.Day == 0xFFFF ? kNoDate : int32_t(s.Day); }
    // A plain cast would wrap: day 70000 would be stored as 4464. Whatever lies outside 0 to FFFEh
    // becomes FFFFh instead, which Day reads back as kNoDate.
    static void PutDay(Stamp& s, int32_t day) { s.Day = uint16_t(day < 0 || day > 0xFFFE ? 0xFFFF : day); }

    explicit NodeForm(const NodeInfoRec& r)
        : name(r.CallerName.str()), from(r.CallerLocation.str()), security(r.Security.str()),
          activity(r.ActivityText.str()), lastCaller(r.LastCaller.str()),
          // a value beyond a list shows as its first name, the sysop window's as "Single Line"
          status(r.Status < 6 ? r.Status : 0), window(r.WindowState < 4 ? r.WindowState : 1),
          user(r.Activity < 7 ? r.Activity : 0), speed(r.ConnectSpeed), totalCalls(r.TotalCalls),
          lowest(r.LowestSpeed), quote(r.QuoteIndex), pages(r.NodePages), calledDay(Day(r.TimeCalled)),
          calledTime(r.TimeCalled.Seconds), lastDay(Day(r.LastLogOff)), lastTime(r.LastLogOff.Seconds),
          logoffDay(Day(r.LogOffTime)), logoffTime(r.LogOffTime.Seconds) {}

    // What differs from `start` goes into the record; an untouched value stays as stored, even
    // one the form shows otherwise.
    void ApplyTo(const NodeForm& start, NodeInfoRec& r) const {
        // Compared by value, not by whether the field was visited: a stored status 9 shows as 0 in
        // both forms, and if the form still says 0 at the end, the record keeps its 9.
        if (name != start.name) r.CallerName = name;
        if (from != start.from) r.CallerLocation = from;
        if (security != start.security) r.Security = security;
        if (activity != start.activity) r.ActivityText = activity;
        if (lastCaller != start.lastCaller) r.LastCaller = lastCaller;
        if (status != start.status) r.Status = uint8_t(status);
        if (window != start.window) r.WindowState = uint8_t(window);
        if (user != start.user) r.Activity = uint8_t(user);
        if (speed != start.speed) r.ConnectSpeed = speed;
        if (totalCalls != start.totalCalls) r.TotalCalls = totalCalls;
        if (lowest != start.lowest) r.LowestSpeed = lowest;
        if (quote != start.quote) r.QuoteIndex = quote;
        if (pages != start.pages) r.NodePages = pages;
        if (calledDay != start.calledDay) PutDay(r.TimeCalled, calledDay);
        if (calledTime != start.calledTime) r.TimeCalled.Seconds = calledTime;
        if (lastDay != start.lastDay) PutDay(r.LastLogOff, lastDay);
        if (lastTime != start.lastTime) r.LastLogOff.Seconds = lastTime;
        if (logoffDay != start.logoffDay) PutDay(r.LogOffTime, logoffDay);
        if (logoffTime != start.logoffTime) r.LogOffTime.Seconds = logoffTime;
    }
};

std::vector<std::string> Names(const char* const* names, int count) { return {names, names + count}; }

constexpr const char* kDatePicture = "mm/dd/yyyy";  // four digits: every stored day reads back as it was
constexpr const char* kTimePicture = "hh:mm:ss";

// The date of a stamp, whose day is a word: FFFFh means none, so 06/05/2079 is the last.
std::unique_ptr<DateTimeField> StampDay(std::string label, int row, int labelCol, int col, int32_t* day) {
    auto f = std::make_unique<DateTimeField>(std::move(label), row, labelCol, row, col, day, kDatePicture, false);
    // PutDay stores a later day as no date, so the field must not accept one.
    f->SetLastDay(0xFFFE);
    return f;
}

class NodeEditForm : public EntryScreen {
public:
    explicit NodeEditForm(const KeyTable* own) : EntryScreen(own) {}
    void DrawContents() override {
        EntryScreen::DrawContents();
        DrawFrame();  // the " Flags " line across the form
        WriteAt(1, 2, " Current Caller ", Attr(&ColorSet::Title));
        WriteAt(1, 41, " Node Specific ", Attr(&ColorSet::Title));
    }
    // Set by EditNode once the header exists, before Process runs any field; PickableChoice
    // colours the header of this number.
    int pickHeader = -1;
};

// A choice field whose F2 Pick hot spot is lit while it is the current field.
class PickableChoice : public ChoiceField {
public:
    PickableChoice(NodeEditForm& form, std::string label, int row, int labelCol, int col, int width, int* value,
                   std::vector<std::string> names)
        : ChoiceField(std::move(label), row, labelCol, row, col, width, value, std::move(names)), form_(form) {}
    // The hot spot stays lit while the base edit runs and is set back whatever command that
    // returns, F2 included.
    uint16_t Edit(EntryScreen& s, bool forward) override {
        toolui::SetHeaderColor(form_, form_.pickHeader, toolui::HighlightHeader());
        uint16_t c = ChoiceField::Edit(s, forward);
        toolui::SetHeaderColor(form_, form_.pickHeader, toolui::NormalHeader());
        return c;
    }

private:
    NodeEditForm& form_;
};

struct Pickable {
    // The number AddField gave the field, matched against Current() when F2 comes.
    int field;
    int* value;
    const char* const* names;
    int count;
    const char* title;
};

}  // namespace

// A three-way merge with seen as the base. A field changed in edited is copied whole and wins over
// a change in fresh; the others keep fresh's value. A stamp counts as one field: if only the day
// of TimeCalled was edited, the seconds first read go along with it.
void MergeNodeEdits(const NodeInfoRec& seen, const NodeInfoRec& edited, NodeInfoRec& fresh) {
    auto* out = reinterpret_cast<uint8_t*>(&fresh);
    const auto* was = reinterpret_cast<const uint8_t*>(&seen);
    const auto* now = reinterpret_cast<const uint8_t*>(&edited);
    for (const FieldSpan& f : kEditable)
        if (std::memcmp(was + f.offset, now + f.offset, f.size) != 0) std::memcpy(out + f.offset, now + f.offset, f.size);
    // The XOR marks the bits the sysop turned. With seen 0020h, edited 00A0h and fresh 0120h it is
    // 0080h, and the next line gives 01A0h: the bit set here joins the one set elsewhere.
    const uint32_t changedBits = uint32_t(int32_t(seen.Flags)) ^ uint32_t(int32_t(edited.Flags));
    fresh.Flags = int32_t((uint32_t(int32_t(fresh.Flags)) & ~changedBits) | (uint32_t(int32_t(edited.Flags)) & changedBits));
}

bool SaveNodeEdits(int node, const NodeInfoRec& seen, const NodeInfoRec& edited) {
    NodeInfoRec fresh{};
    // The lock comes with this read, before the merge, so that another node cannot change the
    // record between read and write. If the read fails, nothing is written.
    if (!ReadNodeRec(node, fresh, true)) return false;
    MergeNodeEdits(seen, edited, fresh);
    return WriteNodeRec(node, fresh);
}

// True only after a successful save; a discard and a failed save both give false. The form's
// fields point at locals of this function and into the autonode table, so these must stay in place
// while s is in use.
bool EditNode(int node) {
    NodeManager& m = manager();
    NodeInfoRec seen{};
    ReadNodeForScreen(node, seen);
    // While the form is open only the flags change in this copy; the other record values wait in
    // form until record() joins them.
    NodeInfoRec edited = seen;
    // The autonode fields write straight into the shared table, so this copy serves both to tell
    // whether they changed it and to undo that.
    const AutoNodeTable tableAtStart = m.autonodes.table;
    m.listActive = false;

    const NodeForm start(seen);
    NodeForm form = start;
    KeyTable keys;
    keys.Bind({KeyF(2)}, kCmdPick);
    NodeEditForm s(&keys);
    // Centres 18 rows, 16 inside and 2 of frame: on 25 rows top is 4, the inside is rows 5 to 20
    // and the frame ends on row 21.
    const int top = (screen().Rows() - 18) / 2 + 1;
    if (s.Init(3, top + 1, 77, top + 16, NodeColors(), wStandard | wDoubleFrame) != kErrNone)
        ReportAndStop("Could not allocate display window");
    s.SetTitle(" Edit Node: " + std::to_string(node) + " ");
    s.SetHelpTopic(kHelpEditor);
    s.AddSeparator(10, " Flags ");
    s.pickHeader = toolui::AddColorHeader(s, "\x01 F2\x01 Pick ", HeaderEdge::BottomLeft, 2, 0, toolui::NormalHeader());
    int done = toolui::AddColorHeader(s, "\x01 F10\x01 Done ", HeaderEdge::BottomRight, -12, 0, toolui::HighlightHeader());
    const struct {
        int header;
        uint8_t cmd;
        // The visible length, without the \x01 marks: 9 cells for F2 Pick and 10 for F10 Done,
        // spaces included.
        int len;
    } spots[] = {{s.pickHeader, kCmdPick, 9}, {done, ccDone, 10}};
    for (const auto& spot : spots) {
        int col = 0, row = 0;
        s.Header(spot.header)->Position(s, col, row);
        s.Processor().AddClickZone(col, row, col + spot.len - 1, row, spot.cmd);
    }

    // Left: the current caller; right: the node.
    s.AddField(std::make_unique<StringField>("Callers name", 2, 2, 2, 16, 24, &form.name, "", 25));
    s.AddField(std::make_unique<StringField>("From", 3, 2, 3, 16, 24, &form.from, "", 30));
    s.AddField(std::make_unique<StringField>("Security", 4, 2, 4, 16, 10, &form.security, "", 10));
    s.AddField(LongIntField("Baudrate", 5, 2, 5, 16, 6, &form.speed, 0, 230400));
    const int userField =
        s.AddField(std::make_unique<PickableChoice>(s, "User status", 6, 2, 16, 23, &form.user, Names(kActivityNames, 7)));
    s.AddField(StampDay("Time called", 7, 2, 16, &form.calledDay));
    s.AddField(std::make_unique<DateTimeField>("", 7, 27, 7, 27, &form.calledTime, kTimePicture, true));
    s.AddField(std::make_unique<StringField>("Activity", 8, 2, 8, 16, 20, &form.activity, "", 20));
    s.AddField(StampDay("Logoff time", 9, 2, 16, &form.logoffDay));
    s.AddField(std::make_unique<DateTimeField>("", 9, 27, 9, 27, &form.logoffTime, kTimePicture, true));
    const int statusField =
        s.AddField(std::make_unique<PickableChoice>(s, "Node status", 2, 41, 54, 21, &form.status, Names(kStatusNames, 6)));
    const int windowField =
        s.AddField(std::make_unique<PickableChoice>(s, "Sysop window", 3, 41, 54, 21, &form.window, Names(kWindowNames, 4)));
    s.AddField(std::make_unique<StringField>("Last caller", 4, 41, 4, 54, 21, &form.lastCaller, "", 50));
    s.AddField(StampDay("Last logoff", 5, 41, 54, &form.lastDay));
    s.AddField(std::make_unique<DateTimeField>("", 5, 65, 5, 65, &form.lastTime, kTimePicture, true));
    s.AddField(LongIntField("Total calls", 6, 41, 6, 54, 10, &form.totalCalls, 0, 2147483647));
    s.AddField(LongIntField("Lowest baud", 7, 41, 7, 54, 10, &form.lowest, 0, 2147483647));
    s.AddField(LongIntField("Quote index", 8, 41, 8, 54, 10, &form.quote, 0, 2147483647));
    s.AddField(WordField("Node pages", 9, 41, 9, 54, 3, &form.pages, 0, 999));

    // The flags, row by row; node 0 has no autonode byte, so its two fields are only shown.
    uint8_t noAutoNode = 0;
    uint8_t* autonode = m.autonodes.Of(node);
    struct Flag {
        const char* label;
        uint32_t mask;  // 0: the autonode byte's bit `autoBit`
        uint8_t autoBit;
        bool shownOnly;
    };
    const Flag flags[6][3] = {
        {{"Paging sysop", kNodePagingSysop, 0, false}, {"Sysop pages allowed", kNodeSysopPages, 0, false},
         {"Drop current caller", kNodeDropCaller, 0, false}},
        {{"Online locally", kNodeOnlineLocal, 0, true}, {"System bell", kNodeSystemBell, 0, false},
         {"Bring node down", kNodeDownNext, 0, false}},
        {{"Capture active", kNodeCapture, 0, false}, {"Keyboard active", kNodeKeyboard, 0, false},
         {"Sysop next", kNodeSysopNext, 0, false}},
        // the MNP indicator is the bit that no other field shows
        {{"MNP connection", 0x0800, 0, true}, {"Screen writes", kNodeScreenWrites, 0, false},
         {"Local login next", kNodeLocalNext, 0, false}},
        {{"Printer logging", kNodePrinterLog, 0, false}, {"EGA/VGA display mode", kNodeEgaVga, 0, false},
         {"Event next", kNodeEventNext, 0, false}},
        {{"Use autonode", 0, kAutoNodeUse, false}, {"Autonode in use", 0, kAutoNodeInUse, false},
         {"Maintenance next", uint32_t(kNodeMaintNext), 0, false}},
    };
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 3; ++c) {
            const Flag& f = flags[r][c];
            // Three columns 25 apart, below the separator on row 10: r = 5 and c = 2 give row 16,
            // the last one inside, with the label at 52 and the value at 74.
            const int row = 11 + r, labelCol = 2 + 25 * c, col = 24 + 25 * c;
            std::unique_ptr<FlagField> field;
            if (f.mask) field = std::make_unique<FlagField>(f.label, row, labelCol, row, col, &edited.Flags, f.mask);
            else field = std::make_unique<FlagField>(f.label, row, labelCol, row, col, autonode ? autonode : &noAutoNode, f.autoBit);
            field->readOnly = f.shownOnly || (!f.mask && !autonode);
            s.AddField(std::move(field));
        }

    const Pickable pickable[] = {
        {statusField, &form.status, kStatusNames, 6, " Node Status "},
        {windowField, &form.window, kWindowNames, 4, " Sysop Window "},
        {userField, &form.user, kActivityNames, 7, " User Status "},
    };
    // Works on a copy, so edited never takes in the form's values. Each call starts afresh, which
    // matters when the user declines to discard and goes on editing.
    auto record = [&] {
        NodeInfoRec r = edited;
        form.ApplyTo(start, r);
        return r;
    };

    bool saved = false;
    ShowKeyHelp("[ESC] Exit  [F10] Save changes");
    for (bool open = true; open;) {
        uint16_t cmd = s.Process();
        switch (cmd) {
            case kCmdPick:
                for (const Pickable& p : pickable)
                    if (s.Current() == p.field) {
                        // PickChoice works on a byte and the form on an int; the value goes back
                        // only after a choice, so Esc leaves the form as it was. On other fields
                        // F2 does nothing.
                        uint8_t v = uint8_t(*p.value);
                        if (PickChoice(v, p.count, 50, 20, p.title, [&](int i) { return std::string(p.names[i]); }))
                            *p.value = v;
                    }
                break;
            case ccDone:
                // Only the node record is written here. Autonode changes stay in the manager's
                // table until CloseAutoNodes writes them back.
                if (!SaveNodeEdits(node, seen, record())) return false;
                saved = true;
                open = false;
                break;
            case ccQuit: case ccAbort: {
                NodeInfoRec now = record();
                // Compares results, not keystrokes: a value changed and put back raises no
                // question. When the user declines to discard, the break leaves the switch with
                // open still true, so the form goes on.
                bool changed = std::memcmp(&now, &seen, sizeof now) != 0 || !(m.autonodes.table == tableAtStart);
                // the program is asked to end: what was not saved goes without a question
                if (changed && !EndingSignal() &&
                    !toolui::AskYesNo("", " Do you want to discard your changes? ", NodeColors(), false))
                    break;
                // Undoes what the autonode fields wrote in place; otherwise closing the table
                // later would write discarded changes to the file. The node record needs no such
                // step, as it was never written.
                m.autonodes.table = tableAtStart;
                open = false;
                break;
            }
            case ccError: ReportAndStop("Internal error detected, Error: " + std::to_string(s.TakeError()));
            default: break;  // Enter on the last field: the form stays
        }
    }
    s.Done();
    FlushMouseEvents();
    return saved;
}

}  // namespace tv::node
