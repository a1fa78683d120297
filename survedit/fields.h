// How the editor shows and checks the fields of a question: the kind of a change value (typed as
// text, as a number, or picked from a list), the lists of the listed values and the text a change
// value is shown as (the question editor, the test run and the listing show the same text), and
// the range a goto may take.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/descfiles.h"
#include "survedit/question.h"

namespace tv::survedit {

enum class EditorValueKind : uint8_t {
    Text,    // 1-15, 17-20: the change text
    Number,  // 26, 31, 33, 41, 43-45, 55-58, 61: the change number
    List,    // every other field and 0: a row of a list, whose index is the change number
};
EditorValueKind EditorValueKindOf(uint8_t changeUser);

// The rows of the fixed value list of a listed field, in change-number order (the yes/no fields:
// "No " and "Yes"). Empty for the fields whose values come from the BBS files (language,
// security profile, packer), for 0 and for numbers outside the field table.
std::vector<std::string_view> ValueListRows(uint8_t changeUser);

// What the text of a listed value is taken from besides the question.
struct ValueNames {
    const std::vector<LangDescRec>* languages = nullptr;  // LANGDESC.DAT
    const PackerRec (*packers)[10] = nullptr;             // BoardConfigRec.Packers
};

// The change value as the editor shows it: the change text of text fields, the number of number
// fields, and for listed fields the list row of the change number (language: the name of that
// LANGDESC.DAT record; security profile: the change text; packer: "ASK", "ALL" or the letter,
// " - " and the packer's description cut to 35). "" for field 0 and for a number outside its list.
std::string ShownChangeValue(const QuestionRec& q, const ValueNames& names);

// A branch's goto is kept in the script as 8 bits: the editor takes 0 to 255 only (0 and
// everything above 100 end the questionnaire).
constexpr int kMaxGoto = 255;
constexpr bool IsValidGoto(int32_t value) { return value >= 0 && value <= kMaxGoto; }

// --- Choosing types and fields ------------------------------------------------------------------

// A row of a pick list with group headings: a heading (value -1) cannot be chosen.
struct PickRow {
    std::string text;
    int value;
};

// " Question Type ": " None", then the groups " Generic types " (Choice to End), " Personal
// types " (Alias to Zip), " Card types " (Amex to Discover) and " Others " (Display to Protocol);
// every type row begins with a blank. The type field's next and previous keys step through the
// same 28 types.
std::vector<PickRow> QuestionTypeRows();
uint8_t StepQuestionType(uint8_t type, int direction);  // +1 or -1, with wrap-around

// The user fields a question of `type` may fill, in the order the " User Field " picker lists
// them (End and None: only "None").
std::vector<uint8_t> UserFieldChoices(uint8_t type);
// The next or previous of those choices, with wrap-around; from a field that is not among them,
// the first or the last.
uint8_t StepUserField(uint8_t type, uint8_t field, int direction);

// " Change Field ": "None" and fields 1 to 58 under the headings " Personal information " (1-20),
// " Configuration " (21-41), " Mail door configuration " (42-55) and " User defineable limits "
// (56-58); the change field's next and previous keys step through the same 0 to 58. (The alias,
// 59, has no value line in the script, so a change of it would never take effect.)
constexpr uint8_t kLastChangeField = 58;
std::vector<PickRow> ChangeFieldRows();
uint8_t StepChangeField(uint8_t field, int direction);

// A new type; a user field that belongs to another type is then cleared (Sex to Sex, Display,
// Erase more and Hotkey to Yes/No and Yes/No Branch, Editor type to Editor, Expire, Memo and
// Birthdate to Date, and so on); fields that belong to no type are kept.
void SetQuestionType(QuestionRec& q, uint8_t type);
// A user field chosen: when it differs from the old one, MAX becomes its text width.
void SetUserField(QuestionRec& q, uint8_t field);
// A change field chosen: when it differs from the old one, the change text and number are cleared.
void SetChangeField(QuestionRec& q, uint8_t field);

// --- Checks when a field is left ----------------------------------------------------------------
// Each corrects the question and returns the message for the " Status " box, or "" when the
// values were in range.

// A Numeric question into Lines per page: MIN and MAX of 100 or more become 99.
std::string CheckLineLimits(QuestionRec& q);
// The change number of Lines per page (0-99, else 23), Time Left (-1 to 999, else 0), Max
// attachment size and Max messages per conference (0-65535, else 65535) and Max messages per
// packet (not below 0, else 0).
std::string CheckChangeNumber(QuestionRec& q);
// The change text of fields with a fixed width, cut to it; of the text fields without a width,
// cut to what a script line carries.
std::string CheckChangeText(QuestionRec& q);

// --- Rows of the question lists -----------------------------------------------------------------

// The question list: n right-aligned in 4, a blank, the prompt cut or filled to 50, a blank, the
// type's name filled to 13, then two blanks and characters 174 and 175 for the branching types,
// else NEXT right-aligned in 4 or " End" above 100.
std::string QuestionListRow(int n, const QuestionRec& q);
// " Pick Branch ": n right-aligned in 4, a blank, the prompt cut or filled to 35.
std::string QuestionPickRow(int n, const QuestionRec& q);

}  // namespace tv::survedit
