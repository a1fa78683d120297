/*
 * Plays the questionnaire in the store inside a window, without keeping the answers. RunTestRun
 * narrows the kit's clip window, crt(), to the dialogue area and goes from question to question by
 * the number AskQuestion returns. AskQuestion writes the prompt there, has ReadAnswer edit the
 * answer at the cursor, and returns the following question, a branch target, or the same number
 * after an invalid answer. The aborted flag passes between the two and ends the run.
 */
#include "survedit/testrun.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "platform/country.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/lineedit.h"
#include "platform/kit/window.h"
#include "platform/screen.h"
#include "survedit/bbsfiles.h"
#include "survedit/fields.h"
#include "survedit/help.h"
#include "survedit/pickers.h"
#include "survedit/script.h"
#include "survedit/session.h"
#include "survedit/shell.h"
#include "survedit/text.h"
#include "toolui/ansiwrite.h"
#include "toolui/boxes.h"
#include "toolui/promptpreview.h"

namespace tv::survedit {

using namespace tv::kit;

namespace {

// Used both to fill the dialogue rows in DrawContents and as the clip window's TextAttr, so that
// text and background agree.
constexpr uint8_t kDialogueAttr = 0x0E;
// The leading line end takes the message off the line where the answer was typed. The second form
// differs only in its small "input" and is used for text questions.
constexpr const char* kInvalidInput = "\r\n@0C@Invalid Input";
constexpr const char* kInvalidText = "\r\n@0C@Invalid input";

// A line of display text with its line end.
void Line(std::string_view text) { toolui::ShowPromptSample(text); }

// An input prompt: the text as a line would show it, but the cursor stays behind it.
void InputPrompt(std::string_view text) {
    // The colour code is put in front as an @-code, so it goes through the same expansion as the
    // text. ExpandAtCode has to move i past the code it read, since that branch does not advance i
    // itself.
    std::string s = "@0E@" + std::string(text);
    std::string out = "\x1b[0m";
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '@') out += toolui::ExpandAtCode(s, i);
        else out += s[i++];
    }
    toolui::AnsiWrite(out);
}

// The start of the next line, unless the cursor stands at a line's start already.
void NewLine() {
    if (crt().WhereX() != 1) toolui::AnsiWrite("\r\n");
}

// Reads an answer at the cursor under `picture`; with `letters`, only those (upper-cased) can be
// typed and one of them must be given. False when Esc (or the abort command) ended it.
bool ReadAnswer(const std::string& picture, std::string& answer, std::string_view letters = {}) {
    CrtWindow& c = crt();
    // Cursor positions count from 1 inside the clip window, the editor's from 1 on the screen: X1
    // 3 and WhereX 3 give column 5. With X2 78 that leaves 74 columns, so a picture of 255
    // characters gets a field 74 wide; the width is at least 1.
    const int col = c.X1() + c.WhereX() - 1, row = c.Y1() + c.WhereY() - 1;
    const int width = std::max(1, std::min(int(picture.size()), c.X2() - col + 1));
    LineEditor ed;
    ed.Init(picture, width, !letters.empty());
    ed.Load("", true);
    CommandProcessor cp(EditorCommands());
    cp.SetHelpTopic(kHelpTestRun);
    NormalCursor();
    bool ok = true;
    for (;;) {
        ed.Draw(row, col, ColorMono(0x1F, 0x70));
        const uint16_t cmd = cp.GetCommand();
        if (cmd == ccQuit || cmd == ccAbort || cmd == kCmdCancel) {
            ok = false;
            break;
        }
        if (cmd == ccSelect || cmd == ccDone) {
            // Without letters any answer is taken, an empty one too. With letters the text must be
            // one character of the set, compared as it stands, so the picture has to deliver upper
            // case.
            if (letters.empty() || (ed.Text().size() == 1 && letters.find(ed.Text()[0]) != std::string_view::npos))
                break;
            continue;
        }
        // A key outside the set is dropped before the editor sees it, so the field does not
        // change; a small z passes where Z is listed.
        if (cmd == ccChar && !letters.empty() &&
            letters.find(char(tv::dos::AsciiUpper(cp.LastChar()))) == std::string_view::npos)
            continue;
        ed.Handle(cmd, cp);
    }
    HiddenCursor();
    answer = ed.Text();
    // the answer stays in the dialogue's colours, the cursor behind it
    std::string shown = ed.Buffer().substr(0, size_t(width));
    FastWrite(shown, row, col, c.TextAttr);
    // The cursor goes just behind the last character that is not a blank: "12" followed by blanks
    // moves it 2 columns, a blank field 0. NewLine later relies on this position.
    c.GotoXY(c.WhereX() + int(TrimScript(shown).empty() ? 0 : shown.find_last_not_of(' ') + 1), c.WhereY());
    return ok;
}

// An answer whose "-" are blanks and whose brackets are gone, trimmed: what counts against MIN.
size_t DigitsLength(std::string a) {
    // Blanks between the digits count: "[123-45-6789]" becomes "123 45 6789", length 11, while
    // "12345-" followed by four blanks gives 5. A field with only its separators gives 0.
    std::string s;
    for (char ch : a)
        if (ch != '[' && ch != ']') s += ch == '-' ? ' ' : ch;
    return TrimScript(s).size();
}

// Blanks are dropped wherever they stand, so "1 2" reads as 12. An empty answer is 0 with ok true,
// which leaves it to the caller's range check to take or refuse it.
int32_t AnswerNumber(const std::string& a, bool& ok) {
    std::string t;
    for (char ch : a)
        if (ch != ' ') t += ch;
    int32_t v = 0;
    ok = t.empty() || ParseScriptNumber(t, v);
    return v;
}

// The letters form a set in upper case, since ReadAnswer compares the upper-cased key with them;
// their order does not matter.
struct Letters {
    std::vector<const char*> lines;
    const char* prompt;
    const char* letters;
};

// The dialogues that list their letters and read one of them.
const Letters* LetterDialogue(uint8_t type) {
    // The tables are static because the caller gets a pointer to one of them, which must outlive
    // this call.
    static const Letters sex{{"[M]ale", "[F]emale", "[N]ot disclosed"}, "Enter sex type? ", "MFN"};
    static const Letters display{{"[N]o color     : displays with no color.", "[C]olor ANSI   : displays with ANSI color.",
                                  "[R]ip graphics : displays with RIP color.",
                                  "[A]uto detect  : uses display type detected at login."},
                                 "New screen display method? ", "NCRA"};
    static const Letters editor{{"[L]ine editor        : use a standard line-by-line editor",
                                 "[F]ull screen editor : use an ANSI driven editor",
                                 "[S]elect each time   : decide on editor before each use"},
                                "Default editor mode [L F S]? ", "LFS"};
    static const Letters files{{"[S] Single line", "[D] Double line", "[F] Full information"},
                               "File display mode [S D F]? ", "SDF"};
    static const Letters help{{"[N]ovice  : Complete menus, full command line", "[R]egular : No menus, command line only",
                               "[E]xpert  : No menus or command line"},
                              "Help level desired [N R E]? ", "NRE"};
    static const Letters messages{{"[S] Scroll", "[C] Clear Screen", "[H] Keep header"}, "Message display mode [S C H]? ",
                                  "SCH"};
    static const Letters protocol{{"[S] Select the protocol at time of transfer", "",
                                   "[Z] Zmodem     [Y] Ymodem     [O] Xmodem1K     [C] Xmodem/CRC     [X] Xmodem",
                                   "[K] Kermit     [A] Ascii"},
                                  "Select [S Z Y O X C K A]? ", "SZYOXCKA"};
    switch (type) {
    case kTypeSex: return &sex;
    case kTypeDisplay: return &display;
    case kTypeEditor: return &editor;
    case kTypeFileDisplay: return &files;
    case kTypeHelp: return &help;
    case kTypeMsgDisplay: return &messages;
    case kTypeProtocol: return &protocol;
    default: return nullptr;
    }
}

const char* CardPicture(uint8_t type) {
    switch (type) {
    case kTypeAmex: return "[9999-999999-99999]";
    case kTypeVisa13: return "[9999-999-999-999]";
    default: return "[9999-9999-9999-9999]";
    }
}

// The test window: the dialogue area over a double line, the information area under it.
class TestWindow : public Window {
public:
    // Counted from 1 inside the window and leaving four rows below for ShowInfo: a height of 17
    // puts the line on row 13 and the information on rows 14 to 17.
    int DividerRow() const { return Height() - 4; }
    void DrawContents() override {
        ClearInterior();
        const uint8_t frame = Attr(&ColorSet::Frame);
        const int row = Y1() + DividerRow() - 1;
        // The end pieces go one column outside the interior, onto the frame itself, so that the
        // line joins it on both sides.
        FastWrite("\xCC", row, X1() - 1, frame);
        FastFill(Width(), 0xCD, row, X1(), frame);
        FastWrite("\xB9", row, X2() + 1, frame);
        for (int r = 1; r < DividerRow(); ++r) FillAt(r, 1, Width(), ' ', kDialogueAttr);
    }
    void ShowInfo(int n, const QuestionRec& q, const ValueNames& names) {
        const uint8_t label = Attr(&ColorSet::Text), value = Attr(&ColorSet::Highlight);
        const int r = DividerRow();
        // All four rows are blanked first, because the last one differs by type and would keep
        // parts of the previous question.
        for (int i = 1; i <= 4; ++i) FillAt(r + i, 1, Width(), ' ', label);
        auto put = [&](int row, int col, std::string_view l, const std::string& v) {
            WriteAt(row, col, l, label);
            WriteAt(row, col + int(l.size()) + 1, v, value);
        };
        put(r + 1, 2, "Prompt:", Fit(q.Prompt.view(), 64));
        put(r + 2, 2, "Type:", Fit(QuestionTypeName(q.Type), 13));
        put(r + 2, 24, "Change user:", Fit(UserFieldName(q.ChangeUser), 15));
        // A question with branches has no single follower to show, so "MUL" takes the place of the
        // NEXT number.
        put(r + 2, 56, "Branch:", HasBranches(q.Type) ? std::string("MUL") : RightAligned(uint16_t(q.Next), 3));
        put(r + 3, 2, "User field:", Fit(UserFieldName(q.User), 15));
        put(r + 3, 32, "Change value:", Fit(ShownChangeValue(q, names), 30));
        std::string limits;
        switch (q.Type) {
        case kTypeNumeric:
            put(r + 4, 2, " Min value:", std::to_string(int32_t(q.Min)));
            put(r + 4, 32, " Max value:", std::to_string(int32_t(q.Max)));
            (void)n;
            return;
        case kTypeText:
            put(r + 4, 2, "Min length:", std::to_string(int32_t(q.Min)));
            put(r + 4, 32, "Max length:", std::to_string(int32_t(q.Max)));
            return;
        case kTypeAlias: case kTypeSS: case kTypeState: case kTypePhone: case kTypeZip:
            // Only the minimum is shown for these types; the greatest length comes from the
            // picture AskQuestion uses.
            put(r + 4, 2, "Min length:", std::to_string(int32_t(q.Min)));
            return;
        default: WriteAt(r + 4, 2, "Minimum and maximum values are predefined by question type", label);
        }
    }
};

}  // namespace

// The result starts as q.Next and is replaced by a goto, or by n when the answer is invalid, which
// makes RunTestRun ask again. After Esc the number no longer matters, because the caller stops on
// aborted.
int AskQuestion(int n, QuestionRec q, bool& aborted) {
    Line(q.Prompt.view());
    // A question of this type only shows its prompt and waits for nothing.
    if (q.Type == kTypeNone) return q.Next;
    std::string a;
    int next = q.Next;
    bool ok = true;
    // The flag is set here but not cleared, so it must be false on entry; otherwise a finished
    // answer would look like one ended with Esc.
    auto ask = [&](const char* prompt, const std::string& picture, std::string_view letters = {}) {
        InputPrompt(prompt);
        if (!ReadAnswer(picture, a, letters)) aborted = true;
        return !aborted;
    };
    auto invalid = [&](const char* message) {
        Line(message);
        next = n;
    };
    switch (q.Type) {
    case kTypeChoice: {
        // Branches without text are left out and the rest numbered from 1 without gaps. With texts
        // in branches 0, 2 and 5 the caller sees 1 to 3, and answer 2 leads through listed[1] to
        // the goto of branch 2.
        std::vector<int> listed;
        for (int i = 0; i < kBranches; ++i)
            if (!q.Branch[i].Text.empty()) listed.push_back(i);
        const size_t width = listed.size() < 10 ? 1 : 2;
        for (size_t k = 0; k < listed.size(); ++k)
            Line("[" + RightAligned(long(k + 1), width) + "] - " + q.Branch[listed[k]].Text.str());
        if (!ask("Enter choice: ", "99")) return next;
        int32_t c = AnswerNumber(a, ok);
        // An empty answer reads as 0 and is refused here, as is a number beyond the list.
        if (!ok || c < 1 || size_t(c) > listed.size()) invalid(kInvalidInput);
        else next = q.Branch[listed[size_t(c - 1)]].Goto;
        break;
    }
    case kTypeDate: ask("? ", DateMask(session().datePicture)); break;
    case kTypeTime: ask("? ", DateMask(session().timePicture)); break;
    case kTypeNumeric: {
        const int32_t max = q.Max == 0 ? 65 : int32_t(q.Max);
        if (!ask("? ", std::string(10, '#'))) break;
        int32_t v = AnswerNumber(a, ok);
        if (!ok || v < q.Min || v > max) invalid(kInvalidInput);
        break;
    }
    case kTypeText: {
        // A maximum of 0 means 65, and others are held to 1 to 255, so 300 gives 255. The picture
        // is made that long and enforces the maximum, which leaves only the minimum to test.
        const int32_t max = q.Max == 0 ? 65 : std::clamp<int32_t>(q.Max, 1, 255);
        if (ask("? ", std::string(size_t(max), 'X')) && int32_t(a.size()) < q.Min) invalid(kInvalidText);
        break;
    }
    case kTypeAlias:
        if (ask("? ", std::string(25, 'X')) && int32_t(a.size()) < q.Min) invalid(kInvalidInput);
        break;
    case kTypeState:
        if (ask("? ", std::string(15, 'A')) && int32_t(a.size()) < q.Min) invalid(kInvalidInput);
        break;
    case kTypeSS: case kTypePhone: case kTypeZip: {
        const char* picture = q.Type == kTypeSS ? "[999-99-9999]" : q.Type == kTypePhone ? "999-999-9999" : "99999-9999";
        // The separators inside the answer count towards Min: a full phone number measures 12, not
        // 10.
        if (ask("? ", picture) && int32_t(DigitsLength(a)) < q.Min) invalid(kInvalidInput);
        break;
    }
    case kTypeYesNo: ask("? ", "Y"); break;
    case kTypeYesNoBranch:
        Line("");
        Line("[Y] - " + q.Branch[0].Text.str());
        Line("[N] - " + q.Branch[1].Text.str());
        Line("");
        if (!ask("Choice: ", "!")) break;
        // Only "Y" takes the first branch; another answer, an empty one included, takes the
        // second.
        next = a == "Y" ? q.Branch[0].Goto : q.Branch[1].Goto;
        break;
    case kTypeAmex: case kTypeMasterCard: case kTypeVisa16: case kTypeVisa13: case kTypeDiscover:
        // Esc at the card number skips the expiration date. Neither answer is checked beyond its
        // picture.
        if (!ask("? ", CardPicture(q.Type))) break;
        NewLine();
        Line("");
        Line("Expiration date?");
        ask("? ", DateMask("[mm/yy]"));
        break;
    case kTypeLanguage: {
        // The choice is only checked against the list; it changes neither the session's language
        // nor the next question.
        LanguageList langs = ReadLanguageList();
        Line("");
        for (size_t i = 0; i < langs.records.size(); ++i)
            Line("[" + std::to_string(i + 1) + "] " + langs.records[i].Name.str());
        Line("");
        if (!ask("? ", "99999")) break;
        int32_t c = AnswerNumber(a, ok);
        if (!ok || c < 1 || size_t(c) > langs.records.size()) invalid(kInvalidInput);
        break;
    }
    case kTypePacker: {
        // S is there from the start for the Select line, which is offered even when no packer has
        // a letter.
        std::string letters = "S";
        Line("");
        // an entry without a letter (blank, or a table left as zeros) is no packer to offer
        for (const PackerRec& p : board().Config.Packers)
            if (p.Key != ' ' && p.Key != 0) {
                Line("[" + std::string(1, char(p.Key)) + "] " + p.Description.str());
                // The letter is shown as configured but matched in upper case, as ReadAnswer
                // expects.
                letters += char(tv::dos::AsciiUpper(uint8_t(p.Key)));
            }
        Line("[S] Select");
        Line("");
        ask("Default packer type? ", "!", letters);
        break;
    }
    default:
        // A type with neither a case above nor a letter list asks nothing and goes on to its NEXT.
        if (const Letters* l = LetterDialogue(q.Type)) {
            Line("");
            for (const char* text : l->lines) Line(text);
            Line("");
            ask(l->prompt, "!", l->letters);
        }
        break;
    }
    NewLine();
    Line("");
    return next;
}

void RunTestRun() {
    Session& s = session();
    const int rows = screen().Rows();
    // The bottom row lies outside the test window and is saved before ShowKeys writes over it;
    // each way out puts it back.
    SavedScreen keyRow = SaveScreen(1, rows, screen().Cols(), rows);
    ShowKeys("[F1] Help [ESC] Exit");
    // Keys typed before the run must not answer its first question.
    FlushInput();
    TestWindow w;
    if (w.Init(2, 4, 79, rows - 2, SurvColors(), wStandard | wDoubleFrame | wHideCursor) != kErrNone) {
        RestoreScreen(keyRow);
        ShowStatus(kNoMemory);
        return;
    }
    w.SetTitle(" Test Questionnaire ");
    w.SetHelpTopic(kHelpTestRun);
    w.Draw();
    CrtWindow& c = crt();
    // The clip window and its colour are shared with other screen code, so both are kept here and
    // put back after the closing message.
    const int x1 = c.X1(), y1 = c.Y1(), x2 = c.X2(), y2 = c.Y2();
    const uint8_t attr = c.TextAttr;
    // The clip area ends on the row above the double line, so the dialogue cannot run into the
    // information area. With Y1 5 and DividerRow 13 the line is on row 17 and the area ends on 16.
    c.Set(w.X1(), w.Y1(), w.X2(), w.Y1() + w.DividerRow() - 2);
    c.TextAttr = kDialogueAttr;
    c.GotoXY(1, 1);
    toolui::InitAnsi();
    ShownNames shown;

    bool aborted = false;
    int n = 1;
    for (;;) {
        // A number outside the store is a normal end, such as the NEXT 101 of a blank question
        // 100. Testing aborted here also keeps the number returned after Esc from being used.
        if (n < 1 || n > kQuestions || aborted) break;
        QuestionRec q{};
        s.Store().GetQuestion(n, q);
        if (q.Type == kTypeEnd) break;
        w.ShowInfo(n, q, shown.names);
        n = AskQuestion(n, q, aborted);
        if (!q.JumpToQues.empty()) {
            // The other questionnaire is not opened: the run stops after this question and reports
            // itself as aborted.
            aborted = true;
        } else if (EventWaiting()) {
            // Questions that only show a prompt read no key, so a circle of them could not be left
            // without this look between questions. One waiting key is taken; Esc ends the run and
            // another key is dropped.
            CommandProcessor cp(DialogCommands());
            const uint16_t key = cp.GetRawKey();
            if (key == kKeyEsc) aborted = true;
        }
    }
    // Leftover keys would otherwise close the message box before it is read.
    FlushInput();
    toolui::TOkBox box;
    if (box.InitMessage("", aborted ? kTestAborted : kTestEnded, SurvColors()) == kErrNone) box.Process();
    box.Done();
    c.Set(x1, y1, x2, y2);
    c.TextAttr = attr;
    w.Done();
    RestoreScreen(keyRow);
    FlushInput();
}

}  // namespace tv::survedit
