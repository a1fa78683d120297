// The @-code picker: a pick list of the codes that prompts and display files may hold, each with
// a short description, under the headings " System variables ", " User variables ",
// " Connection variables " and " Screen control codes " (which cannot be chosen). Choosing a row
// yields the code text to insert ("@BBS@"); NODE### and SUB## first ask for their number, IFSEC
// for a security profile (PickSecurity, which a program replaces with its list).
//
// Two tables: the prompt file and display-file editors' (85 rows) and the questionnaire editor's
// (81 rows: no MEMO3, MEMO4, MEMO5 and CALLID; its node numbers run from 1 and are written with
// three digits, @NODE007@). Without the screen-control flag the list ends after the first codes of
// the last group, which is what prompts use: 74 rows of either table.
//
// Also here: the number prompt the picker asks with, and the item text of the language lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/descfiles.h"
#include "platform/dosfs.h"
#include "platform/kit/picklist.h"

namespace tv::toolui {

enum class CodeTable : uint8_t {
    Prompt,    // the prompt file editor's and the display-file editor's
    SurvEdit,  // the questionnaire editor's
};

class TCodePicker : public kit::PickList {
public:
    explicit TCodePicker(CodeTable table = CodeTable::Prompt) : table_(table) {}

    // The list's frame covers columns x to x + 54 and rows y to y + height, with the title in its
    // top frame and a scroll bar; every row of the table shows with the screen-control flag, the
    // first 74 without it. kErrInit when it does not fit.
    int Init(int x, int y, int height, const std::string& title, const kit::ColorSet& colors, bool screenControl);
    // The pick list's loop: ccSelect on a choice (a number asked for has been entered), ccQuit on
    // Esc. Cancelling a number keeps the list open.
    uint16_t Process() override;
    std::string ItemString(uint32_t row) override;
    // The text to insert for a row: the node and substitution codes for NODE### and SUB##,
    // "@IFSEC=" + profile + "@" for IFSEC (empty when PickSecurity gives none), "@" + the code word
    // + "@" for the others, empty for a heading.
    std::string GetCode(uint32_t row);
    // Asks for a security profile; false and an empty name here (a program with a list of its
    // profiles replaces it).
    virtual bool PickSecurity(std::string& name);

    // The codes made by the number questions ("@NODE7@", "@SUB3@"), empty until then.
    const std::string& NodeCode() const { return nodeCode_; }
    const std::string& SubCode() const { return subCode_; }
    CodeTable Table() const { return table_; }
    // Rows of the table in use.
    uint32_t NodeRow() const { return 10; }
    uint32_t SubRow() const { return 12; }
    uint32_t IfSecRow() const;
    uint32_t TableRows() const;
    bool IsHeading(uint32_t row) const;

private:
    CodeTable table_;
    kit::ColorSet pickColors_{};
    std::string nodeCode_, subCode_;
};

// The rows a list shows without the screen-control flag.
inline constexpr uint32_t kPromptCodeRows = 74;

// Opens a picker; the code to insert, or empty when none was chosen.
std::string ChooseCode(int x, int y, int height, const std::string& title, const kit::ColorSet& colors, bool screenControl,
                       CodeTable table = CodeTable::Prompt);

// Asks for a number in a window from column 20 to 60, rows 15 to 17: the label
// prompt + " (" + minimum + "-" + maximum + "): " and a field that starts at the minimum and
// takes nothing outside the range. True with the number when it was confirmed (Enter or F10).
bool EnterNumber(const std::string& prompt, int minimum, int maximum, int& value, const kit::ColorSet& colors);

// A row of a language list: the name filled with blanks to 8, " - " and the description.
std::string LanguageItemText(const LangDescRec& rec);
// Row n (from 1) of a language list over an open LANGDESC.DAT: record n - 1; empty when it
// cannot be read.
std::string LanguageItemText(dos::Handle langDesc, uint32_t row);

}  // namespace tv::toolui
