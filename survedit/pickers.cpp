/*
 * Puts up the editor's pick lists and turns the row chosen into a value. Each picker fills a
 * PickSpec with rows, place, starting row and help topic, and RunPick opens the list, runs it and
 * gives back a row number. Rows count from 1 while the vectors and files behind them count from 0,
 * hence the r - 1 after every choice. Results of 0 and -1 are treated alike by the pickers, which
 * then keep the old value. The conferences, security profiles and questions come from session(),
 * the packers from board(), and the languages are read again for each list.
 */
#include "survedit/pickers.h"

#include <algorithm>

#include "common/config.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/picklist.h"
#include "platform/screen.h"
#include "survedit/bbsfiles.h"
#include "survedit/help.h"
#include "survedit/session.h"
#include "survedit/shell.h"
#include "survedit/text.h"
#include "toolui/promptpreview.h"

namespace tv::survedit {

using namespace tv::kit;

namespace {

constexpr const char* kOkKeys = "[F1] Help [ESC] Exit [Enter] Ok";

// The frame of a list with a heading: the heading and a line of character 196 over the rows.
class HeadedFrame : public Window {
public:
    std::string heading;
    void DrawContents() override {
        WriteAt(1, 1, Fit(heading, size_t(Width())), Attr(&ColorSet::Title));
        FillAt(2, 1, Width(), 0xC4, Attr(&ColorSet::Frame));
    }
};

// Rows of `pick` whose value is -1 are headings.
PickSpec FromRows(const std::vector<PickRow>& pick, int width, int current) {
    PickSpec s;
    // The two vectors grow together, so selectable[i] belongs to rows[i]. When no row has the
    // current value, start keeps its default of 1.
    for (size_t i = 0; i < pick.size(); ++i) {
        const bool heading = pick[i].value < 0;
        s.rows.push_back(heading ? HeadingRow(pick[i].text, width) : pick[i].text);
        s.selectable.push_back(!heading);
        // PickRowValue passes a uint8_t as the current value, so it is never negative and the -1
        // of a heading cannot match it.
        if (pick[i].value == current) s.start = uint32_t(i + 1);
    }
    return s;
}

int Rows() { return screen().Rows(); }

// A list of rows with headings between columns x1 and x2, from row `top` down when it does not
// fit centred; true with the chosen row's value.
bool PickRowValue(const std::vector<PickRow>& rows, const char* title, int x1, int x2, int top, int help,
                  uint8_t& value) {
    // Both columns belong to the list: 5 to 25 make a width of 21, which the heading rows have to
    // fill.
    PickSpec s = FromRows(rows, x2 - x1 + 1, value);
    s.title = title;
    s.x1 = x1;
    s.x2 = x2;
    PlaceRows(int(s.rows.size()), top, Rows() - 3, s.y1, s.y2);
    s.help = help;
    int r = RunPick(s);
    if (r <= 0) return false;
    value = uint8_t(rows[size_t(r - 1)].value);
    return true;
}

// A one-column list centred on column 40, as wide as its widest row and its title.
void CentreOnColumn40(PickSpec& s) {
    size_t width = s.title.size();
    for (const std::string& r : s.rows) width = std::max(width, r.size());
    // One column more than the widest text, at most 76. A widest row of 20 gives a width of 21 and
    // columns 30 to 50; the limit of 76 gives 2 to 77.
    width = std::min<size_t>(width + 1, 76);
    s.x1 = 40 - int(width) / 2;
    s.x2 = s.x1 + int(width) - 1;
    const int count = int(s.rows.size());
    // A long list starts at row 4 and stops three rows above the bottom. With 20 rows on a 25-line
    // screen y2 is min(23, 22) = 22, so 19 rows show and the last is reached by scrolling.
    if (count > 17) {
        s.y1 = 4;
        s.y2 = std::min(4 + count - 1, Rows() - 3);
    } else {
        PlaceRows(count, 3, Rows() - 3, s.y1, s.y2);
    }
}

}  // namespace

std::string HeadingRow(std::string_view text, int width) {
    std::string row(size_t(std::max(width, 0)), '\xC4');
    // A text as wide as the list, or wider, is cut to the width and gets no line beside it. This
    // also keeps the subtraction below from going negative.
    if (int(text.size()) >= width) return std::string(text.substr(0, size_t(width)));
    // An odd column left over goes to the right: a text of 5 in a width of 10 has 2 line
    // characters before it and 3 after.
    row.replace(size_t((width - int(text.size())) / 2), text.size(), text);
    return row;
}

int RunPick(const PickSpec& spec) {
    Screen& scr = screen();
    // The bottom row is saved before the key line may overwrite it, and both ways out restore it.
    // With an empty keyLine the caller's keys stay on show.
    SavedScreen keyRow = SaveScreen(1, scr.Rows(), scr.Cols(), scr.Rows());
    if (!spec.keyLine.empty()) ShowKeys(spec.keyLine);
    const bool headed = !spec.heading.empty();
    HeadedFrame frame;
    PickList list;
    const int width = spec.x2 - spec.x1 + 1;
    // The heading and the line under it take the first two rows of the frame, so the list itself
    // begins at y1 + 2 and still ends at y2.
    const int top = headed ? spec.y1 + 2 : spec.y1;
    // The list asks for its rows by number from 1; a number outside the rows gives an empty text.
    // The lambda refers to the caller's spec, which lives until RunPick returns.
    auto text = [&spec](uint32_t i) { return i >= 1 && i <= spec.rows.size() ? spec.rows[i - 1] : std::string(); };
    // more rows than a pick list holds (a board of every conference number): it shows those it can
    const uint32_t shown = uint32_t(std::min<size_t>(spec.rows.size(), kMaxPickItems));
    int st = kErrNone;
    if (headed) {
        frame.heading = spec.heading;
        // With a heading the frame is opened first and carries border and title, and the list is
        // laid inside it without a border of its own. If the frame fails, st keeps that error and
        // the list is not tried.
        st = frame.Init(spec.x1, spec.y1, spec.x2, spec.y2, SurvColors(), wStandard | wHideCursor);
        if (st == kErrNone)
            st = list.Init(spec.x1, top, spec.x2, spec.y2, SurvColors(), wClear | wHideCursor, width, shown, text);
    } else {
        st = list.Init(spec.x1, spec.y1, spec.x2, spec.y2, SurvColors(), wStandard | wHideCursor | wScrollBar, width,
                       shown, text);
    }
    // An empty list must end here as well: shown would be 0, and std::clamp further down is
    // undefined when its upper bound is below its lower one.
    if (st != kErrNone || spec.rows.empty()) {
        RestoreScreen(keyRow);
        ShowStatus(kNoMemory);
        return -1;
    }
    if (headed) {
        frame.SetTitle(spec.title);
        frame.Draw();
    } else {
        list.SetTitle(spec.title);
    }
    // The bound on shown keeps the loop to the rows the list was opened with. An empty selectable
    // vector skips the loop and leaves every row open to choice.
    for (size_t i = 0; i < spec.selectable.size() && i < shown; ++i)
        if (!spec.selectable[i]) list.SetSelectable(uint32_t(i + 1), false);
    list.SetHelpTopic(spec.help);
    // A start of 0 becomes 1 and one past the end becomes the last row, so a row remembered from a
    // longer list still opens: 50 in a list of 20 starts on 20.
    list.SetChoice(std::clamp<uint32_t>(spec.start, 1, shown));
    FlushInput();
    int chosen = 0;
    // Runs until a row is chosen, the list is left or it reports an error; other commands go round
    // again. Leaving keeps chosen at 0, which callers can tell from the -1 of an error.
    for (;;) {
        uint16_t cmd = list.Process();
        if (cmd == ccSelect) {
            chosen = int(list.Choice());
            break;
        }
        if (cmd == ccQuit || cmd == ccAbort || cmd == kCmdCancel) break;
        if (cmd == ccError) {
            chosen = -1;
            break;
        }
    }
    // Closed in the reverse order of opening, the list before the frame it lies on.
    list.Done();
    if (headed) frame.Done();
    RestoreScreen(keyRow);
    FlushInput();
    return chosen;
}

bool PickConference() {
    ConferenceFile& c = session().files.conferences;
    PickSpec s;
    s.title = " Select Questionnaire Conference ";
    for (uint16_t i = 0; i < c.Count(); ++i) s.rows.push_back(ConferenceRow(c.ConfIndexNumber(i), c.ConfIndexName(i)));
    s.x1 = 3;
    s.x2 = 37;
    PlaceRows(int(s.rows.size()), 4, Rows() - 5, s.y1, s.y2);
    // The row is kept in the session, so the next call opens on the last choice; Esc leaves it as
    // it was.
    s.start = session().conferenceRow;
    s.help = kHelpConference;
    int r = RunPick(s);
    if (r <= 0) return false;
    session().conferenceRow = uint32_t(r);
    // The rows were added in index order, so row r is index entry r - 1. The record must be read
    // before the preview names are taken, since they come from the conference buffer it fills.
    c.ReadConfDesc(uint16_t(r - 1));
    toolui::previewConference() = {c.Conf().Name.str(), c.Conf().ConfOp.str()};
    return true;
}

int PickLanguage() {
    LanguageList langs = ReadLanguageList();
    if (!langs.ok) {
        ShowStatus(langs.message);
        return -1;
    }
    PickSpec s;
    s.title = " Languages ";
    for (const LangDescRec& l : langs.records) s.rows.push_back(LanguageRow(l));
    s.x1 = 5;
    s.x2 = 75;
    PlaceRows(int(s.rows.size()), 4, Rows() - 3, s.y1, s.y2);
    s.keyLine = "[F1] Help [ESC] Exit [ENTER] Select and Edit";
    s.help = kHelpLanguages;
    int r = RunPick(s);
    // Row 1 gives 0 and row 2 gives 1; Esc and a list that failed both become -1, because 0 is a
    // valid choice here.
    return r <= 0 ? -1 : r - 1;
}

std::string PickSecurity(const std::string& current) {
    SecLevelFile& f = session().files.secLevels;
    PickSpec s;
    s.title = " SECURITY ";
    for (uint32_t i = 0; i < f.Count(); ++i) {
        std::string name = f.SecLevelName(i);
        if (name == current) s.start = i + 1;
        s.rows.push_back(SecLevelRow(name));
    }
    s.x1 = 18;
    s.x2 = 28;
    PlaceRows(int(s.rows.size()), 3, Rows() - 4, s.y1, s.y2);
    s.help = kHelpSecurity;
    int r = RunPick(s);
    // The result is a name in every case, so a caller sees Esc only by comparing it with the name
    // passed in.
    if (r <= 0) return current.substr(0, 10);
    // The name is fetched again by number, as the row holds the text SecLevelRow made of it.
    return f.SecLevelName(uint32_t(r - 1));
}

bool PickPacker(const std::string& current, std::string& value) {
    const auto& packers = board().Config.Packers;
    PickSpec s;
    s.rows = PackerRows(packers);
    // Tested before RunPick, which would report an empty list with its message about memory.
    if (s.rows.empty()) {
        ShowStatus(kNoPackersMessage);
        return false;
    }
    // Compares the stored change texts, not the rows shown. A current value that no packer has
    // leaves the highlight on row 1.
    for (size_t i = 0; i < s.rows.size(); ++i)
        if (PackerRowValue(packers, i) == current) s.start = uint32_t(i + 1);
    s.title = " Packer ";
    s.x1 = 22;
    s.x2 = 56;
    // A fixed height of 11 rows about the middle of the screen: 7 to 17 on 25 lines.
    s.y1 = Rows() / 2 - 5;
    s.y2 = Rows() / 2 + 5;
    s.keyLine = kOkKeys;
    s.help = kHelpPacker;
    int r = RunPick(s);
    if (r <= 0) return false;
    value = PackerRowValue(packers, size_t(r - 1));
    return true;
}

bool PickQuestionType(uint8_t& type) {
    return PickRowValue(QuestionTypeRows(), " Question Type ", 5, 25, 4, kHelpQuestionType, type);
}

bool PickUserField(uint8_t type, uint8_t& field) {
    // Row and choice share their position, so the row number leads straight back to the field. The
    // order of the choices must not change between building the rows and reading the answer.
    const std::vector<uint8_t> choices = UserFieldChoices(type);
    PickSpec s;
    for (size_t i = 0; i < choices.size(); ++i) {
        s.rows.push_back(" " + std::string(UserFieldName(choices[i])));
        if (choices[i] == field) s.start = uint32_t(i + 1);
    }
    s.title = " User Field ";
    s.x1 = 32;
    s.x2 = 64;
    PlaceRows(int(s.rows.size()), 3, Rows() - 3, s.y1, s.y2);
    s.help = kHelpUserField;
    int r = RunPick(s);
    if (r <= 0) return false;
    field = choices[size_t(r - 1)];
    return true;
}

bool PickChangeField(uint8_t& field) {
    return PickRowValue(ChangeFieldRows(), " Change Field ", 24, 56, 3, kHelpChangeField, field);
}

// The field decides which members are set: a security profile or a packer sets only ChangeValue, a
// language sets both ChangeValue and ChangeNumber, and the fixed lists set only ChangeNumber. A
// false result leaves the question untouched.
bool PickChangeValue(QuestionRec& q) {
    switch (q.ChangeUser) {
    case kFieldNone: return false;
    case kFieldSecurity: {
        std::string name = PickSecurity(q.ChangeValue.str());
        // Esc comes back as the current name, so an equal name means no change; choosing the same
        // profile again also returns false.
        if (name == q.ChangeValue.str()) return false;
        q.ChangeValue = name;
        return true;
    }
    case kFieldPacker: {
        std::string value;
        if (!PickPacker(q.ChangeValue.str(), value)) return false;
        q.ChangeValue = value;
        return true;
    }
    case kFieldLanguage: {
        LanguageList langs = ReadLanguageList();
        if (!langs.ok) {
            ShowStatus(langs.message);
            return false;
        }
        PickSpec s;
        s.title = " Languages ";
        for (const LangDescRec& l : langs.records) s.rows.push_back(Fit(l.Name.view(), 9) + l.Description.str());
        // ChangeNumber counts from 0 and rows from 1, so 3 starts on row 4. A negative number is
        // raised to 0 and starts on row 1.
        s.start = uint32_t(std::max<int32_t>(q.ChangeNumber, 0) + 1);
        s.keyLine = kOkKeys;
        s.help = kHelpValueList;
        CentreOnColumn40(s);
        int r = RunPick(s);
        if (r <= 0) return false;
        q.ChangeNumber = r - 1;
        q.ChangeValue = langs.records[size_t(r - 1)].Name.str();
        return true;
    }
    default: break;
    }
    const std::vector<std::string_view> rows = ValueListRows(q.ChangeUser);
    // A field without a fixed list ends here, before RunPick could take the empty list for a
    // failure.
    if (rows.empty()) return false;
    PickSpec s;
    s.title = " " + std::string(UserFieldName(q.ChangeUser)) + " ";
    for (std::string_view r : rows) s.rows.push_back(" " + std::string(r));
    s.start = uint32_t(std::max<int32_t>(q.ChangeNumber, 0) + 1);
    s.keyLine = kOkKeys;
    s.help = kHelpValueList;
    CentreOnColumn40(s);
    int r = RunPick(s);
    if (r <= 0) return false;
    q.ChangeNumber = r - 1;
    return true;
}

bool PickQuestion(int exclude, uint16_t& target) {
    QuestionStore& store = session().Store();
    // Leaving out a question shifts the rows after it, so this table leads from row to question:
    // with 5 left out, row 5 is question 6.
    std::vector<int> numbers;
    PickSpec s;
    for (int n = 1; n <= kQuestions; ++n) {
        if (n == exclude) continue;
        numbers.push_back(n);
        s.rows.push_back(QuestionPickRow(n, store.Question(n)));
        // The size just after the push is the row number of this question. A target of 0, or one
        // equal to exclude, matches nothing and the list starts on row 1.
        if (n == target) s.start = uint32_t(numbers.size());
    }
    s.title = " Pick Branch ";
    s.heading = " #                Prompt               ";
    s.x1 = 30;
    s.x2 = 70;
    s.y1 = 4;
    s.y2 = Rows() - 3;
    s.help = kHelpPickBranch;
    int r = RunPick(s);
    if (r <= 0) return false;
    target = uint16_t(numbers[size_t(r - 1)]);
    return true;
}

ShownNames::ShownNames() {
    LanguageList l = ReadLanguageList();
    languages = std::move(l.records);
    // The pointer leads to a member of this same object, which is why copies are deleted: a copied
    // names would still point into the first object. The object must outlive every use of names.
    names.languages = &languages;
    names.packers = &board().Config.Packers;
}

}  // namespace tv::survedit
