// The pick lists of the questionnaire editor: the conferences, the languages, the security
// profiles, the packers, the question types, the user and change fields, the lists of fixed
// change values and the question picker of the branches. Every list chooses with Enter (or a
// double click) and leaves everything as it was with Esc; a list that cannot be made says
// "Insufficient memory for this operation" and chooses nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "survedit/fields.h"
#include "survedit/question.h"

namespace tv::survedit {

// A one-column pick list: the rows (a row that is not selectable is a heading), its interior
// place, the row highlighted at the start (from 1), an optional heading over the rows with a line
// under it, the key line shown while it is open and its help topic.
struct PickSpec {
    std::string title;
    int x1 = 1, y1 = 1, x2 = 1, y2 = 1;
    std::vector<std::string> rows;
    std::vector<bool> selectable;  // empty: every row
    uint32_t start = 1;
    std::string heading;
    std::string keyLine;
    int help = 0;
};
// The row chosen (from 1), 0 after Esc, -1 when the list could not be made.
int RunPick(const PickSpec& spec);

// A heading row of a list `width` wide: the text centred in a line of character 196.
std::string HeadingRow(std::string_view text, int width);

// " Select Questionnaire Conference ": on Enter the chosen conference is read into the
// conference buffer (and the @CONF@ samples); true then.
bool PickConference();

// " Languages ": 0 for the default language, n for record n of LANGDESC.DAT, -1 after Esc.
int PickLanguage();

// " SECURITY ": the chosen profile's name, or on Esc the current name (cut to 10).
std::string PickSecurity(const std::string& current);
// " Packer ": true with the change text of the chosen row; false after Esc and when no packer is
// defined (after "No Packers have been defined in BOARDCFG.").
bool PickPacker(const std::string& current, std::string& value);

// " Question Type ", " User Field " (the fields the type may fill) and " Change Field ".
bool PickQuestionType(uint8_t& type);
bool PickUserField(uint8_t type, uint8_t& field);
bool PickChangeField(uint8_t& field);

// The list of the question's change field: a fixed list, the languages, the profiles or the
// packers. True when a value was chosen (the change number and, where it has one, the text set).
bool PickChangeValue(QuestionRec& q);

// " Pick Branch ": every question but `exclude`; true with the chosen question in `target`.
bool PickQuestion(int exclude, uint16_t& target);

// The names the editor shows listed values with, read afresh from LANGDESC.DAT and the
// configuration.
struct ShownNames {
    std::vector<LangDescRec> languages;
    ValueNames names;
    ShownNames();
    ShownNames(const ShownNames&) = delete;
    ShownNames& operator=(const ShownNames&) = delete;
};

}  // namespace tv::survedit
