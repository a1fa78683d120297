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

// A goto (NEXT or a branch's goto) is kept in the script as 8 bits: the editor takes 0 to 255
// only (0 and everything above 100 end the questionnaire).
constexpr int kMaxGoto = 255;
constexpr bool IsValidGoto(int32_t value) { return value >= 0 && value <= kMaxGoto; }

}  // namespace tv::survedit
