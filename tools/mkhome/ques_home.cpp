// The sample questionnaire: QUES1.DAT of the main board in the default language, one question of
// every type, with choices and yes/no branches that skip questions, and change values of every
// kind; and the editor's help file SURVEDIT.HLP.
#include <string>
#include <utility>
#include <vector>

#include "platform/dosfs.h"
#include "survedit/help.h"
#include "survedit/script.h"
#include "survedit/shell.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

namespace {

using namespace tv::survedit;

// Turns a table of sample questions into a questionnaire file and lays the editor's help text
// beside the configuration. A row's place in the table, counted from 1, is its question number,
// and both next and the branch targets refer to those numbers. LayQuestionnaires walks the table
// in order, copies each row over a blank record, collects the records in a QuestionStore and
// writes the store in one go. Inserting or removing a row therefore shifts every later number, and
// the jumps across that place must be changed with it.
struct Sample {
    uint8_t type;
    const char* prompt;
    uint8_t user = 0;
    int32_t min = 0, max = 0;
    uint16_t next = 0;                             // 0: the following question
    // Pairs of answer text and the question number it leads to. The copy loop does not check the
    // count, so a row may have no more pairs than QuestionRec has Branch slots.
    std::vector<std::pair<const char*, uint16_t>> branches = {};
    uint8_t changeUser = 0;
    const char* changeText = "";
    int32_t changeNumber = 0;
};

// The list is built on the first call and shared by reference afterwards. The numbers in the row
// comments are only for the reader; the order of the rows is what counts.
const std::vector<Sample>& Questions() {
    // Rows are filled by position, so a late field needs zeros or {} for those before it, while
    // fields left off the end keep their defaults. Detours must rejoin: "Not now" in 15 jumps to
    // 23, and each card question, 18 to 22, names 23 as its next so that the other cards are
    // skipped.
    static const std::vector<Sample> q = {
        /* 1 */ {kTypeNone, "@0B@Welcome to @BBS@'s new caller survey, @FIRST@!"},
        /* 2 */ {kTypeChoice, "@0E@How did you find us?", 0, 0, 0, 0,
                 {{"A friend told me", 3}, {"A BBS list", 4}, {"A magazine ad", 4}}},
        /* 3 */ {kTypeText, "What is your friend's name?", 4, 2, 25},
        /* 4 */ {kTypeDate, "When were you born (MM/DD/YY)?", kFieldBirthdate},
        /* 5 */ {kTypeNumeric, "How many lines does your screen show?", kFieldLinesPerPage, 10, 66},
        /* 6 */ {kTypeTime, "At what time of day do you usually call?"},
        /* 7 */ {kTypeYesNo, "Would you like hot keys in the menus?", kFieldHotkey},
        /* 8 */ {kTypeYesNoBranch, "Do you run a BBS yourself?", 0, 0, 0, 0, {{"Yes, I am a sysop", 9}, {"No", 10}}},
        /* 9 */ {kTypeText, "Its name and number, please:", 5, 5, 60, 0, {}, 6, "Sysop of another board"},
        /* 10 */ {kTypeAlias, "Which alias would you like to use in chat?", kFieldAlias, 3},
        /* 11 */ {kTypeSex, "You are:", kFieldSex},
        /* 12 */ {kTypeState, "In which state do you live?", 17, 2},
        /* 13 */ {kTypePhone, "Your voice phone number?", 19, 10},
        /* 14 */ {kTypeZip, "Your ZIP code?", 20, 5},
        /* 15 */ {kTypeChoice, "Would you like a paid subscription?", 0, 0, 0, 0,
                  {{"Yes, by card", 16}, {"Not now", 23}}},
        /* 16 */ {kTypeSS, "Your social security number (for the invoice):", kFieldSocialSecurity, 9},
        /* 17 */ {kTypeChoice, "Which card?", 0, 0, 0, 0,
                  {{"American Express", 18}, {"MasterCard", 19}, {"Visa, 16 digits", 20}, {"Visa, 13 digits", 21},
                   {"Discover", 22}}},
        /* 18 */ {kTypeAmex, "Your American Express card number:", 0, 0, 0, 23},
        /* 19 */ {kTypeMasterCard, "Your MasterCard number:", 0, 0, 0, 23},
        /* 20 */ {kTypeVisa16, "Your Visa card number:", 0, 0, 0, 23},
        /* 21 */ {kTypeVisa13, "Your Visa card number:", 0, 0, 0, 23},
        /* 22 */ {kTypeDiscover, "Your Discover card number:", 0, 0, 0, 23, {}, kFieldSubscriptionBalance, "", 12},
        /* 23 */ {kTypeDisplay, "@0F@How shall we show our screens?", kFieldDisplay},
        /* 24 */ {kTypeEditor, "Which message editor do you prefer?", kFieldEditor, 0, 0, 0, {}, 38, "", 1},
        /* 25 */ {kTypeFileDisplay, "How shall file lists look?", kFieldFileDisplay},
        /* 26 */ {kTypeHelp, "How much help do you want?", kFieldHelpLevel},
        /* 27 */ {kTypeLanguage, "Which language do you read best?", kFieldLanguage},
        /* 28 */ {kTypeMsgDisplay, "How shall messages be shown?", kFieldMsgDisplay},
        /* 29 */ {kTypePacker, "Which archiver packs your mail?", kFieldPacker},
        /* 30 */ {kTypeProtocol, "Your favourite transfer protocol?", kFieldProtocol},
        /* 31 */ {kTypeNone, "@0A@Thank you! Your settings apply from your next call.", 0, 0, 0, 0, {},
                  kFieldSecurity, "NORMAL"},
        /* 32 */ {kTypeNone, "@0A@Enjoy an extra hour online today.", 0, 0, 0, 0, {}, kFieldTimeLeft, "", 60},
    };
    return q;
}

}  // namespace

int LayQuestionnaires(const Home& h, std::ostream& log) {
    QuestionStore store;
    store.ClearQuestions();
    int n = 0;
    for (const Sample& s : Questions()) {
        // n is raised before use, so numbering starts at 1 and n is this row's own number for the
        // rest of the pass.
        QuestionRec q = BlankQuestion(++n);
        q.Type = s.type;
        q.Prompt = s.prompt;
        q.User = s.user;
        q.Min = s.min;
        q.Max = s.max;
        // Question 3 has no next and gets 4, while question 18 keeps its 23. The last row, 32,
        // gets 33, one past the table. Rows with branches get a Next as well: question 2 has 3.
        q.Next = s.next ? s.next : uint16_t(n + 1);
        // Slots beyond the row's own branches keep what BlankQuestion put there.
        for (size_t i = 0; i < s.branches.size(); ++i) {
            q.Branch[i].Text = s.branches[i].first;
            q.Branch[i].Goto = s.branches[i].second;
        }
        q.ChangeUser = s.changeUser;
        q.ChangeValue = s.changeText;
        q.ChangeNumber = s.changeNumber;
        store.PutQuestion(n, q);
    }
    // The main board's questionnaire directory, default language.
    const std::string path = JoinDosPath(QuestionnaireDir(h.Dos("QUES\\"), ""), "QUES1.DAT");
    // A failed write ends the step here, so neither the log line nor the help file follows.
    if (!WriteQuestionnaire(path, store)) return dos::kWriteFault;
    log << "  " << path << "\n";
    // The editor's help file beside the configuration.
    return WriteHomeFile(h.Dos(kHelpFileName), SurvEditHelpText(), log);
}

}  // namespace tv::mkhome
