// The question record of a questionnaire, the question types and the user fields that questions
// read into and set. A questionnaire holds questions 1 to 100; the script on disk (script.h) is
// the text form of these records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/records.h"

namespace tv::survedit {

constexpr int kQuestions = 100;
constexpr int kBranches = 20;

// One choice of a Choice question; entries 1 and 2 are the Y and N texts of a Yes/No Branch.
struct BranchRec {
    PString<60> Text;
    le16 Goto;                 // question that follows the choice
};
static_assert(sizeof(BranchRec) == 63);

struct QuestionRec {
    PString<75> Prompt;        // display text with colour codes and @-codes
    PString<8> JumpToQues;     // "Transfer": questionnaire run after this one; empty = none
    le32s Min;                 // minimum length of the answer, or minimum value (Numeric)
    le32s Max;                 // maximum length, or maximum value (Numeric)
    le16 Next;                 // 0 or above 100 ends the questionnaire
    uint8_t Type;              // QuestionType
    uint8_t User;              // user field that receives the answer, 0 = none
    BranchRec Branch[kBranches];
    uint8_t ChangeUser;        // user field set to a fixed value, 0 = none
    PString<255> ChangeValue;  // the fixed value as text
    le32s ChangeNumber;        // the fixed value as a number (Y/N fields: 1 = Yes)
};
static_assert(sizeof(QuestionRec) == 1618);
static_assert(offsetof(QuestionRec, JumpToQues) == 76);
static_assert(offsetof(QuestionRec, Min) == 85);
static_assert(offsetof(QuestionRec, Max) == 89);
static_assert(offsetof(QuestionRec, Next) == 93);
static_assert(offsetof(QuestionRec, Type) == 95);
static_assert(offsetof(QuestionRec, User) == 96);
static_assert(offsetof(QuestionRec, Branch) == 97);
static_assert(offsetof(QuestionRec, ChangeUser) == 1357);
static_assert(offsetof(QuestionRec, ChangeValue) == 1358);
static_assert(offsetof(QuestionRec, ChangeNumber) == 1614);

enum QuestionType : uint8_t {
    kTypeNone = 0,
    kTypeChoice = 1,
    kTypeDate = 2,
    kTypeNumeric = 3,
    kTypeText = 4,
    kTypeTime = 5,
    kTypeYesNo = 6,
    kTypeYesNoBranch = 7,
    kTypeEnd = 8,
    kTypeAlias = 9,
    kTypeSex = 10,
    kTypeSS = 11,
    kTypeState = 12,
    kTypePhone = 13,
    kTypeZip = 14,
    kTypeAmex = 15,
    kTypeMasterCard = 16,
    kTypeVisa16 = 17,
    kTypeVisa13 = 18,
    kTypeDiscover = 19,
    kTypeDisplay = 20,
    kTypeEditor = 21,
    kTypeFileDisplay = 22,
    kTypeHelp = 23,
    kTypeLanguage = 24,
    kTypeMsgDisplay = 25,
    kTypePacker = 26,
    kTypeProtocol = 27,
};
constexpr int kQuestionTypes = 28;

// Names shown in lists and written into script comments (String[13] each).
extern const std::array<std::string_view, kQuestionTypes> QuestionTypeNames;
// The name of `type`; "" for a number outside the table (a script may carry one).
std::string_view QuestionTypeName(uint8_t type);

// True for the types whose next question is chosen through the branches.
constexpr bool HasBranches(uint8_t type) { return type == kTypeChoice || type == kTypeYesNoBranch; }

// The user fields (String[32] each) that USER and CHANGEUSER name; 0 is "None".
constexpr int kUserFields = 62;
extern const std::array<std::string_view, kUserFields> UserFieldNames;
std::string_view UserFieldName(uint8_t field);  // "" outside the table

// User fields the rules single out.
enum UserField : uint8_t {
    kFieldNone = 0,
    kFieldPassword = 15,
    kFieldSex = 16,
    kFieldBell = 21,
    kFieldDisplay = 23,
    kFieldEditor = 24,
    kFieldEraseMore = 25,
    kFieldExpire = 26,
    kFieldFileDisplay = 27,
    kFieldHelpLevel = 28,
    kFieldHotkey = 29,
    kFieldLanguage = 30,
    kFieldLinesPerPage = 31,
    kFieldMemo = 33,
    kFieldMsgDisplay = 34,
    kFieldPacker = 36,
    kFieldProtocol = 37,
    kFieldSecurity = 39,
    kFieldTimeLeft = 41,
    kFieldMaxAttachSize = 43,
    kFieldMaxMsgsPerConf = 44,
    kFieldMaxMsgsPerPacket = 45,
    kFieldTextOrQwk = 53,
    kFieldSubscriptionBalance = 56,
    kFieldAlias = 59,
    kFieldSocialSecurity = 60,
    kFieldBirthdate = 61,
};

// The text width of a user field where its change value is typed as text (0 for fields that
// are not text).
int UserFieldWidth(uint8_t field);

// How the script carries a question's change value, by CHANGEUSER.
enum class ScriptValueKind : uint8_t {
    None,    // no CHANGEVALUE line
    Text,    // the change text in quotes (language and security profile by name, packer by letter)
    YesNo,   // "Y" or "N" in quotes, from the change number
    Number,  // the change number
};
ScriptValueKind ScriptValueKindOf(uint8_t changeUser);

// Question n in its blank state: all zero but TYPE End, NEXT n + 1 and every goto n + 1.
QuestionRec BlankQuestion(int n);
// The empty record that insert and delete leave: all zero but TYPE End and NEXT `next`.
QuestionRec EmptyQuestion(uint16_t next);

}  // namespace tv::survedit
