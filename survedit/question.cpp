/*
 * Holds the name tables of question types and user fields, the rules that depend on a field's
 * number, and the two starting states of a question record. Types and fields are stored as plain
 * numbers that index the tables, so the order of the names is part of the data format. The lookups
 * accept every byte value and give an empty name, width 0 or kind None for numbers they do not
 * know.
 */
#include "survedit/question.h"

namespace tv::survedit {

// The position is the QuestionType value, so "End" has to stay at 8. A name left out would still
// compile: the later ones would move down and the last entry would be empty.
const std::array<std::string_view, kQuestionTypes> QuestionTypeNames = {
    "None",       "Choice",   "Date",     "Numeric",  "Text",         "Time",
    "Yes/No",     "Yes/No Branch",        "End",      "Alias",        "Sex",
    "SS",         "State",    "Phone",    "Zip",      "Amex",         "MasterCard",
    "Visa16",     "Visa13",   "Discover", "Display",  "Editor",       "File Display",
    "Help",       "Language", "Msg Display",          "Packer",       "Protocol",
};

// The positions are the numbers that UserField and the switches below use, for example 30 for the
// language and 61 for the birthdate. Inserting a name in the middle would shift them all.
const std::array<std::string_view, kUserFields> UserFieldNames = {
    "None",
    "Address Line 1",
    "Address Line 2",
    "City",
    "Comment Line 1",
    "Comment Line 2",
    "Comment Line 3",
    "Comment Line 4",
    "Comment Line 5",
    "Company",
    "Computer",
    "Country",
    "Data phone",
    "FAX phone",
    "From",
    "Password",
    "Sex",
    "State Abbreviation",
    "Title",
    "Voice phone",
    "Zip code",
    "Bell at login",
    "Chat page status",
    "Display",
    "Editor type",
    "Erase more",
    "Expire",
    "File display",
    "Help Level",
    "Hotkey",
    "Language prompts & menu",
    "Lines per page",
    "Locked Out",
    "Memo",
    "Message Display Mode",
    "Never Delete",
    "Packer",
    "Protocol",
    "Quoting in replies",
    "Security Level",
    "Sort conference & file listings",
    "Time Left",
    "All attachments",
    "Max attachment size",
    "Max messages per conference",
    "Max messages per packet",
    "Hide deleted mail",
    "Hide private mail",
    "No private export",
    "Script prompts",
    "Send from you",
    "Send new files",
    "Send new bulletins",
    "Text or QWK",
    "Hang up after upload",
    "Netmail Balance",
    "Subscription Balance",
    "Total download in K",
    "Total uploads in K",
    "Alias",
    "Social Security",
    "Birthdate",
};

std::string_view QuestionTypeName(uint8_t type) {
    // The view points into the static table, so it stays valid for the whole run.
    return type < QuestionTypeNames.size() ? QuestionTypeNames[type] : std::string_view();
}

std::string_view UserFieldName(uint8_t field) {
    return field < UserFieldNames.size() ? UserFieldNames[field] : std::string_view();
}

int UserFieldWidth(uint8_t field) {
    switch (field) {
    case 0: return 65;
    case 1: case 2: case 3: case 4: case 5: case 9: case 14: return 30;
    case 10: case 12: case 19: return 15;
    case 11: return 25;
    case 15: return 14;
    case 17: return 5;
    case 18: case 20: return 10;
    default: return 0;
    }
}

ScriptValueKind ScriptValueKindOf(uint8_t f) {
    // Field 16 is left out of the text range because the sex is carried as a number. The groups in
    // this function do not overlap, so the order of the tests does not affect the result.
    if ((f >= 1 && f <= 15) || (f >= 17 && f <= 20) || f == kFieldLanguage || f == kFieldPacker ||
        f == kFieldSecurity)
        return ScriptValueKind::Text;
    switch (f) {
    case 21: case 22: case 25: case 29: case 32: case 35: case 38: case 40: case 42: case 54:
        return ScriptValueKind::YesNo;
    case 16: case 23: case 24: case 26: case 27: case 28: case 31: case 33: case 34: case 37:
    case 41: case 43: case 44: case 45: case 53: case 61:
        return ScriptValueKind::Number;
    default: break;
    }
    if (f >= 46 && f <= 52) return ScriptValueKind::YesNo;
    if (f >= 55 && f <= 58) return ScriptValueKind::Number;
    return ScriptValueKind::None;  // 0, 59, 60 and numbers outside the table
}

QuestionRec EmptyQuestion(uint16_t next) {
    // The braces zero the whole record, which leaves every goto at 0 and lets records be compared
    // byte by byte.
    QuestionRec q{};
    q.Type = kTypeEnd;
    q.Next = next;
    return q;
}

QuestionRec BlankQuestion(int n) {
    QuestionRec q = EmptyQuestion(uint16_t(n + 1));
    // For question 7 NEXT and all 20 gotos become 8; for question 100 they become 101, which is
    // past the last question and so ends the questionnaire.
    for (auto& b : q.Branch) b.Goto = uint16_t(n + 1);
    return q;
}

}  // namespace tv::survedit
