/*
 * Drives the text-mode screens on which a sysop lists, edits and runs file area jobs, held as
 * slots in an array shared through fileProgram(). RunInteractive repeats FileAreasLoop, which
 * shows the slots, opens EditSlotOptions on one of them, or hands them all in order to the
 * processor. The editor works on a copy and calls the area list, the drive tree, a file dialog and
 * ColumnPicker for single values, so a slot changes only when the whole edit is accepted. The
 * slots in use form an unbroken run from the start of the array, and adding, copying and deleting
 * all keep it so. Each window goes through Init, Process and Done in that order, and its results
 * are read before Done.
 */
#include "filedb/screens.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/config.h"
#include "common/descfiles.h"
#include "common/typedfile.h"
#include "filedb/filelog.h"
#include "filedb/text.h"
#include "filedb/tvfile.h"
#include "platform/dosfs.h"
#include "platform/kit/browser.h"
#include "platform/kit/dirlist.h"
#include "platform/kit/entry.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/helpview.h"
#include "platform/kit/lineedit.h"
#include "platform/kit/window.h"
#include "platform/sigcleanup.h"
#include "toolui/boxes.h"
#include "toolui/filedialog.h"
#include "toolui/helpfile.h"
#include "toolui/status.h"

namespace tv::filedb {

using namespace tv::kit;

namespace {

constexpr const char* kHelpName = "TVFILE.HLP";
const std::string kArrows = "\x18\x19";

const ColorSet& Colors() { return DefaultColors(); }

// Where a window of `width` by `height` interior cells lies when centred.
void Centre(int width, int height, int& x1, int& y1) {
    // The result is the first interior cell, counted from 1, and callers add width - 1 for the
    // last one. On 80 columns a width of 73 gives (80 - 73) / 2 + 1 = 4, so the interior runs from
    // column 4 to 76.
    x1 = (screen().Cols() - width) / 2 + 1;
    y1 = (screen().Rows() - height) / 2 + 1;
}

// Does nothing when the screen has no terminal behind it, so callers need not test for that.
void Flush() {
    if (screen().HasTerminal()) screen().Flush();
}

// Counts every byte except those of value 1, which the frame texts here put around the key name.
// "\x01 F2\x01 Pick " has 11 bytes but a visible length of 9, and the click zone must span only
// those 9 cells.
int VisibleLength(const std::string& s) {
    int n = 0;
    for (char c : s) n += c != 1;
    return n;
}

// A key text on a window's frame that gives its command when clicked.
int AddHotSpot(Window& w, CommandProcessor& cp, const std::string& text, HeaderEdge edge, int dx, uint8_t cmd,
               bool lit = true) {
    // The header is added first because its place on the frame is only asked for afterwards,
    // through Position. The click zone includes its last column, hence the - 1. The header number
    // is returned so that a caller can recolour the text later, as the slot editor does.
    int n = toolui::AddColorHeader(w, text, edge, dx, 0, lit ? toolui::HighlightHeader() : toolui::NormalHeader());
    int col = 0, row = 0;
    w.Header(n)->Position(w, col, row);
    cp.AddClickZone(col, row, col + VisibleLength(text) - 1, row, cmd);
    return n;
}

// Gives an empty string when the area's record cannot be read, so callers get no separate error.
std::string AreaNameOf(uint16_t area) {
    FileAreaRec rec{};
    DescReadStatus st = ReadFileArea("FILEAREA.DAT", area, rec);
    return st.ok ? rec.Name.str() : std::string();
}

// A small pick list of names (the processing and description types); the chosen one from 0, or
// -1.
int PickName(const std::string& title, const std::vector<std::string>& names, int current) {
    // The list is as wide as the longest of title and names plus two cells. For " Type " with "Add
    // Files" and "Update Files" that is max(6, 9, 12) + 2 = 14.
    int width = int(title.size()) + 2;
    for (const auto& n : names) width = std::max(width, int(n.size()) + 2);
    int x1 = 0, y1 = 0;
    Centre(width, int(names.size()), x1, y1);
    PickList list;
    if (list.Init(x1, y1, x1 + width - 1, y1 + int(names.size()) - 1, Colors(), wStandard | wHideCursor, width,
                  uint32_t(names.size()), [&](uint32_t i) { return " " + names[i - 1]; }) != kErrNone)
        return -1;
    list.SetTitle(title);
    // Callers count names from 0 and the list counts items from 1, so one is added here and taken
    // off again below. The names must not be empty, because the upper bound of the clamp would
    // then fall below the lower one.
    list.SetChoice(uint32_t(std::clamp(current, 0, int(names.size()) - 1) + 1));
    uint16_t cmd = list.Process();
    int chosen = cmd == ccSelect ? int(list.Choice()) - 1 : -1;
    list.Done();
    return chosen;
}

}  // namespace

// --- Help ---------------------------------------------------------------------------------------

void ShowHelp(int topic) {
    HelpFile file;
    if (toolui::OpenHelpFile(file, kHelpName) != 0) {
        ReportError("Could not find help file TVFILE.HLP");
        return;
    }
    HelpWindow w;
    if (w.Init(10, 5, 70, 22, Colors()) != kErrNone) {
        ReportError("Failed to open TVFILE Help window");
        return;
    }
    w.SetIndexTitle(" Select Topic to View ");
    w.AddHeader(" Press F1 for topic index ", HeaderEdge::BottomCentre);
    // A topic of zero or less, or one the help file does not hold, turns into the index, so the
    // window still has something to show.
    if (topic <= 0 || !file.Find(topic)) topic = kHelpIndex;
    w.Show(file, topic);
    w.Done();
}

// --- The slot list ------------------------------------------------------------------------------

int UsedSlots(const FileOptionsRec* slots) {
    // Stops at the first slot not in use, so a used slot behind a gap would not be counted. The
    // result is also the index of the first free slot, or kMaxSlots when the array is full.
    int n = 0;
    while (n < kMaxSlots && slots[n].InUse) ++n;
    return n;
}

std::string SlotItemText(const FileOptionsRec& s) {
    // Every process type other than kProcessAdd reads as updating, the same split that
    // SlotFields::FromSlot makes.
    std::string t = PadTo(std::to_string(s.FileArea), 5) + " ";
    t += s.ProcessType == kProcessAdd ? "Adding, " : "Updating, ";
    t += s.DescType == kDescFromFile ? "desc. in file" : s.DescType == kDescPrompt ? "prompt for desc." : "no description file ";
    return t;
}

// Here n is the result of UsedSlots, so slots[n] is the first free slot and a full array is
// refused. The first slot starts from cleared options with the sysop's name; a later one starts as
// a copy of the slot before it, so a series of similar areas needs few changes.
bool PrepareNewSlot(FileOptionsRec* slots, int n) {
    if (n >= kMaxSlots) return false;
    if (n == 0) {
        ClearOptions(slots[0], board().Config.SysopName.view());
    } else if (!slots[n].InUse) {
        slots[n] = slots[n - 1];
        // The copy brought along the in-use mark of its source. It has to go, or a slot whose
        // editor is cancelled would still count as used; EditSlotOptions sets the mark again on
        // acceptance.
        slots[n].InUse = 0;
    }
    return true;
}

// The slot number k counts from 1, and a number outside the array is ignored. With k = 2, slots[1]
// takes slots[2], slots[2] takes slots[3] and so on, which leaves no gap for UsedSlots to stop at.
// The last slot is then cleared, since it would otherwise remain as a duplicate of the one before
// it.
void DeleteSlot(FileOptionsRec* slots, int k) {
    if (k < 1 || k > kMaxSlots) return;
    for (int i = k - 1; i < kMaxSlots - 1; ++i) slots[i] = slots[i + 1];
    ClearOptions(slots[kMaxSlots - 1], board().Config.SysopName.view());
}

// Appends a copy of slot k, counted from 1, behind the used ones. The in-use mark is copied with
// the rest, so the new slot counts at once: with three in use and k = 1, slots[3] becomes a copy
// of slots[0] and the count is four. On refusal the slots stay as they are and message says why.
bool CopySlot(FileOptionsRec* slots, int k, std::string& message) {
    int n = UsedSlots(slots);
    if (n >= kMaxSlots) {
        message = "No empty areas to copy to.";
        return false;
    }
    if (k < 1 || k > n) {
        message = "No defined area to copy.";
        return false;
    }
    slots[n] = slots[k - 1];
    return true;
}

namespace {

// The list's frame with the heading above the items.
class SlotFrame : public Window {
public:
    void DrawContents() override {
        // The heading appears twice because the items below stand in two columns. It takes the
        // first row of the frame, which is why the list itself starts at top + 1.
        WriteAt(1, 1, PadTo("  Area#-Operation                      Area#-Operation", size_t(Width())),
                Attr(&ColorSet::Title));
    }
};

// F10: every named description file must be there; then every slot runs in order.
bool RunAllSlots(PickList& list) {
    FileProgram& prog = fileProgram();
    int n = UsedSlots(prog.slots);
    // A false result means that nothing was run, and FileAreasLoop then keeps its list open.
    if (n == 0) return false;
    // All description files are checked before the first slot runs, so a missing one cannot leave
    // the job half done. The choice is moved to the slot at fault, and the caller reads it back to
    // highlight that slot again.
    for (int i = 0; i < n; ++i) {
        const FileOptionsRec& s = prog.slots[i];
        if (!s.DescFile.empty() && !dos::FileExists(s.DescFile.view())) {
            toolui::ShowOkBox(" Error ", "Description file does not exist", Colors());
            list.SetChoice(uint32_t(i + 1));
            return false;
        }
    }
    for (int i = 0; i < n; ++i) {
        // The current slot number counts from 1, unlike the loop index.
        prog.current = i + 1;
        if (prog.processor) prog.processor->ProcessSlot(prog.slots[i]);
        // A stop ends the run after the slot at hand but still returns true. RunInteractive tests
        // the same two conditions to tell a stopped run from a finished one.
        if (fileLog().stopped || EndingSignal()) break;
    }
    return true;
}

}  // namespace

// Returns true once F10 has run the slots, and false when the sysop leaves, an error comes up or a
// window cannot be opened. Both windows are built anew on each pass, because the number of slots
// sets their height and their items.
bool FileAreasLoop() {
    FileProgram& prog = fileProgram();
    FileOptionsRec* slots = prog.slots;
    KeyTable keys;
    keys.Bind({kKeyIns}, kCmdInsert);
    keys.Bind({kKeyDel}, kCmdDelete);
    keys.Bind({KeyF(3)}, kCmdCopy);
    keys.Bind({KeyF(10)}, kCmdGo);
    uint32_t choice = 1;
    for (;;) {
        const int n = UsedSlots(slots);
        const int rows = screen().Rows();
        // The height follows the slot count at two items a row. With 25 rows and 10 slots, k is
        // 10, top is max(12 - 2, 5) = 10 and bottom is min(10 + 5, 20) = 15; the list then has
        // rows 11 to 15, room for all 10. Fewer than 4 slots are sized as 4, more than 38 as 38.
        const int k = std::clamp(n, 4, 38);
        const int top = std::max(rows / 2 - k / 4, 5);
        const int bottom = std::min(top + k / 2, rows - 5);
        SlotFrame frame;
        PickList list(PickCommands(), &keys);
        if (frame.Init(3, top, 78, bottom, Colors(), wStandard | wHideCursor) != kErrNone ||
            list.Init(3, top + 1, 78, bottom, Colors(), wClear | wHideCursor, 38, uint32_t(n),
                      [&](uint32_t i) { return " " + SlotItemText(slots[i - 1]); }, 2) != kErrNone)
            return false;
        frame.SetTitle(" File Areas to Process ");
        AddHotSpot(frame, list.Processor(), "\x01 INS\x01 Add ", HeaderEdge::BottomLeft, 2, kCmdInsert);
        AddHotSpot(frame, list.Processor(), "\x01 DEL\x01 Delete ", HeaderEdge::BottomLeft, 22, kCmdDelete);
        AddHotSpot(frame, list.Processor(), "\x01 F3\x01 Copy ", HeaderEdge::BottomLeft, 42, kCmdCopy);
        AddHotSpot(frame, list.Processor(), "\x01 F10\x01 GO ", HeaderEdge::BottomLeft, 62, kCmdGo);
        list.SetHelpTopic(kHelpSlots);
        frame.Draw();
        // The remembered choice can lie past the end after a deletion or after the slots were
        // reset, so it is limited to the present count. An empty list gets no choice set.
        if (n > 0) list.SetChoice(std::min<uint32_t>(choice, uint32_t(n)));
        toolui::ShowKeyLine("[F1] Help  [" + kArrows + "] Select Field  [F10] GO  [ESC] Exit");
        uint16_t cmd = list.Process();
        choice = list.Choice();
        switch (cmd) {
            case ccSelect:
                if (n > 0) {
                    prog.current = int(choice);
                    EditSlotOptions(slots[choice - 1]);
                }
                break;
            case kCmdInsert:
                if (PrepareNewSlot(slots, n)) {
                    prog.current = n + 1;
                    // The highlight moves to the new slot only when the editor saved it; after a
                    // cancel the old choice still holds.
                    if (EditSlotOptions(slots[n])) choice = uint32_t(n + 1);
                }
                break;
            case kCmdDelete:
                if (n > 0) DeleteSlot(slots, int(choice));
                break;
            case kCmdCopy: {
                std::string message;
                // With an empty list the choice names no slot, so 0 is passed and CopySlot answers
                // with its message.
                if (CopySlot(slots, n > 0 ? int(choice) : 0, message)) choice = uint32_t(n + 1);
                else toolui::ShowOkBox(" Information ", message, Colors());
                break;
            }
            case kCmdGo:
                if (RunAllSlots(list)) {
                    list.Done();
                    frame.Done();
                    return true;
                }
                // RunAllSlots may have moved the choice to a slot with a missing file, so the
                // value read before the switch is out of date.
                choice = list.Choice();
                break;
            case ccError:
                ReportError("Internal error detected, Error: " + std::to_string(list.TakeError()));
                [[fallthrough]];
            default:
                list.Done();
                frame.Done();
                return false;
        }
        // Reached by every command that stays in the loop. The windows are closed here because the
        // next pass opens new ones.
        list.Done();
        frame.Done();
    }
}

// Repeats the slot list until the sysop leaves it. After each completed run it shows the counts
// and resets the slots; a stopped run returns at once, without statistics.
void RunInteractive() {
    FileProgram& prog = fileProgram();
    while (FileAreasLoop()) {
        if (fileLog().stopped || EndingSignal()) return;
        FileCounters c = prog.processor ? prog.processor->run : FileCounters{};
        // At least 1, so that the index last - 1 stays valid even with no slot in use. The area
        // shown is that of the last slot, while the counts come from the processor's run counters.
        int last = std::max(1, UsedSlots(prog.slots));
        toolui::ShowOkBox(" Statistics ",
                          "Area:" + std::to_string(prog.slots[last - 1].FileArea) + "  Added:" + std::to_string(c.Added) +
                              "  Skipped:" + std::to_string(c.Skipped) + "  Updated:" + std::to_string(c.Updated),
                          Colors());
        for (int i = 0; i < kMaxSlots; ++i) ResetOptions(prog.slots[i]);
        // The counters were copied for the statistics above, so they can be reset now, before the
        // next round of slots.
        if (prog.processor) prog.processor->ResetRun();
    }
}

// --- The slot editor ----------------------------------------------------------------------------

void SlotFields::FromSlot(const FileOptionsRec& s) {
    processType = s.ProcessType == kProcessAdd ? 0 : 1;
    area = s.FileArea;
    updateStoredPath = s.UpdateStoredPath;
    storedPath = s.StoredPath.str();
    scanSubdirs = s.ScanSubdirs;
    markOffline = s.MarkOffline;
    useToday = s.UseToday;
    cdRom = s.CdRom;
    // The prompt flag counts even where DescType does not say so, but reading from a file takes
    // precedence. A slot with neither type but PromptDesc set gives 2, and ToSlot then writes it
    // back as kDescPrompt.
    descType = s.DescType == kDescFromFile ? 1 : s.DescType == kDescPrompt || s.PromptDesc ? 2 : 0;
    descFile = s.DescFile.str();
    areaAfterDesc = s.AreaAfterDesc;
    extDesc = s.ExtDesc;
    keepDownloads = s.KeepDownloads;
    genKeywords = s.GenKeywords;
    uploader = s.Uploader.str();
}

// Writes only the values the screen edits. The area name, the in-use mark and the ruler columns
// keep what the target record already holds, which is what lets columns set by ColumnPicker
// survive a later call.
void SlotFields::ToSlot(FileOptionsRec& s) const {
    s.ProcessType = processType == 0 ? kProcessAdd : kProcessUpdate;
    s.FileArea = area;
    s.UpdateStoredPath = updateStoredPath;
    s.StoredPath = storedPath;
    s.ScanSubdirs = scanSubdirs;
    s.MarkOffline = markOffline;
    s.UseToday = useToday;
    s.CdRom = cdRom;
    s.DescType = descType == 1 ? kDescFromFile : descType == 2 ? kDescPrompt : kDescNone;
    // Written together with DescType so that the two agree; FromSlot would otherwise read a
    // leftover flag as a prompt.
    s.PromptDesc = descType == 2;
    s.DescFile = descFile;
    s.AreaAfterDesc = areaAfterDesc;
    s.ExtDesc = extDesc;
    s.KeepDownloads = keepDownloads;
    s.GenKeywords = genKeywords;
    s.Uploader = uploader;
}

// Works out which fields are closed by the current choices and empties the values behind them, so
// that a setting the sysop can no longer reach does not get into the slot. The index into protect
// is the field number from 1, in the order in which EditSlotOptions adds the fields.
void SlotFields::ApplyRules() {
    std::fill(std::begin(protect), std::end(protect), false);
    if (!updateStoredPath) {
        // The stored path and the scan of its subdirectories mean something only while the stored
        // path is being updated.
        protect[4] = protect[5] = true;
        storedPath.clear();
        scanSubdirs = false;
    }
    if (descType == 0) {
        for (int f = 10; f <= 14; ++f) protect[f] = true;
        descFile.clear();
        areaAfterDesc = extDesc = keepDownloads = genKeywords = false;
    } else if (descType == 2) {
        // Prompting needs no description file, so the fields that depend on one are closed. Field
        // 13, keeping the download info, is left open here and is decided by the process type
        // below.
        protect[10] = protect[11] = protect[12] = protect[14] = true;
        descFile.clear();
        areaAfterDesc = extDesc = genKeywords = false;
    }
    if (processType == 0) {
        // Field 13 is therefore open only when files are updated and a description type is chosen.
        // Adding with a prompt closes 10 to 14; updating with a prompt closes 10, 11, 12 and 14.
        protect[13] = true;
        keepDownloads = false;
    }
}

namespace {

// The slot editor's window: the two halves with their frames and the key texts on the frame.
class OptionsScreen : public EntryScreen {
public:
    explicit OptionsScreen(const KeyTable* keys) : EntryScreen(keys) {}
    int pickHeader = -1, browseHeader = -1;
    // The fields clear the interior: the line between the halves is drawn again over it.
    void DrawContents() override {
        EntryScreen::DrawContents();
        DrawFrame();
    }
    // Lights the key texts that act where the sysop is.
    void LightKeys(bool pickActive, bool browseActive) {
        // Until the key texts have been added there are no headers to recolour.
        if (pickHeader < 0) return;
        toolui::SetHeaderColor(*this, pickHeader, pickActive ? toolui::HighlightHeader() : toolui::NormalHeader());
        toolui::SetHeaderColor(*this, browseHeader, browseActive ? toolui::HighlightHeader() : toolui::NormalHeader());
    }
};

// The fields on which F2 offers a choice: the two type fields, the area, the stored path and the
// description file. The numbers must match the cases in the switch of EditSlotOptions.
bool PickField(int field) { return field == 1 || field == 2 || field == 4 || field == 9 || field == 10; }

}  // namespace

bool EditSlotOptions(FileOptionsRec& slot) {
    // The caller's slot is assigned only on acceptance, so Esc, an error or a failed Init leaves
    // it as it was. The fields point straight into v, which is declared before the screen and so
    // outlives it.
    FileOptionsRec work = slot;  // the copy the screen edits
    SlotFields v;
    v.FromSlot(work);
    KeyTable keys;
    keys.Bind({KeyF(2)}, kCmdPick);
    keys.Bind({KeyF(3)}, kCmdBrowse);
    OptionsScreen s(&keys);
    int x1 = 0, y1 = 0;
    Centre(73, 16, x1, y1);
    if (s.Init(x1, y1, x1 + 72, y1 + 15, Colors(), wStandard | wDoubleFrame) != kErrNone) return false;
    s.SetTitle(" File Options ");
    s.AddSeparator(9, " Description File Options ");
    s.SetHelpTopic(kHelpOptions);
    // At least 1, so that the allowed range of 1 to areas is not empty when no file areas are
    // configured.
    const uint16_t areas = std::max<uint16_t>(1, board().Config.NumFileAreas);
    auto yes = [&](const char* label, int row, bool* value) {
        s.AddField(std::make_unique<YesNoField>(label, row, 2, row, 42, value, kHelpOptions));
    };
    // The order of the AddField calls numbers the fields from 1 to 15, and protect, PickField and
    // the switch below all rely on it. The separator takes row 9, so up to field 8 the row equals
    // the field number and from field 9 on it is one higher.
    s.AddField(std::make_unique<ChoiceField>("File processing type                  :", 1, 2, 1, 42, 12, &v.processType,
                                             std::vector<std::string>{"Add Files", "Update Files"}, kHelpOptions));
    s.AddField(WordField("File area to modify                   :", 2, 2, 2, 42, 5, &v.area, 1, areas, "99999",
                         kHelpOptions));
    yes("Update stored path                    :", 3, &v.updateStoredPath);
    s.AddField(std::make_unique<StringField>("Stored path                           :", 4, 2, 4, 42, 30, &v.storedPath, "",
                                             64, true, kHelpOptions));
    yes("Scan stored path subdirectories       :", 5, &v.scanSubdirs);
    yes("Mark files not on disk as 'OFFLINE'   :", 6, &v.markOffline);
    yes("Use today's date instead of file date :", 7, &v.useToday);
    yes("Mark files as 'On CD-ROM'             :", 8, &v.cdRom);
    s.AddField(std::make_unique<ChoiceField>("Description processing type           :", 10, 2, 10, 42, 9, &v.descType,
                                             std::vector<std::string>{"None", "From File", "Prompt"}, kHelpOptions));
    s.AddField(std::make_unique<StringField>("Description file                      :", 11, 2, 11, 42, 30, &v.descFile, "",
                                             64, true, kHelpOptions));
    yes("File area specified after description :", 12, &v.areaAfterDesc);
    yes("Insert extended descriptions          :", 13, &v.extDesc);
    yes("Keep download and upload info         :", 14, &v.keepDownloads);
    yes("Generate keywords automatically       :", 15, &v.genKeywords);
    s.AddField(std::make_unique<StringField>("Name in Uploader field                :", 16, 2, 16, 42, 25, &v.uploader, "",
                                             25, true, kHelpOptions));
    s.rules = [&](EntryScreen& e) {
        // The rules run on the values first, then their result is passed on to the fields. Fields
        // are indexed from 0 and protect from 1, so protect[0] goes unused.
        v.ApplyRules();
        for (int f = 1; f <= 15; ++f) e.Field(f - 1)->protect = v.protect[f];
        static_cast<OptionsScreen&>(e).LightKeys(PickField(e.Current() + 1), !v.descFile.empty());
    };
    s.errorProc = [](const std::string& m) { toolui::ShowOkBox(" Error ", m, Colors()); };
    s.pickHeader = AddHotSpot(s, s.Processor(), "\x01 F2\x01 Pick ", HeaderEdge::BottomLeft, 2, kCmdPick);
    s.browseHeader = AddHotSpot(s, s.Processor(), "\x01 F3\x01 Browse Description ", HeaderEdge::BottomLeft, 14, kCmdBrowse);
    AddHotSpot(s, s.Processor(), "\x01 F10\x01 Done ", HeaderEdge::BottomRight, -12, ccDone);
    // the key texts follow the field being edited
    s.Processor().hooks.idle = [&s, &v, then = s.Processor().hooks.idle]() {
        s.LightKeys(PickField(s.Current() + 1), !v.descFile.empty());
        return then ? then() : false;
    };
    const std::string keyLine = "[F1] Help  [" + kArrows + "] Select Field  [F10] Done  [ESC] Cancel";
    toolui::ShowKeyLine(keyLine);

    bool saved = false;
    for (;;) {
        uint16_t cmd = s.Process();
        const int field = s.Current() + 1;
        // F2 on a protected field does nothing, since ApplyRules would empty the picked value
        // again.
        if (cmd == kCmdPick && PickField(field) && !v.protect[field]) {
            switch (field) {
                case 1: {
                    int c = PickName(" Type ", {"Add Files", "Update Files"}, v.processType);
                    if (c >= 0) v.processType = c;
                    break;
                }
                case 2:
                    // Zero means that no area was chosen, and the old one stays.
                    if (uint16_t a = TFileAreaList(" File Areas ", false, v.area)) v.area = a;
                    break;
                case 4: {
                    std::string dir = TDriveTree(" Scan Directory ", v.storedPath);
                    // A path longer than the field's 64 characters is refused rather than cut,
                    // because a shortened path would name another directory. An empty result is a
                    // cancel and changes nothing.
                    if (dir.size() > 64) toolui::ShowOkBox(" Notice ", "The path is longer than 64 characters", Colors());
                    else if (!dir.empty()) v.storedPath = dir;
                    break;
                }
                case 9: {
                    int c = PickName(" Type ", {"None", "From File", "Prompt"}, v.descType);
                    if (c >= 0) v.descType = c;
                    break;
                }
                case 10: {
                    std::string name = v.descFile;
                    // The dialog opens in the directory of the file already named, or with a bare
                    // mask when there is none.
                    std::string mask = name.empty() ? "*.*" : DirectoryPart(name) + "*.*";
                    if (toolui::SelectFile(" Directory List ", name, 64, mask, Colors(), false)) v.descFile = Upper(name);
                    break;
                }
            }
            // The picker changed a value without going through a field, so the rules are applied
            // by hand. A new process or description type can close or open other fields.
            v.ApplyRules();
            continue;
        }
        if (cmd == kCmdBrowse) {
            if (!v.descFile.empty()) {
                // The picker reads the description file from work, so the screen's values are
                // stored there first. The columns it sets stay in work and reach the caller's slot
                // only if the editor itself is accepted.
                v.ToSlot(work);
                ColumnPicker(work);
                toolui::ShowKeyLine(keyLine);  // the picker showed its own
            }
            continue;
        }
        if (cmd == ccDone) {
            // Only the "From File" type needs a file that exists. If it is missing the editor
            // stays open with its values kept.
            if (v.descType == 1 && (v.descFile.empty() || !dos::FileExists(v.descFile))) {
                toolui::ShowOkBox(" Notice ", "No Description file or file does not exist", Colors());
                continue;
            }
            v.ToSlot(work);
            // The name is looked up again from the chosen area number, so it cannot lag behind a
            // changed area. It is cut to 30 characters, and is empty when the area's record cannot
            // be read.
            work.AreaName = AreaNameOf(work.FileArea).substr(0, 30);
            // This mark makes UsedSlots count the slot, so a new slot joins the list only here.
            work.InUse = 1;
            slot = work;
            saved = true;
            break;
        }
        if (cmd == ccSelect || cmd == kCmdPick) continue;  // Enter on the last field, F2 where it picks nothing
        if (cmd == ccError) ReportError("Internal error detected, Error: " + std::to_string(s.TakeError()));
        break;  // Esc, the right button
    }
    s.Done();
    return saved;
}

// --- The description prompt ---------------------------------------------------------------------

namespace {

class DescriptionScreen : public EntryScreen {
public:
    DescriptionScreen(const KeyTable* keys, std::string area, std::string file)
        : EntryScreen(keys), area_(std::move(area)), file_(std::move(file)) {}
    void DrawContents() override {
        EntryScreen::DrawContents();
        // Written after the base class has drawn, because drawing the fields clears the interior
        // and would wipe out both lines.
        WriteAt(2, 2, area_, Attr(&ColorSet::Text));
        WriteAt(3, 2, file_, Attr(&ColorSet::Text));
    }

private:
    std::string area_, file_;
};

}  // namespace

// Lets the sysop edit the description and keywords of one file. On true both strings hold the
// trimmed new texts, which may be empty; on false neither has been changed.
bool PromptDescription(const std::string& Name, const std::string& AreaName, uint16_t AreaNo, std::string& Desc,
                       std::string& KeywordLine) {
    KeyTable keys;
    // Enter is bound to a command that ends the loop below just as ccDone does, so it accepts the
    // whole dialog from either field.
    keys.Bind({kKeyEnter}, kCmdAccept);
    DescriptionScreen s(&keys, "Area: " + Picture(AreaNo, 5) + " " + AreaName, "File: " + PadTo(Name, 12));
    int x1 = 0, y1 = 0;
    Centre(73, 7, x1, y1);
    if (s.Init(x1, y1, x1 + 72, y1 + 6, Colors(), wStandard | wDoubleFrame) != kErrNone) return false;
    s.SetTitle(" File Description ");
    s.SetHelpTopic(kHelpDescription);
    std::string desc = Desc, keywords = KeywordLine;
    s.AddField(std::make_unique<StringField>("Description:", 5, 2, 5, 15, 58, &desc, "", 75, false, kHelpDescription));
    s.AddField(std::make_unique<StringField>("   Keywords:", 6, 2, 6, 15, 58, &keywords, "", 65, false, kHelpDescription));
    toolui::ShowKeyLine("[F1] Help  [ESC] Cancel  [F10] OK");
    uint16_t cmd = ccNone;
    // Process is called again until a command accepts, cancels or reports an error. Other
    // commands, ccSelect among them, leave the dialog open.
    do {
        cmd = s.Process();
    } while (cmd == ccSelect || (cmd != ccDone && cmd != kCmdAccept && cmd != ccQuit && cmd != ccAbort && cmd != ccError));
    s.Done();
    toolui::ShowKeyLine("[ESC] Cancel");
    if (cmd != ccDone && cmd != kCmdAccept) return false;  // the old text stays
    Desc = std::string(Trim(desc));
    KeywordLine = std::string(Trim(keywords));
    return true;
}

// --- The file area list -------------------------------------------------------------------------

std::vector<std::string> FileAreaItems(bool byName, std::vector<uint16_t>& numbers) {
    std::vector<std::string> items;
    numbers.clear();
    std::vector<FileAreaIndexRec> index;
    if (!ReadFileAreaIndex(byName ? "FILEAREA.IX" : "FILEAREA.UX", index).ok) return items;
    dos::Handle h = dos::kNoHandle;
    // Failing to open the data file is not fatal. Each name is taken from the area's own record
    // where that can be read, and otherwise from the index entry.
    bool open = dos::Open("FILEAREA.DAT", kFileModeReadOnly, h) == 0;
    for (const FileAreaIndexRec& x : index) {
        FileAreaRec rec{};
        std::string name = open && ReadFileAreaRec(h, x.AreaNumber, rec) == 0 ? rec.Name.str() : x.Name.str();
        numbers.push_back(x.AreaNumber);
        items.push_back(byName ? PadTo(name, 30) + " - " + PadTo(std::to_string(x.AreaNumber), 5)
                               : PadTo(std::to_string(x.AreaNumber), 5) + " - " + name);
    }
    if (open) dos::Close(h);
    return items;
}

// Returns the chosen area number, or 0 when the sysop cancels, a file is missing or the window
// cannot be opened.
uint16_t TFileAreaList(const std::string& Title, bool Multiple, uint16_t start) {
    // Both index files are required from the start, because F3 switches between number order and
    // name order while the list is open.
    for (const char* f : {"FILEAREA.DAT", "FILEAREA.UX", "FILEAREA.IX"})
        if (!dos::FileExists(f)) {
            ReportError(std::string("Unable to find \"") + f + "\".");
            return 0;
        }
    bool byName = false;
    std::vector<uint16_t> numbers;
    std::vector<std::string> items = FileAreaItems(byName, numbers);
    std::vector<uint16_t> selected;
    auto isSelected = [&](uint16_t a) { return std::find(selected.begin(), selected.end(), a) != selected.end(); };
    KeyTable keys;
    keys.Bind({KeyF(3)}, kCmdOrder);
    keys.Bind({KeyF(10)}, kCmdAccept);
    // With several areas allowed, Enter marks or unmarks the highlighted one and F10 accepts;
    // otherwise Enter chooses directly.
    if (Multiple) keys.Bind({kKeyEnter}, kCmdPick);
    PickList list(PickCommands(), &keys);
    int x1 = 0, y1 = 0;
    Centre(44, 9, x1, y1);
    // more areas than a pick list holds: it shows those it can
    const uint32_t shown = uint32_t(std::min<size_t>(items.size(), kMaxPickItems));
    if (list.Init(x1, y1, x1 + 43, y1 + 8, Colors(), wStandard | wScrollBar | wHideCursor, 44, shown,
                  [&](uint32_t i) {
                      // The function refers to items, numbers and selected themselves and not to
                      // copies, so a redraw shows a new order or a new mark without setting up the
                      // list again.
                      std::string mark = Multiple ? (isSelected(numbers[i - 1]) ? "(\x07) " : "( ) ") : "";
                      return mark + items[i - 1];
                  }) != kErrNone)
        return 0;
    list.SetTitle(Title);
    list.SetHelpTopic(kHelpAreas);
    // Finds the row by area number, since the same area stands on different rows in the two
    // orders. An area that is not listed leaves the highlight where it is.
    auto highlight = [&](uint16_t area) {
        for (size_t i = 0; i < numbers.size(); ++i)
            if (numbers[i] == area) list.SetChoice(uint32_t(i + 1));
    };
    highlight(start);
    uint16_t result = 0;
    for (;;) {
        uint16_t cmd = list.Process();
        uint16_t current = items.empty() ? 0 : numbers[list.Choice() - 1];
        if (cmd == kCmdOrder) {
            byName = !byName;
            // The rows are rebuilt before the highlight is restored and the list drawn, as both
            // read the new contents. The marks hold area numbers and not rows, so they survive the
            // change of order.
            items = FileAreaItems(byName, numbers);
            list.SetItemCount(uint32_t(items.size()));
            highlight(current);
            list.DrawContents();
            continue;
        }
        if (cmd == kCmdPick && current) {
            if (isSelected(current)) selected.erase(std::find(selected.begin(), selected.end(), current));
            else selected.push_back(current);
            list.DrawContents();
            continue;
        }
        // With several areas allowed the result is the one marked first, not the lowest: marking 7
        // and then 3 returns 7. With nothing marked, the highlighted area is returned.
        if (cmd == ccSelect || cmd == kCmdAccept) result = Multiple ? (selected.empty() ? current : selected.front()) : current;
        break;
    }
    list.Done();
    return result;
}

// --- The drive tree -----------------------------------------------------------------------------

namespace {

// Splits at backslashes and drops empty parts, so a trailing or doubled backslash adds nothing.
// "C:\BBS\FILES\" gives "C:", "BBS" and "FILES".
std::vector<std::string> PathComponents(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('\\', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// A longer path keeps its last 25 characters behind three dots. That makes at most 28, which fits
// the dialog's path line of 29 cells.
std::string DisplayPath(const std::string& path) { return path.size() > 25 ? "..." + path.substr(path.size() - 25) : path; }

// The directory that holds the program file, in DOS form when it lies under a drive.
std::string ProgramDirectory() {
    const std::string p = toolui::ProgramFolder();
    if (p.empty()) return {};
    std::string dos = dos::ToDosPath(p);
    // A forward slash left after the conversion means that the folder has no drive-letter form.
    // The result is then empty, and TDriveTree falls back to the current directory.
    return dos.find('/') == std::string::npos ? dos : std::string();
}

}  // namespace

// Returns the rows of the tree and fills targets in step with them, each target being the path
// that its row leads to. For "C:\BBS" with one subdirectory X the rows are Drives, C:\, BBS and X,
// with the targets "", "C:\", "C:\BBS\" and "C:\BBS\X\". The first row has an empty target because
// the dialog handles it on its own.
std::vector<std::string> DriveTreeRows(const std::string& path, bool driveMode, std::vector<std::string>& targets) {
    std::vector<std::string> rows{"Drives"};
    targets.assign(1, std::string());
    if (driveMode) {
        std::vector<std::string> drives;
        for (char d : dos::MappedDrives())
            if (dos::DirExists(std::string(1, d) + ":\\")) drives.push_back(std::string(1, d) + ":");
        for (size_t i = 0; i < drives.size(); ++i) {
            // The first drive hangs from the "Drives" row and the last one closes the branch. With
            // a single drive the first form is used.
            std::string lead = i == 0 ? "\xC0\xC2\xC4" : i + 1 == drives.size() ? " \xC0\xC4" : " \xC3\xC4";
            rows.push_back(lead + drives[i]);
            targets.push_back(drives[i] + "\\");
        }
        return rows;
    }
    std::vector<std::string> parts = PathComponents(path);
    std::string prefix;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Grows by one level a round and ends as the full path with a trailing backslash, which
        // the directory search and the subdirectory targets below rely on.
        prefix += parts[i] + "\\";
        rows.push_back(std::string(2 * i, ' ') + "\xC0\xC4\xC2" + parts[i] + (i == 0 ? "\\" : ""));
        targets.push_back(prefix);
    }
    std::vector<std::string> subdirs;
    dos::SearchRec s;
    // Names starting with a dot are skipped, which leaves out the entries for the directory itself
    // and its parent. Links are skipped as well, so the tree lists only real subdirectories.
    for (uint16_t e = dos::FindFirst(prefix + "*.*", dos::kAttrDirectory, s); e == 0; e = dos::FindNext(s))
        if ((s.Attr & dos::kAttrDirectory) && s.Name[0] != '.' && !s.Link) subdirs.push_back(s.Name);
    std::string indent(2 * parts.size(), ' ');
    for (size_t i = 0; i < subdirs.size(); ++i) {
        rows.push_back(indent + (i + 1 == subdirs.size() ? " \xC0\xC4" : " \xC3\xC4") + subdirs[i]);
        targets.push_back(prefix + subdirs[i] + "\\");
    }
    return rows;
}

namespace {

// The tree dialog: the path line, the list of drives or directories, OK and Cancel.
class DriveTreeDialog : public CommandWindow {
public:
    DriveTreeDialog() : CommandWindow(EditorCommands(), &keys_), list_(PickCommands(), &listKeys_) {
        // The list and the path line read keys through separate tables, so the shared keys are
        // bound in both and act the same whichever part has the focus.
        for (KeyTable* k : {&keys_, &listKeys_}) {
            k->Bind({kKeyTab}, kCmdOtherEnd);
            k->Bind({kKeyShiftTab}, kCmdOtherEnd);
            k->Bind({KeyF(10)}, kCmdAccept);
            k->Bind({KeyAlt('O')}, kCmdAccept);
            k->Bind({KeyAlt('C')}, kCmdCancel);
        }
        keys_.Bind({kKeyEnter}, ccSelect);
        keys_.Bind({kKeyEsc}, ccQuit);
        keys_.Bind({kKeyMouseRight}, ccQuit);
    }

    bool Open(const std::string& title, const std::string& start) {
        int x1 = 0, y1 = 0;
        Centre(44, 11, x1, y1);
        if (Init(x1, y1, x1 + 43, y1 + 10, filedb::Colors(), wStandard | wDoubleFrame) != kErrNone) return false;
        SetTitle(title);
        SetHelpTopic(kHelpTree);
        // The list opens with one item while rows_ is still empty, so the item function answers an
        // index past the end with an empty string. Load supplies the real rows and their count.
        if (list_.Init(x1 + 2, y1 + 3, x1 + 27, y1 + 9, filedb::Colors(), wStandard | wHideCursor, 26, 1,
                       [this](uint32_t i) { return i <= rows_.size() ? rows_[i - 1] : std::string(); }) != kErrNone)
            return false;
        list_.SetHelpTopic(kHelpTree);
        line_.InitPlain(64, kLineWidth, true);
        // the buttons and the path line answer clicks whichever part has the keys
        for (CommandProcessor* cp : {&Processor(), &list_.Processor()}) {
            cp->AddClickZone(X1() + 31, Y1() + 1, X1() + 38, Y1() + 1, kCmdAccept);
            cp->AddClickZone(X1() + 31, Y1() + 4, X1() + 38, Y1() + 4, kCmdCancel);
        }
        list_.Processor().AddClickZone(X1() + 1, Y1(), X1() + 29, Y1(), kCmdFocusLine);
        Draw();
        list_.Draw();
        // Comes last because Load writes into both the list and the path line, which have to be
        // open and drawn by then.
        Load(start, false);
        return true;
    }

    // Hands each command to the part that has the focus until OK returns the tree's path or a
    // cancel returns an empty string.
    std::string Run() {
        for (;;) {
            DrawButtons();
            uint16_t cmd = listFocus_ ? list_.Process() : EditLine();
            switch (cmd) {
                case kCmdOtherEnd:
                    listFocus_ = !listFocus_;
                    // Entering the line marks it as fresh, so EditLine puts the tree's path there
                    // in place of any earlier typing.
                    freshLine_ = !listFocus_;
                    continue;
                case kCmdFocusLine:
                    if (listFocus_) freshLine_ = true;
                    listFocus_ = false;
                    continue;
                // The result is the directory the tree has loaded. A typed path counts only once
                // Enter has loaded it into the tree.
                case kCmdAccept: return path_;
                case kCmdCancel: case ccQuit: case ccAbort: case ccError: return {};
                case ccMouseSel:
                    if (list_.Contains(Processor().LastMouse().col, Processor().LastMouse().row)) listFocus_ = true;
                    continue;
                case ccSelect: break;
                default: continue;
            }
            if (listFocus_) {
                uint32_t i = list_.Choice();
                // The first row switches to the drives while passing the present path; any other
                // row loads its target. The bound check covers a choice beyond the targets.
                if (i == 1) Load(path_, true);
                else if (i <= targets_.size()) Load(targets_[i - 1], false);
            } else {
                std::string typed(Trim(line_.Text()));
                // An empty or unknown path is ignored, and the typed text stays in the line to be
                // corrected.
                if (!typed.empty() && dos::DirExists(typed)) Load(typed, false);
            }
        }
    }
    void Done() override {
        list_.Done();
        CommandWindow::Done();
    }

private:
    // The path line: it shows the tree's path when the line is entered from the list or the tree
    // has loaded another one; what is typed stays through the keys the line does not take.
    uint16_t EditLine() {
        if (freshLine_) {
            line_.Load(path_, true);
            line_.ReplaceOnType(true);  // the tree's path: a path typed at once replaces it
            freshLine_ = false;
        }
        // Keys and clicks that the line uses itself are handled here, and the first command it
        // does not take goes back to Run.
        for (;;) {
            line_.Draw(Y1(), X1() + 1, 0x7F);
            uint16_t cmd = GetCommand();
            if (cmd == ccMouseSel && line_.ClickAt(Processor().LastMouse(), Y1(), X1() + 1)) continue;
            if (line_.Handle(cmd, Processor())) continue;
            return cmd;
        }
    }
    // The path is passed by value because callers hand in path_ or an element of targets_, and
    // both are overwritten in here.
    void Load(std::string path, bool drives) {
        Window loading;
        int x1 = 0, y1 = 0;
        Centre(12, 1, x1, y1);
        if (loading.Init(x1, y1, x1 + 11, y1, filedb::Colors()) == kErrNone) {
            loading.Draw();
            loading.WriteAt(1, 2, "Loading...", loading.Attr(&ColorSet::Text));
            Flush();
        }
        if (!drives) {
            std::string full;
            // A path that cannot be resolved or does not exist falls back to the one already
            // loaded, so the tree stays where it was. In drive mode path_ is not touched at all,
            // so OK still returns the last directory.
            if (path.empty() || FullDirectory(path, full) != 0 || !dos::DirExists(full)) full = path_;
            path_ = full;
        }
        rows_ = DriveTreeRows(path_, drives, targets_);
        freshLine_ = true;
        // The notice lies over the dialog and is closed before the list is drawn again.
        loading.Done();
        list_.SetItemCount(uint32_t(rows_.size()));
        // In drive mode the highlight goes to row 2, the first drive. Otherwise it goes to the
        // loaded directory, one row past its number of components: "C:\BBS" has two, so row 3. The
        // minimum keeps it within the list.
        list_.SetChoice(drives ? 2 : uint32_t(std::min<size_t>(rows_.size(), PathComponents(path_).size() + 1)));
        list_.DrawContents();
        WriteAt(1, 2, PadTo(DisplayPath(path_), 29), 0x7F);
        Flush();
    }
    // Interior row 2, column 32 is the cell X1() + 31, Y1() + 1, so the eight cells of each button
    // coincide with the click zones set in Open. Moving a button means changing both places.
    void DrawButtons() {
        auto button = [&](int row, const std::string& text, bool focus) {
            WriteAt(row, 32, PadTo(text, 8), focus ? Attr(&ColorSet::ButtonFocus) : Attr(&ColorSet::Button));
        };
        button(2, "   OK", false);
        button(5, " Cancel", false);
        Flush();
    }
    // Declared before list_, which is given the address of listKeys_: members are built in order
    // of declaration and destroyed in reverse, so the table outlives the list.
    KeyTable keys_, listKeys_;
    PickList list_;
    LineEditor line_;
    std::vector<std::string> rows_, targets_;
    std::string path_;
    bool listFocus_ = true;
    bool freshLine_ = true;
    static constexpr int kLineWidth = 29;
};

}  // namespace

// Tries the given path first, then the program's directory, then the current drive. A window that
// cannot be opened gives the same empty result as a cancel.
std::string TDriveTree(const std::string& Title, const std::string& StartPath) {
    std::string start = StartPath;
    std::string full;
    if (start.empty() || FullDirectory(start, full) != 0 || !dos::DirExists(full)) {
        start = ProgramDirectory();
        if (start.empty() || !dos::DirExists(start)) {
            std::string cur;
            dos::GetCurDir(cur);
            // Only the root of the current drive is used: "C:\BBS" becomes "C:\". A current
            // directory without a drive letter is taken whole.
            start = cur.size() >= 2 && cur[1] == ':' ? cur.substr(0, 2) + "\\" : cur;
        }
    }
    DriveTreeDialog d;
    if (!d.Open(Title, start)) return {};
    std::string chosen = d.Run();
    d.Done();
    return chosen;
}

// --- The column picker --------------------------------------------------------------------------

namespace {

// The two gaps are the smallest distance allowed between a ruler's start and end, and the column
// limit holds for the end of either ruler.
constexpr int kFileGap = 9, kDescGap = 16, kMaxColumn = 250, kViewAt = 37;

class ColumnBrowser : public Browser {
public:
    explicit ColumnBrowser(const KeyTable* keys) : Browser(keys) {}
    int moving = 0;        // 0 none, 1 the file ruler, 2 the description ruler
    // Tells which end the arrow keys move, the start while false. Both rulers share it, so it
    // carries over when the sysop changes rulers.
    bool endChosen = false;

    bool HandleCommand(uint16_t cmd) override {
        // Left and right move a ruler only while one is active; otherwise they go to the browser
        // like every other command.
        if (moving != 0 && (cmd == ccLeft || cmd == ccRight)) {
            Move(cmd == ccRight ? 1 : -1);
            return true;
        }
        return Browser::HandleCommand(cmd);
    }
    // Shifts one end of the active ruler by one column, so moving must not be 0 here. The new
    // position is worked out on copies and dropped if it breaks a limit. With the file ruler at 4
    // to 14 the start can go to 5, a distance of 9, but not to 6.
    void Move(int dir) {
        BrowserRuler& r = Ruler(moving - 1);
        const int gap = moving == 1 ? kFileGap : kDescGap;
        int start = r.start, end = r.end;
        if (endChosen) end += dir;
        else start += dir;
        if (start < 1 || end > kMaxColumn || end - start < gap) return;
        r.start = start;
        r.end = end;
        ShowColumn(endChosen ? end : start, kViewAt);
        DrawContents();
    }
    // Marks at most one ruler as active; 0 releases both and gives the arrow keys back to the
    // browser.
    void SetMoving(int which) {
        moving = which;
        Ruler(0).active = which == 1;
        Ruler(1).active = which == 2;
        DrawContents();
    }
};

}  // namespace

// Lets the sysop set the name and description columns against the text of the description file.
// Returns true only when F10 accepts; after a cancel, an error or a file that cannot be opened the
// slot is unchanged.
bool ColumnPicker(FileOptionsRec& slot) {
    if (slot.DescFile.empty() || !dos::FileExists(slot.DescFile.view())) return false;
    KeyTable keys;
    keys.Bind({KeyF(3)}, kCmdFileRuler);
    keys.Bind({KeyF(4)}, kCmdDescRuler);
    keys.Bind({kKeyTab}, kCmdOtherEnd);
    keys.Bind({KeyF(10)}, ccDone);
    ColumnBrowser b(&keys);
    int x1 = 0, y1 = 0;
    Centre(74, 10, x1, y1);
    if (b.Init(x1, y1, x1 + 73, y1 + 9, Colors(), wStandard | wDoubleFrame) != kErrNone) return false;
    if (b.Open(slot.DescFile.view()) != 0) return false;
    b.SetTitle(" Browse Description ");
    b.SetHelpTopic(kHelpColumns);
    // The order of these two calls fixes the indexes: ruler 0 is the file name and ruler 1 the
    // description, as SetMoving, Move and the code that stores the result all assume.
    b.AddRuler(BrowserRuler{" File ", slot.NameStart, slot.NameEnd, true, false});
    b.AddRuler(BrowserRuler{" Description ", slot.DescStart, slot.DescEnd, true, false});
    AddHotSpot(b, b.Processor(), "\x01 F3\x01 File ", HeaderEdge::BottomLeft, 2, kCmdFileRuler);
    AddHotSpot(b, b.Processor(), "\x01 F4\x01 Desc ", HeaderEdge::BottomLeft, 12, kCmdDescRuler);
    AddHotSpot(b, b.Processor(), "\x01 F10\x01 Done ", HeaderEdge::BottomRight, -12, ccDone);
    toolui::ShowKeyLine("[F1] Help  [F3] Filename  [F4] Description  [F10] Done  [ESC] Cancel");
    bool accepted = false;
    for (;;) {
        uint16_t cmd = b.Process();
        // Pressing the key of the active ruler again releases it, while the other ruler's key
        // switches straight over.
        if (cmd == kCmdFileRuler) b.SetMoving(b.moving == 1 ? 0 : 1);
        else if (cmd == kCmdDescRuler) b.SetMoving(b.moving == 2 ? 0 : 2);
        else if (cmd == kCmdOtherEnd) b.endChosen = !b.endChosen;
        else if (cmd == ccDone) {
            accepted = true;
            break;
        } else if (cmd == ccQuit || cmd == ccAbort || cmd == ccError) {
            break;
        }
    }
    if (accepted) {
        // The columns are read while the browser is still open. Every move keeps them between 1
        // and 250, so a moved ruler fits the 16-bit fields.
        slot.NameStart = uint16_t(b.Ruler(0).start);
        slot.NameEnd = uint16_t(b.Ruler(0).end);
        slot.DescStart = uint16_t(b.Ruler(1).start);
        slot.DescEnd = uint16_t(b.Ruler(1).end);
    }
    b.Done();
    return accepted;
}

}  // namespace tv::filedb
