/*
 * Lets the user pick an @ code from a table and returns it as text ready to insert. ChooseCode
 * opens a TCodePicker, whose Process runs the list and asks for a number where the code needs one;
 * GetCode then turns the chosen row into the code. Rows count from 1, as in the list, and the
 * questionnaire table is the prompt table with four rows left out, so a row number means something
 * only together with its table. EnterNumber is the one-field number prompt, and LanguageItemText
 * formats language records for a list.
 */
#include "toolui/codepicker.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/kit/entry.h"

namespace tv::toolui {

namespace {

// A row of the table: a code word and its description, or a heading (no word).
struct CodeRow {
    const char* word;
    const char* text;
};

constexpr CodeRow kPromptRows[] = {
    {nullptr, " System variables "},
    {"BBS", "Name of BBS"},
    {"CONF", "Current conference name"},
    {"CONFOP", "Conference sysop"},
    {"DATE", "Current system date"},
    {"LASTCALL", "Time of last caller"},
    {"ID", "Packet ID for mail door"},
    {"INCHAT", "Number of user active in tvCHAT"},
    {"NODE", "Node ID number for current connection"},
    {"NODE###", "Node ID status"},
    {"PREVON", "Name of last caller"},
    {"SUB##", "Substitution variables"},
    {"TCALLS", "Total calls received"},
    {"TFILE", "Total number of files"},
    {"TIME", "Current system time"},
    {"TMSG", "Total number of messages"},
    {"TUSER", "Total number of users"},
    {"SYSOP", "Sysop's full name"},
    {"VER", "Torvale version number"},
    {"XX", "Default color in Prompt file"},
    {nullptr, " User variables "},
    {"ACCBAL", "Account balance"},
    {"ADDR1", "Address 1"},
    {"ADDR2", "Address 2"},
    {"ALIAS", "Alias name"},
    {"BDATE", "Birthday"},
    {"CALLS", "Total number of logons"},
    {"CITY", "City"},
    {"COMPANY", "Company"},
    {"CPU", "Computer type"},
    {"DATA", "Data phone number"},
    {"DAYBYTES", "Daily download K"},
    {"DLKLIMIT", "Max daily download K limit"},
    {"DOWNK", "Total downlaod K"},
    {"DOWNS", "Total number of downloads"},
    {"EXDATE", "Expiration date"},
    {"EXPDAYS", "Days until user's expiration date"},
    {"FIRST", "First name of caller"},
    {"FROM", "Location of caller"},
    {"KBLEFT", "Download K left today"},
    {"LAST", "Last name of caller"},
    {"LASTNEW", "Last new files search date"},
    {"LASTON", "Date of last call"},
    {"MAXDK", "Maximum download K per day"},
    {"MAXDL", "Downloads per day"},
    {"MAXRATIO", "Maximum download ratio"},
    {"MEMO", "Memo date"},
    {"MEMO1", "Comment 1"},
    {"MEMO2", "Comment 2"},
    {"MEMO3", "Comment 3"},
    {"MEMO4", "Comment 4"},
    {"MEMO5", "Comment 5"},
    {"MSGSLEFT", "Total number of messages posted"},
    {"NETBAL", "Netmail balance"},
    {"PHONE", "Phone number"},
    {"PROTOCOL", "Default transfer protocol"},
    {"SEC", "Security profile"},
    {"SINCE", "Date of first call"},
    {"STATE", "State"},
    {"UPK", "Total upload kilobytes"},
    {"UPS", "Total number of uploads"},
    {"USER", "Full name"},
    {"USERID", "Unique UserID for caller"},
    {"ZIP", "Zip code"},
    {nullptr, " Connection variables "},
    {"BAUD", "Current baud rate"},
    {"CALLID", "Displays the caller-id modem result"},
    {"CONNECT", "Connect string from modem"},
    {"LEFT", "Time remaining this call"},
    {"MODEM", "Name of modem from MDM file"},
    {"TIMEON", "Time on system this call"},
    {nullptr, " Screen control codes "},
    {"BELL", "Beeps the speaker"},
    {"CLS", "Clears the screen"},
    {"ELSE", "Else condition for IFSEC"},
    {"ENDIF", "Ends IFSEC"},
    {"ENTER", "Requests ENTER to Continue prompt"},
    {"IFSEC", "Display text if security profile matches"},
    {"LOGOFF", "Log the user off"},
    {"PAUSE", "Pauses screen display"},
    {"NOCODE", "Turns off all further @ prompts in file"},
    {"NOPAUSE", "Turns off pause prompts"},
    {"NOPREV", "Turns previous mode off"},
    {"NOSTOP", "Turns off user's ability to abort file"},
    {"STOP", "Turns on user's ability to abort file"},
};
// Rows are also addressed by number, as in IfSecRow, so a row added, removed or moved means
// checking those numbers too.
static_assert(std::size(kPromptRows) == 85);

constexpr int kWordWidth = 13;
constexpr int kHeadingWidth = 53;
constexpr uint8_t kHeadingFill = 196;

// The questionnaire editor's table: the same without three comments and the caller id.
const std::vector<CodeRow>& SurvEditRows() {
    // Built on first use and not changed afterwards, so the row pointers RowOf hands out stay
    // valid.
    static const std::vector<CodeRow> rows = [] {
        std::vector<CodeRow> r;
        for (const CodeRow& row : kPromptRows) {
            // A heading has a null word, which must not be made into a string_view; as an empty
            // one it matches none of the names and is kept.
            std::string_view w = row.word ? row.word : "";
            if (w != "MEMO3" && w != "MEMO4" && w != "MEMO5" && w != "CALLID") r.push_back(row);
        }
        return r;
    }();
    return rows;
}

// Null for row 0 and for rows past the end, which the callers turn into an empty string or false.
const CodeRow* RowOf(CodeTable table, uint32_t row) {
    if (table == CodeTable::Prompt) return row >= 1 && row <= std::size(kPromptRows) ? &kPromptRows[row - 1] : nullptr;
    const std::vector<CodeRow>& r = SurvEditRows();
    return row >= 1 && row <= r.size() ? &r[row - 1] : nullptr;
}

}  // namespace

uint32_t TCodePicker::TableRows() const {
    return table_ == CodeTable::Prompt ? uint32_t(std::size(kPromptRows)) : uint32_t(SurvEditRows().size());
}

// The four rows left out of the questionnaire table all stand before IFSEC, so 78 becomes 74.
// NODE### and SUB##, rows 10 and 12, come before them and keep their places.
uint32_t TCodePicker::IfSecRow() const { return table_ == CodeTable::Prompt ? 78 : 74; }

bool TCodePicker::IsHeading(uint32_t row) const {
    const CodeRow* r = RowOf(table_, row);
    return r && !r->word;
}

int TCodePicker::Init(int x, int y, int height, const std::string& title, const kit::ColorSet& colors, bool screenControl) {
    // Without the screen control codes the list simply stops after the first kPromptCodeRows rows.
    uint32_t rows = screenControl ? TableRows() : kPromptCodeRows;
    int st = PickList::Init(x + 1, y + 1, x + 53, y + height - 1, colors, kit::wStandard | kit::wScrollBar, 55, rows);
    if (st != kit::kErrNone) return st;
    SetTitle(title);
    // Kept for the number prompts that Process opens later.
    pickColors_ = colors;
    // Clears codes entered in an earlier run, which GetCode would otherwise return.
    nodeCode_.clear();
    subCode_.clear();
    // Headings are rows of the list like the others, so they must be barred from selection one by
    // one.
    for (uint32_t row = 1; row <= rows; ++row)
        if (IsHeading(row)) SetSelectable(row, false);
    return kit::kErrNone;
}

std::string TCodePicker::ItemString(uint32_t row) {
    const CodeRow* r = RowOf(table_, row);
    if (!r) return {};
    if (!r->word) {
        std::string title = r->text;
        // " System variables " has 18 characters: (53 - 18) / 2 = 17 fill characters go before it
        // and 18 after. The subtraction is unsigned, so a heading must not be longer than 53.
        size_t left = (kHeadingWidth - title.size()) / 2;
        std::string line(kHeadingWidth, char(kHeadingFill));
        line.replace(left, title.size(), title);
        return line;
    }
    std::string text = r->word;
    // Padded so that the descriptions line up in column 14.
    text.resize(kWordWidth, ' ');
    return text + r->text;
}

std::string TCodePicker::GetCode(uint32_t row) {
    const CodeRow* r = RowOf(table_, row);
    if (!r || !r->word) return {};
    // The words in these two rows are patterns and not codes; the real code was stored by Process
    // and is empty if Process has not asked for it.
    if (row == NodeRow()) return nodeCode_;
    if (row == SubRow()) return subCode_;
    if (row == IfSecRow()) {
        std::string name;
        // Asks at each call, so GetCode should be called once per choice; without a profile the
        // code is empty.
        if (!PickSecurity(name)) return {};
        return "@IFSEC=" + name + "@";
    }
    return "@" + std::string(r->word) + "@";
}

// Chooses no profile: the name is emptied and false makes GetCode return an empty string for
// IFSEC.
bool TCodePicker::PickSecurity(std::string& name) {
    name.clear();
    return false;
}

uint16_t TCodePicker::Process() {
    for (;;) {
        uint16_t cmd = PickList::Process();
        if (cmd != kit::ccSelect) return cmd;
        int n = 0;
        if (Choice() == NodeRow()) {
            bool survEdit = table_ == CodeTable::SurvEdit;
            // Giving up the number prompt goes back to the list instead of ending the picker.
            if (!EnterNumber("Enter Node#", survEdit ? 1 : 0, 250, n, pickColors_)) continue;
            char buf[16];
            // Node 7 becomes @NODE007@ in the questionnaire table, where 0 is not accepted, and
            // @NODE7@ in the prompt table. The longest result has 9 characters.
            std::snprintf(buf, sizeof buf, survEdit ? "@NODE%03d@" : "@NODE%d@", n);
            nodeCode_ = buf;
        } else if (Choice() == SubRow()) {
            if (!EnterNumber("Enter SUB#", 1, 10, n, pickColors_)) continue;
            subCode_ = "@SUB" + std::to_string(n) + "@";
        }
        return lastCmd_ = kit::ccSelect;
    }
}

std::string ChooseCode(int x, int y, int height, const std::string& title, const kit::ColorSet& colors, bool screenControl,
                       CodeTable table) {
    TCodePicker picker(table);
    if (picker.Init(x, y, height, title, colors, screenControl) != kit::kErrNone) return {};
    std::string code;
    // An empty result can mean a failed Init, a cancelled list or a row that gave no code; the
    // caller cannot tell them apart.
    if (picker.Process() == kit::ccSelect) code = picker.GetCode(picker.Choice());
    picker.Done();
    return code;
}

bool EnterNumber(const std::string& prompt, int minimum, int maximum, int& value, const kit::ColorSet& colors) {
    kit::EntryScreen s;
    if (s.Init(21, 16, 59, 16, colors) != kit::kErrNone) return false;
    // "Enter Node#" with 0 and 250 gives "Enter Node# (0-250): ", 21 characters, so the input
    // starts in column 23 and is 3 wide, the digits of the maximum.
    std::string label = prompt + " (" + std::to_string(minimum) + "-" + std::to_string(maximum) + "): ";
    int64_t number = minimum;
    int width = int(std::to_string(maximum).size());
    // The field reads and writes number through references, so number has to live until the screen
    // is done.
    auto field = std::make_unique<kit::NumberField>(
        label, 1, 2, 1, 2 + int(label.size()), width, [&] { return number; }, [&](int64_t v) { number = v; }, minimum, maximum);
    field->overwrite = true;
    s.AddField(std::move(field));
    uint16_t end = s.Process();
    s.Done();
    // On any other ending the caller's value is left untouched.
    if (end != kit::ccSelect && end != kit::ccDone) return false;
    value = int(number);
    return true;
}

std::string LanguageItemText(const LangDescRec& rec) {
    std::string name = rec.Name.str();
    // Pads short names only, so the dashes line up; a longer name is kept whole.
    if (name.size() < 8) name.resize(8, ' ');
    return name + " - " + rec.Description.str();
}

std::string LanguageItemText(dos::Handle langDesc, uint32_t row) {
    LangDescRec rec{};
    // List row 1 is record 0. Row 0 is refused first because row - 1 would wrap to a huge number;
    // a failed read also gives an empty string.
    if (row == 0 || ReadLangDescRec(langDesc, row - 1, rec) != 0) return {};
    return LanguageItemText(rec);
}

}  // namespace tv::toolui
