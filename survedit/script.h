// The questionnaire script: the DOS text file QUES*.DAT that the BBS runs. Each line holds a
// keyword and a value; QUESNUMBER n starts question n, and the lines after it, up to the next
// QUESNUMBER, set its fields. A semicolon outside the quoted text starts a comment. Quoted texts
// stand in double quotes, a double quote inside them is written \".
//
//   ;----
//   QUESNUMBER 1
//   PROMPT     "Which system do you use?"
//   TYPE       1     ; Choice
//   USER       10     ; Computer
//   BRANCH     1,"PC compatible",2
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "survedit/store.h"

namespace tv::survedit {

// Shows a message in the " Status " box (the program passes its box; tests collect the texts).
using StatusSink = std::function<void(std::string_view text)>;

// Removes the characters 0 to 32 from both ends.
std::string TrimScript(std::string_view s);

// A number in the run-time's integer syntax: an optional sign and decimal digits, or a leading $
// and hexadecimal digits (taken as 32 bits). False, with `value` 0, for anything else, a decimal
// number outside the LongInt range included.
bool ParseScriptNumber(std::string_view s, int32_t& value);
int32_t ScriptNumber(std::string_view s);  // 0 when not a number

// The line without its comment, trimmed. The comment starts at the first semicolon outside the
// quoted part, which runs from the first double quote to the next one that no backslash escapes
// (when every later double quote is escaped, to the last of them, since the text then ended in a
// backslash).
std::string StripComment(std::string_view line);

// The text of a quoted value: the first double quote that no backslash escapes is removed, and the
// text ends before the next such quote; every \" is a plain double quote. A value without an
// opening quote, or without a closing one, gives "". When every double quote after the opening
// one is escaped the text ended in a backslash: the last of them closes it and its backslash stays
// in the text.
std::string UnquoteText(std::string_view value);

// The writer's quoting: a backslash before every double quote; backslashes are not doubled.
std::string EscapeQuotes(std::string_view text);

// The longest change text a script line carries: a line holds 255 characters (the reader, the
// BBS's too, cuts a longer one, and with it the closing quote), "CHANGEVALUE " and the two
// quotes take 14 of them, and each double quote of the text takes two.
constexpr size_t kChangeTextRoom = 241;
// `text` cut to what a CHANGEVALUE line carries.
std::string FitChangeText(std::string_view text);

// Reads the script `path` into `store`: every question blank first, then the lines in order. The
// language number of a question whose change field is the language is looked up by name in
// `languageFile` (LANGDESC.DAT), which is read at most once; when it cannot be read, its message
// goes to `status` once and the number is 0. Afterwards the questionnaire counts as unchanged.
// False when the file cannot be opened or a read fails.
bool ReadQuestionnaire(const std::string& path, QuestionStore& store, const StatusSink& status = {},
                       const std::string& languageFile = "LANGDESC.DAT");

// The number of questions the writer writes: the last question that is not End, plus 1, and at
// least 2, at most 100.
int QuestionsToWrite(const QuestionStore& store);

// Writes the script `path` (replacing an old file). Marks the questionnaire unchanged when it was
// written; false after any I/O error.
bool WriteQuestionnaire(const std::string& path, QuestionStore& store);

// --- Script names and places ------------------------------------------------------------------

// A script's name, without directory and extension and cut to 8 characters, is QUES followed by
// CLOS, NEW, DATE or a number (decimal digits, or hexadecimal digits with a leading $ or a
// trailing H) that does not begin with 0.
bool IsValidQuesName(std::string_view path);

// The lines of the " Questionnaire File Names " box that explains them.
extern const std::array<std::string_view, 5> kQuesNameHelp;
inline constexpr std::string_view kQuesNameHelpTitle = " Questionnaire File Names ";

// The path with its extension replaced by (or given) ".DAT" and its name cut to eight characters.
std::string ForceDatExtension(std::string_view path);
// The path with ".DAT" added when its name has no extension.
std::string DefaultDatExtension(std::string_view path);

// The directory of a conference's scripts for a language: the questionnaire directory, with the
// language's name appended for any language but the default one (empty name).
std::string QuestionnaireDir(std::string_view quesPath, std::string_view languageName);
// dir + name, with a backslash between them when dir does not end in one (or in a colon).
std::string JoinDosPath(std::string_view dir, std::string_view name);

}  // namespace tv::survedit
