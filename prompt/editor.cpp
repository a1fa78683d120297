/*
 * Runs the full-screen editor for one kind of prompt, on a session shared with the load and save
 * commands. Run repeats one cycle: take the current prompt's text form, let EditLine work on it
 * until a command arrives that the line does not use, store the result, then let Act carry out
 * that command. Because storing comes before acting, a move, an insertion or leaving finds the
 * store up to date. The list, the status fields and the original row are all derived from the
 * list's choice, so code that changes the choice calls Moved afterwards. An active search only
 * changes how list items map to prompt numbers.
 */
#include "prompt/editor.h"

#include <algorithm>
#include <memory>

#include "door/displaycodes.h"
#include "platform/country.h"
#include "platform/kit/dirlist.h"
#include "platform/kit/entry.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/lineedit.h"
#include "platform/kit/picklist.h"
#include "prompt/asctext.h"
#include "prompt/commands.h"
#include "prompt/preview.h"
#include "prompt/session.h"
#include "toolui/boxes.h"
#include "toolui/codepicker.h"
#include "toolui/colorpicker.h"
#include "toolui/status.h"

namespace tv::prompt {

namespace {

using kit::ColorSet;

// The visible part of a line, screen columns 2 to 79; longer lines scroll inside it.
constexpr int kLineWidth = 78;
// The edit line holds the text form of any prompt that can be stored (a control character takes
// two characters there), so that a prompt is never cut by being shown on it.
constexpr int kLineMax = std::max<int>(250, 2 * kPromptMax);
constexpr const char* kNoOriginals = "Default prompt display disabled in ASCII mode";
constexpr const char* kTooLong = "Prompt is too long to store...";

// The key texts of the bottom frame: text, first column, width, the command a click gives.
struct KeyText {
    const char* key;
    const char* name;
    int col, width;
    uint8_t cmd;
};
// F4, F5 and F7 have click commands that differ from their key commands, since Act tells the
// search, colour and file functions which of the two was used.
constexpr KeyText kKeyTexts[] = {
    {"F2", "Goto", 3, 10, kCmdGoto},           {"F3", "Restore", 15, 12, kCmdRestore},
    {"F4", "Search", 29, 12, kCmdClickSearch}, {"F5", "Color", 43, 10, kCmdClickColor},
    {"F6", "Codes", 56, 10, kCmdCodes},        {"F7", "File", 69, 10, kCmdClickFile},
};

kit::KeyTable EditorKeys() {
    kit::KeyTable t;
    t.SetId("mktxt keys");
    t.Bind({kit::kKeyUp}, kCmdPrevPrompt);
    t.Bind({kit::kKeyDown}, kCmdNextPrompt);
    t.Bind({kit::kKeyPgUp}, kCmdPageUp);
    t.Bind({kit::kKeyPgDn}, kCmdPageDown);
    t.Bind({kit::kKeyCtrlPgUp}, kCmdFirstPrompt);
    t.Bind({kit::kKeyCtrlPgDn}, kCmdLastPrompt);
    t.Bind({kit::KeyF(2)}, kCmdGoto);
    t.Bind({kit::KeyF(3)}, kCmdRestore);
    t.Bind({kit::KeyF(4)}, kCmdSearch);
    t.Bind({kit::KeyF(5)}, kCmdColor);
    t.Bind({kit::KeyF(6)}, kCmdCodes);
    t.Bind({kit::KeyF(7)}, kCmdDisplayFile);
    t.Bind({kit::KeyF(10)}, kCmdLeave);
    t.Bind({kit::kKeyEsc}, kit::ccQuit);
    return t;
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(tv::dos::AsciiUpper(uint8_t(c)));
    return s;
}

// Drops spaces and control characters from the end. A '~' is above 32 and stops the loop, so "abc
// ~" keeps its blank until the tilde is decoded afterwards. The cast to unsigned matters: as
// negative values, characters above 127 would be dropped too.
std::string WithoutTrailingControls(std::string_view s) {
    size_t end = s.size();
    while (end > 0 && uint8_t(s[end - 1]) <= 32) --end;
    return std::string(s.substr(0, end));
}

// The prompt a typed line stands for (longer than 160 characters when it does not fit).
std::string LineToPrompt(std::string_view line) { return CaretDecode(TildeDecode(WithoutTrailingControls(line))); }

// Where in the prompt a position of its line lies: the caret pairs before it are one character.
size_t PromptPosition(std::string_view line, size_t pos) { return CaretDecodedLength(line, pos); }

class Editor {
public:
    // The command processor receives a pointer to keys_, so keys_ has to be declared before cp_
    // and the editor must not be copied or moved.
    explicit Editor(PromptKind kind)
        : kind_(kind), s_(session()), colors_(*s_.colors), keys_(EditorKeys()), cp_(kit::EditorCommands(), &keys_) {}

    void Run();

private:
    int Rows() const { return screen().Rows(); }
    // On 25 rows the list takes rows 4 to 15, the original prompt row 17 and the edit line row 19.
    // The separators set in Open depend on the same offsets and have to be changed along with
    // these.
    int ListTop() const { return 4; }
    int ListBottom() const { return Rows() - 10; }
    int OriginalRow() const { return Rows() - 8; }
    int EditRow() const { return Rows() - 6; }
    uint8_t TextAttr() const { return frame_.Attr(&ColorSet::Text); }
    uint8_t LineAttr() const { return frame_.Attr(&ColorSet::Field); }

    uint16_t Count() const { return s_.store.Count(); }
    // A search belongs to the kind it was made for: matches among the regular prompts leave the
    // RIP list at full length. It lives in the session, so it is still on when the editor is
    // opened again.
    bool Searching() const { return s_.search.Active() && s_.search.kind == kind_; }
    uint32_t ListCount() const { return Searching() ? s_.search.matches.Size() : Count(); }
    // List items count from 1, the matches from 0. With matches 3, 8 and 12, item 2 is prompt 8;
    // without a search the item is the prompt number itself.
    uint16_t NumberAt(uint32_t item) const {
        return Searching() ? s_.search.matches[item - 1] : uint16_t(item);
    }
    uint16_t Current() const { return NumberAt(list_.Choice()); }
    std::string Text(uint16_t n) { return s_.store.Text(kind_, n); }
    // The originals file holds its own number of prompts, regular ones and then as many RIP ones,
    // which need not be the loaded file's: a prompt it does not hold reads past its end.
    uint32_t OriginalRecord(uint16_t n) const {
        // Call this only when originals are open. With 200 records each kind has 100: RIP prompt 7
        // is record 107, and prompt 105 of either kind becomes record 305, which lies past the end
        // and makes the read fail instead of returning a prompt of the other kind.
        const uint32_t own = s_.originals->Records() / 2;
        if (n > own) return s_.originals->Records() + n;
        return kind_ == PromptKind::Regular ? n : own + n;
    }

    bool Open();
    void DrawStatus() {
        // DrawStatusFields is passed only a colour, so the number has to be in the session before
        // the call.
        s_.promptNumber = Current();
        DrawStatusFields(TextAttr());
    }
    void DrawOriginal();
    void Moved();
    void Store(uint16_t n, const std::string& text);
    uint16_t EditLine(std::string& line);
    // Carries out a command; false when the editor ends.
    bool Act(uint16_t cmd);

    void Goto();
    void Restore();
    void Search(bool fromKey);
    void EndSearch();
    void InsertColor(bool fromKey);
    void InsertCode();
    void DisplayFile(bool fromKey);
    void Insert(const std::string& code);
    void Error(const std::string& message) { toolui::ShowOkBox(" Error ", message, colors_); }

    PromptKind kind_;
    PromptSession& s_;
    const ColorSet& colors_;
    kit::KeyTable keys_;
    kit::CommandProcessor cp_;
    kit::Window frame_;
    kit::PickList list_;
    // Set only while EditLine runs, as it points to a local object there; the idle hook tests it
    // before use.
    kit::LineEditor* editing_ = nullptr;
    // Outlives each LineEditor, which counts from 0, hence the conversions by one in EditLine.
    // Insert moves it and Moved puts it back to the start.
    int cursor_ = 1;  // the edit line's cursor column, from 1
    std::string line_; // the current prompt's line as it is being edited
};

bool Editor::Open() {
    const int rows = Rows();
    if (frame_.Init(2, 2, 79, rows - 2, colors_, kit::wFramed | kit::wClear | kit::wDoubleFrame) != kit::kErrNone)
        return false;
    frame_.SetTitle(" Prompts: " + s_.languageName + " ");
    frame_.AddSeparator(2);
    frame_.AddSeparator(rows - 10, " Original Prompt ");
    frame_.AddSeparator(rows - 8, " Edit Prompt ");
    frame_.AddSeparator(rows - 6, " Prompt Preview ");
    frame_.AddSeparator(rows - 4);
    const toolui::HeaderColors keyColors{frame_.Attr(&ColorSet::Frame), frame_.Attr(&ColorSet::HotKey)};
    for (const KeyText& k : kKeyTexts) {
        std::string text = std::string(" \x01") + k.key + "\x01 " + k.name;
        // For F2 the string is padded to 12 characters, which show as the 10 columns of its click
        // zone, 3 to 12.
        text.resize(size_t(k.width) + 2, ' ');  // the two switches take no column
        toolui::AddColorHeader(frame_, text, kit::HeaderEdge::BottomLeft, k.col - 1, 0, keyColors);
        cp_.AddClickZone(k.col, rows - 1, k.col + k.width - 1, rows - 1, k.cmd);
    }
    frame_.Draw();

    // The list asks for each line by item number and holds no texts of its own here. NumberAt is
    // evaluated at every call, so the item count has to be updated whenever a search starts or
    // ends.
    if (list_.Init(2, ListTop(), 79, ListBottom(), colors_, kit::wClear, kLineWidth, ListCount(),
                   [this](uint32_t item) { return EncodeAscLine(Text(NumberAt(item))); }) != kit::kErrNone)
        return false;
    list_.Draw();
    cp_.SetHelpTopic(kHelpEditor);
    // The earlier hook is copied into base before being replaced, so it still runs after the
    // column field is drawn and decides the result. Without one, the hook gives up its time slice
    // and reports whether an event is waiting.
    cp_.hooks.idle = [this, base = cp_.hooks.idle] {
        if (editing_) s_.column = editing_->Cursor() + 1;
        DrawColumnField(TextAttr());
        if (base) return base();
        kit::GiveTimeSlice();
        return kit::EventWaiting();
    };
    return true;
}

void Editor::DrawOriginal() {
    std::string text = kNoOriginals;
    if (s_.originals) {
        // On a failed read the row keeps what it showed before, as nothing is written after the
        // message.
        if (!s_.originals->Read(OriginalRecord(Current()), text)) {
            Error("Cache error: " + std::to_string(s_.originals->ErrorCode()));
            return;
        }
        text = EncodeAscLine(text);
    }
    // Padding to the full width erases the rest of a longer prompt shown earlier; a longer text is
    // cut at 78 columns.
    text.resize(kLineWidth, ' ');
    kit::FastWrite(text, OriginalRow(), 2, TextAttr());
}

// To be called after the current prompt has changed. The edit cursor goes back to the first
// column, since its old position belonged to another line.
void Editor::Moved() {
    cursor_ = 1;
    DrawStatus();
    DrawOriginal();
}

void Editor::Store(uint16_t n, const std::string& text) {
    // Equal text is not a change: without this test, retyping the same prompt would set the
    // modified mark.
    if (text == Text(n)) return;
    s_.store.SetText(kind_, n, text);
    s_.modified = true;
    list_.DrawContents();
}

// Edits until a command comes that neither the line editor nor a click on the edit row uses up,
// and returns that command for Act. The text and the cursor are handed back in either case, so
// that a refused line can be edited again where it was left.
uint16_t Editor::EditLine(std::string& line) {
    kit::LineEditor ed;
    ed.InitPlain(kLineMax, kLineWidth);
    ed.Load(line, true);
    ed.SetCursor(cursor_ - 1);
    // Each redraw of the line passes its text on to the preview, which therefore follows the
    // typing before anything is stored.
    ed.onRedraw = [&] { preview().LineChanged(ed.Text()); };
    editing_ = &ed;
    uint16_t cmd;
    for (;;) {
        s_.column = ed.Cursor() + 1;
        DrawColumnField(TextAttr());
        ed.Draw(EditRow(), 2, LineAttr());
        cmd = cp_.GetCommand();
        if (ed.Handle(cmd, cp_)) continue;
        if (cmd == kit::ccMouseSel || cmd == kit::ccMouseHold) {
            const MouseEvent& m = cp_.LastMouse();
            if (m.row == EditRow() && m.col >= 2 && m.col <= 79) {
                // Column 2 is the first visible character: with the line scrolled by 10, a click
                // in column 5 puts the cursor at position 13. The upper limit keeps it inside the
                // line buffer.
                ed.SetCursor(std::min(ed.Scroll() + m.col - 2, kLineMax - 1));
                continue;
            }
        }
        // The release that follows a click on the line is swallowed; returned as a command, it
        // would end the editing of the line.
        if (cmd == kit::ccMouseRelease && cp_.LastMouse().row == EditRow()) continue;
        break;
    }
    // Has to be reset before ed goes out of scope, or the idle hook would read a destroyed object.
    editing_ = nullptr;
    line = ed.Text();
    cursor_ = ed.Cursor() + 1;
    return cmd;
}

void Editor::Run() {
    const kit::SavedScreen saved = kit::SaveWholeScreen();
    if (Open()) {
        toolui::ShowKeyLine("[F1] Help");
        preview().Forget();
        // The preview's default colour comes from prompt 1, whichever prompt is being edited.
        preview().defaultColor = FirstColor(Text(1), 14);
        Moved();
        for (bool going = true; going;) {
            // Read again in each round, as the last command may have changed the choice or the
            // text. The number is then fixed until the line is stored, so the edit goes to the
            // prompt it was made on.
            const uint16_t n = Current();
            const std::string before = EncodeAscLine(Text(n));
            line_ = before;
            uint16_t cmd;
            for (;;) {
                cmd = EditLine(line_);
                // A line that was not changed stores nothing: a prompt whose text form does not
                // come back the same (a '~' at its end) stays as it is.
                if (WithoutTrailingControls(line_) == WithoutTrailingControls(before)) break;
                std::string text = LineToPrompt(line_);
                // A line that is too long goes back into EditLine as typed, and the command that
                // ended it is dropped. Even Esc does not leave until the line fits or is back to
                // its old text.
                if (text.size() > kPromptMax) {
                    Error(kTooLong);
                    continue;
                }
                Store(n, text);
                if (n == 1 && !Searching()) preview().defaultColor = FirstColor(text, 14);
                DrawStatus();
                break;
            }
            // Comes after the store, so F10 and Esc keep the edit too.
            going = Act(cmd);
        }
    }
    ClearStatusFields(TextAttr());
    list_.Done();
    frame_.Done();
    kit::RestoreScreen(saved);
}

// Expects the edited line to be stored already. Commands it does not know return true and simply
// start another round of editing.
bool Editor::Act(uint16_t cmd) {
    static constexpr struct {
        uint8_t cmd;
        uint8_t listCmd;
    } moves[] = {
        {kCmdPrevPrompt, kit::ccUp},      {kCmdNextPrompt, kit::ccDown},   {kCmdPageUp, kit::ccPageUp},
        {kCmdPageDown, kit::ccPageDn},    {kCmdFirstPrompt, kit::ccFirstRec}, {kCmdLastPrompt, kit::ccLastRec},
    };
    for (auto& m : moves)
        if (cmd == m.cmd) {
            bool chosen = false;
            const uint32_t before = list_.Choice();
            list_.HandleCommand(m.listCmd, chosen, cp_);
            // Moved is skipped when the choice stayed the same, so pressing Up on the first prompt
            // keeps the cursor column.
            if (list_.Choice() != before) Moved();
            return true;
        }
    switch (cmd) {
        case kCmdLeave:
        case kit::ccQuit: return false;
        case kCmdGoto: Goto(); return true;
        case kCmdRestore: Restore(); return true;
        case kCmdSearch:
        case kCmdClickSearch: Search(cmd == kCmdSearch); return true;
        case kCmdColor:
        case kCmdClickColor: InsertColor(cmd == kCmdColor); return true;
        case kCmdCodes: InsertCode(); return true;
        case kCmdDisplayFile:
        case kCmdClickFile: DisplayFile(cmd == kCmdDisplayFile); return true;
        case kit::ccMouseSel:
        case kit::ccMouseHold:
        case kit::ccMouseRelease: {
            bool chosen = false;
            const uint32_t before = list_.Choice();
            // Clicks outside the edit row end up here and are offered to the list, which may
            // change its choice.
            list_.HandleCommand(cmd, chosen, cp_);
            if (list_.Choice() != before) Moved();
            return true;
        }
    }
    return true;
}

// --- Goto and restore --------------------------------------------------------------------------

void Editor::Goto() {
    const int cols = screen().Cols(), rows = screen().Rows();
    kit::EntryScreen s;
    const int x1 = cols / 2 - 15, y = rows / 2;
    if (s.Init(x1, y, x1 + 30, y, colors_) != kit::kErrNone) return;
    s.SetTitle(" Goto Prompt ");
    s.SetHelpTopic(kHelpGoto);
    s.errorProc = [this](const std::string& m) { Error(m); };
    uint16_t number = Current();
    // The field writes into number, which starts as the current prompt and is limited to 1 through
    // the number of loaded prompts, even during a search.
    auto field = kit::WordField(" Enter prompt ID to go to: ", 1, 1, 1, 28, 4, &number, 1, Count(), "9999");
    field->clearOnType = true;
    s.AddField(std::move(field));
    const uint16_t end = s.Process();
    s.Done();
    // Any other way of closing the box cancels, and the choice stays where it was.
    if (end != kit::ccSelect && end != kit::ccDone) return;
    if (Searching()) {
        // Find gives a position from 0, or a negative value for a prompt that is not a match. With
        // matches 3, 8 and 12, entering 8 finds position 1 and selects item 2; entering 9 shows
        // the message and moves nothing.
        const int64_t at = s_.search.matches.Find(number);
        if (at < 0) {
            Error("Prompt #: " + std::to_string(number) + " is not in search list.");
            return;
        }
        list_.SetChoice(uint32_t(at + 1));
    } else {
        list_.SetChoice(number);
    }
    list_.DrawContents();
    Moved();
}

void Editor::Restore() {
    if (!s_.originals) return;
    const uint16_t n = Current();
    // An edit of the line was stored before this question, so answering no keeps the edited prompt
    // and not the earlier one.
    if (toolui::AskYesNo("", "Restore Prompt #: " + Number4(n), colors_, true) != 1) return;
    std::string text;
    if (!s_.originals->Read(OriginalRecord(n), text)) {
        Error("Cache error: " + std::to_string(s_.originals->ErrorCode()));
        return;
    }
    // Written directly to the store, so a restore sets the modified mark even when the original
    // equals the present text.
    s_.store.SetText(kind_, n, text);
    s_.modified = true;
    list_.DrawContents();
    Moved();
}

// --- Search ------------------------------------------------------------------------------------

void Editor::EndSearch() {
    // The search has to be cleared first, since the lines drawn below are looked up through
    // Searching. The list then returns to its full length with prompt 1 chosen.
    s_.search.Clear();
    list_.SetItemCount(Count());
    list_.SetChoice(1);
    list_.DrawContents();
    Moved();
}

// Works as a switch: with a search on for this kind it ends it, otherwise it asks for a text. The
// list is touched only once there are matches, so a cancelled or fruitless search leaves it alone.
void Editor::Search(bool fromKey) {
    if (Searching()) {
        EndSearch();
        return;
    }
    const int cols = screen().Cols(), rows = screen().Rows();
    kit::EntryScreen s;
    const int x1 = cols / 2 - 21, y = rows / 2;
    if (s.Init(x1, y, x1 + 42, y, colors_) != kit::kErrNone) return;
    s.SetTitle(" Search Prompts ");
    s.SetHelpTopic(kHelpSearch);
    std::string text;
    s.AddField(std::make_unique<kit::StringField>(" Enter text to search for: ", 1, 1, 1, 28, 16, &text, "", 20, true));
    const uint16_t end = s.Process();
    s.Done();
    // The search text and each prompt are both put in upper case, so "goto" finds "GoTo". The
    // prompts are compared as stored, not in their text form.
    text = Upper(text);
    if ((end != kit::ccSelect && end != kit::ccDone) || text.empty()) return;

    MatchList& matches = s_.search.matches;
    if (!matches.Reserve(Count())) {
        Error("Insufficient memory to search prompts.");
        return;
    }
    for (uint16_t n = 1; n <= Count(); ++n)
        if (Upper(Text(n)).find(text) != std::string::npos) matches.Add(n);
    if (matches.Size() == 0) {
        matches.Clear();
        toolui::ShowOkBox(" Search ", "Could not find a match on \"" + text + "\"", colors_);
        return;
    }
    s_.search.text = text;
    s_.search.kind = kind_;
    const uint32_t at = list_.Choice();
    // The count is set before the choice, so that the choice is made within the shortened list.
    list_.SetItemCount(matches.Size());
    // The key goes to the first match. A click keeps the position in the list, not the prompt:
    // from item 40 with 12 matches it goes to item 12.
    list_.SetChoice(fromKey ? 1 : std::min(at, matches.Size()));
    list_.DrawContents();
    Moved();
}

// --- Insertions --------------------------------------------------------------------------------

// Inserts `code` into the current prompt at the edit cursor; the cursor moves behind it.
void Editor::Insert(const std::string& code) {
    const uint16_t n = Current();
    std::string text = Text(n);
    const std::string line = EncodeAscLine(text);
    // The cursor counts columns of the text form, where a control character takes two. In "^Aab"
    // column 4 is position 3, which is position 2 in the prompt, between a and b. The limit
    // appends the code when the cursor stands beyond the stored text, as after trailing blanks
    // that were dropped.
    text.insert(std::min(PromptPosition(line, size_t(cursor_ - 1)), text.size()), code);
    Store(n, text);
    cursor_ = std::min(cursor_ + int(code.size()), kLineMax);
    DrawStatus();
}

void Editor::InsertColor(bool fromKey) {
    const uint16_t n = Current();
    // The picker opens only when at least four characters are still free in the prompt.
    if (Text(n).size() >= kPromptMax - 3) return;
    const int cols = screen().Cols(), rows = screen().Rows();
    // The picker starts with the colour in effect at the cursor, or the preview's default.
    uint8_t attr = ColorAt(EncodeAscLine(Text(n)), size_t(cursor_ - 1), preview().defaultColor);
    toolui::TColorPicker p(toolui::ColorPickerKind::Prompt);
    if (p.Init(cols / 2 - 25, rows / 2 - 9, attr, colors_, fromKey ? " Palette " : "Palette") != kit::kErrNone) return;
    p.SetHelpTopic(kHelpColor);
    const bool chosen = p.Process() == kit::ccSelect;
    attr = p.Attribute();
    p.Done();
    if (chosen) Insert(door::ColorCodeText(attr));
}

void Editor::InsertCode() {
    const int cols = screen().Cols(), rows = screen().Rows();
    toolui::TCodePicker p;
    if (p.Init(cols / 2 - 27, rows / 2 - 9, 20, " @ Codes ", colors_, false) != kit::kErrNone) return;
    p.SetHelpTopic(kHelpCodes);
    std::string code;
    // The code is fetched before the picker is closed; it stays empty when nothing was selected,
    // and the prompt is then left alone.
    if (p.Process() == kit::ccSelect) code = p.GetCode(p.Choice());
    p.Done();
    // A code that fills the prompt exactly is accepted: with a limit of 160, 155 characters take a
    // code of 5 but not one of 6, which is dropped without a message.
    if (code.empty() || Text(Current()).size() + code.size() > kPromptMax) return;
    Insert(code);
}

void Editor::DisplayFile(bool fromKey) {
    std::string mask = s_.displayFileMask.empty() ? "*.*" : s_.displayFileMask;
    // The last chosen file is proposed again, also for another prompt, since name and mask are
    // kept in the session.
    std::string name = s_.displayFileName.empty() ? mask : s_.displayFileName;
    if (!ChooseFile(" Prompt Display File ", name, mask, kHelpDisplayFile)) return;
    s_.displayFileName = name;
    s_.displayFileMask = kit::DirectoryPart(name) + "*.*";
    // Replaces the whole prompt. The key stores the full path, a click only the name:
    // C:\TXT\HELLO.ANS becomes "<<HELLO.ANS".
    Store(Current(), "<<" + (fromKey ? name : kit::NamePart(name)));
    cursor_ = 1;
    DrawStatus();
}

}  // namespace

void EditPrompts(PromptKind kind) {
    // The editor needs a current prompt at all times, and Run reads prompt 1 right away, so an
    // empty store returns without opening it.
    if (session().store.Count() == 0) return;
    Editor e(kind);
    e.Run();
}

}  // namespace tv::prompt
