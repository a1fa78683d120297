/*
 * Tests the script code from the bottom up: first the text helpers, then the reader on short
 * scripts, the writer against an exact expected file, and finally both together on random
 * questionnaires. Most file tests work in a TempDir with relative DOS names, and some install a
 * fault hook in the DOS layer to count opens or make reads and writes fail. That hook is global,
 * so each test takes it out again before its assertions can end the test early. The last tests
 * check the sample questionnaire of a generated home directory and the rules for script names and
 * paths.
 */
#include "survedit/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/descfiles.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"

namespace tv::survedit {
namespace {

// A field of a question as text, named as in the tables below: "Prompt", "Type", ...,
// "Branch3.Text", "Branch3.Goto".
std::string Field(const QuestionRec& q, const std::string& name) {
    if (name.rfind("Branch", 0) == 0) {
        // For "Branch3.Text" the dot is at 7, so the digits from position 6 give 3 and the record
        // used is Branch[2]. A Branch name must contain a number and a dot.
        size_t dot = name.find('.');
        const BranchRec& b = q.Branch[std::stoi(name.substr(6, dot - 6)) - 1];
        return name.substr(dot + 1) == "Text" ? b.Text.str() : std::to_string(b.Goto);
    }
    if (name == "Prompt") return q.Prompt.str();
    if (name == "Jump") return q.JumpToQues.str();
    if (name == "Min") return std::to_string(int32_t(q.Min));
    if (name == "Max") return std::to_string(int32_t(q.Max));
    if (name == "Next") return std::to_string(q.Next);
    if (name == "Type") return std::to_string(q.Type);
    if (name == "User") return std::to_string(q.User);
    if (name == "ChangeUser") return std::to_string(q.ChangeUser);
    if (name == "ChangeValue") return q.ChangeValue.str();
    if (name == "ChangeNumber") return std::to_string(int32_t(q.ChangeNumber));
    // A misspelt field name in a table fails the test here; returning only an empty text could
    // pass unnoticed where an empty value is expected.
    ADD_FAILURE() << "no field " << name;
    return {};
}

void WriteLanguages(testing::TempDir& dir, std::vector<std::string> names) {
    std::string file;
    for (const auto& n : names) {
        // Value-initialized, so the bytes not set below are zero. The records are written one
        // after another without a header, and a language's number is its position: with "",
        // SPANISH and FRENCH, FRENCH is 2 and the default language with the empty name is 0.
        LangDescRec r{};
        r.Name = n;
        r.Description = n.empty() ? "Default" : n;
        file.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    dir.WriteFile("LANGDESC.DAT", file);
}

TEST(ScriptText, StripCommentKeepsSemicolonsInsideTheQuotedText) {
    // The cases cover a semicolon before, inside and behind the quoted part, escaped quotes, a
    // text ending in a backslash, and a quote that is never closed.
    const struct {
        const char* line;
        const char* stripped;
    } cases[] = {
        {"TYPE       6     ; Yes/No", "TYPE       6"},
        {"  \tMIN 5;x  ", "MIN 5"},
        {"PROMPT     \"a;b\"", "PROMPT     \"a;b\""},
        {"PROMPT \"a;b\"   ; greeting", "PROMPT \"a;b\""},
        {"PROMPT \"It's; fine\"", "PROMPT \"It's; fine\""},
        {"PROMPT \"Say \\\"hi\\\"; then\"", "PROMPT \"Say \\\"hi\\\"; then\""},
        {"PROMPT \"C:\\BBS\\\"  ; the text ends in a backslash", "PROMPT \"C:\\BBS\\\""},
        {"MIN 5 ; the \"minimum\"", "MIN 5"},
        {"JUMPTOQUES QUES'1     ; Run Questionnaire", "JUMPTOQUES QUES'1"},
        {"PROMPT \"open;", "PROMPT \"open"},
        {";----", ""},
        {"", ""},
    };
    for (auto c : cases) EXPECT_EQ(StripComment(c.line), c.stripped) << c.line;
}

TEST(ScriptText, UnquoteAndEscape) {
    // Values are given as they stand after trimming and removal of the comment. C++ escaping adds
    // a second layer: the literal for the BBS path stands for a text that ends in backslash and
    // quote in the script.
    const struct {
        const char* value;
        const char* text;
    } cases[] = {
        {"\"plain\"", "plain"},
        {"\"Say \\\"hi\\\" now\"", "Say \"hi\" now"},
        {"\"  blanks kept  \"", "  blanks kept  "},
        {"\"no close", ""},
        {"no quotes at all", ""},
        {"45", ""},
        {"\"C:\\BBS\\\"", "C:\\BBS\\"},         // written from a text ending in a backslash
        {"\"a\\\"b\\\"", "a\"b\\"},             // a quote inside, a backslash at the end
        {"\"\\\\\"\"", "\\\""},                 // a backslash before a quote
        {"\"first\" \"second\"", "first"},
        {"x\"y\"", "xy"},                       // what stands before the quote is kept
        {"\"a\xFF" "b\"", "a\xFF" "b"},         // character 255 is a character like any other
        {"\"\"", ""},
    };
    for (auto c : cases) EXPECT_EQ(UnquoteText(c.value), c.text) << c.value;

    EXPECT_EQ(EscapeQuotes("say \"hi\" \\ there"), "say \\\"hi\\\" \\ there");
    // Whatever the writer quotes, the reader must return unchanged. The list holds the awkward
    // endings: a lone quote, a lone backslash, and a backslash directly before a quote.
    for (const char* text : {"C:\\BBS\\", "a\"b\\", "\\\"", "\"", "\\", "x;y's \"z\"", ""})
        EXPECT_EQ(UnquoteText("\"" + EscapeQuotes(text) + "\""), text) << text;
}

TEST(ScriptText, Numbers) {
    // Both limits of the 32-bit range are here with the first value beyond the upper one, and nine
    // hexadecimal digits, one more than allowed. "IMUM 5" is what the keyword match leaves of a
    // MINIMUM line.
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"5", true, 5},          {"-5", true, -5},           {"+7", true, 7},
        {"$FF", true, 255},      {"$ff", true, 255},         {"-$10", true, -16},
        {"$FFFFFFFF", true, -1}, {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},                    {"2147483648", false, 0},
        {"IMUM 5", false, 0},    {"12x", false, 0},          {"", false, 0},
        {"-", false, 0},         {"$", false, 0},            {"$123456789", false, 0},
        {"\"N\"", false, 0},     {"5 6", false, 0},
    };
    for (auto c : cases) {
        // Starts at a value that no case expects, so a failed parse that left the variable alone
        // would be noticed.
        int32_t v = 99;
        EXPECT_EQ(ParseScriptNumber(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(ScriptReader, LinesSetTheFieldsOfTheirQuestion) {
    // Each row reads a whole script and looks at one field of one question. Some rows show a
    // number narrowed to its field: NEXT 70000 becomes 70000 - 65536 = 4464, a branch goto of 300
    // becomes 44, and USER 318 becomes 62, which is no user field and gives 0. Others show texts
    // cut to the field's size, 75 characters for a prompt and 8 for the jump name.
    const struct {
        const char* script;
        int question;
        const char* field;
        const char* value;
    } cases[] = {
        {"TYPE 3", 1, "Type", "3"},  // lines before the first QUESNUMBER set question 1
        {"QUESNUMBER 2\nTYPE 4", 2, "Type", "4"},
        {"QUESNUMBER 2\nTYPE 4", 1, "Type", "8"},
        {"QUESNUMBER   7  \ntype 3", 7, "Type", "3"},  // keywords in any case
        {"TYPE 259", 1, "Type", "3"},                  // the low 8 bits
        {"TYPE       6     ; Yes/No", 1, "Type", "6"},
        {"MIN 5", 1, "Min", "5"},
        {"MIN        5", 1, "Min", "5"},
        {"MINIMUM 5", 1, "Min", "0"},
        {"MIN -40", 1, "Min", "-40"},
        {"MAX $FF", 1, "Max", "255"},
        {"MAX 12x", 1, "Max", "0"},
        {"NEXT 5     ; Goto where?", 1, "Next", "5"},
        {"NEXT 70000", 1, "Next", "4464"},
        {"USER 61", 1, "User", "61"},
        {"USER 62", 1, "User", "0"},
        {"USER 318", 1, "User", "0"},
        {"CHANGEUSER 99", 1, "ChangeUser", "99"},
        {"PROMPT     \"a;b\"", 1, "Prompt", "a;b"},
        {"PROMPT \"It's; fine\"", 1, "Prompt", "It's; fine"},
        {"PROMPT \"Say \\\"hi\\\"; then go\"", 1, "Prompt", "Say \"hi\"; then go"},
        {"PROMPT \"C:\\BBS\\\"", 1, "Prompt", "C:\\BBS\\"},
        {"PROMPT \"abc\" ; greeting", 1, "Prompt", "abc"},
        {"PROMPT no quotes", 1, "Prompt", ""},
        {"PROMPT \"@0E@A prompt that is much longer than the seventy-five characters a question holds\"", 1,
         "Prompt", "@0E@A prompt that is much longer than the seventy-five characters a questio"},
        {"BRANCH 3,\"Yes \\\"sir\\\"\",7", 1, "Branch3.Text", "Yes \"sir\""},
        {"BRANCH 3,\"Yes \\\"sir\\\"\",7", 1, "Branch3.Goto", "7"},
        {"BRANCH 4, \"spaced, out\" , 9", 1, "Branch4.Text", "spaced, out"},
        {"BRANCH 4, \"spaced, out\" , 9", 1, "Branch4.Goto", "9"},
        {"BRANCH 2,\"ends in \\\",6", 1, "Branch2.Text", "ends in \\"},
        {"BRANCH 2,\"ends in \\\",6", 1, "Branch2.Goto", "6"},
        {"BRANCH 1,\"abc,5", 1, "Branch1.Text", ""},
        {"BRANCH 1,\"abc,5", 1, "Branch1.Goto", "5"},
        {"BRANCH 2,\"x\",300", 1, "Branch2.Goto", "44"},
        {"JUMPTOQUES QUESNEW     ; Run Questionnaire", 1, "Jump", "QUESNEW"},
        {"JUMPTOQUES QUES12345", 1, "Jump", "QUES1234"},
        {"CHANGEVALUE \"N\"", 1, "ChangeValue", "N"},
        {"CHANGEVALUE 45\nCHANGEVALUE \"N\"", 1, "ChangeNumber", "0"},
        {"CHANGEVALUE  \"Y\"", 1, "ChangeNumber", "1"},
        {"CHANGEVALUE 45", 1, "ChangeNumber", "45"},
        {"CHANGEVALUE 45", 1, "ChangeValue", ""},
        {"CHANGEVALUE \"ACME\"", 1, "ChangeNumber", "0"},
        {"QUESNUMBER 5\nSOMETHING 7\nNEXT 9", 5, "Next", "9"},
    };
    for (auto c : cases) {
        testing::TempDir dir;
        dir.WriteFile("QUES1.DAT", c.script);
        QuestionStore store;
        // Set beforehand, so that the check for an unmodified store below proves the reader
        // cleared the flag.
        store.SetModified(true);
        ASSERT_TRUE(ReadQuestionnaire("QUES1.DAT", store)) << c.script;
        EXPECT_EQ(Field(store.Question(c.question), c.field), c.value) << c.script;
        EXPECT_FALSE(store.Modified());
    }
}

TEST(ScriptReader, LinesThatChangeNothing) {
    // Each script holds only lines that must be ignored: branch numbers outside 1 to 20, unknown
    // words, comments, blank lines and question numbers outside the store. In the last script
    // TYPE, PROMPT and NEXT are valid lines, but they follow such numbers and so must not land in
    // any question.
    const char* scripts[] = {
        "BRANCH 0,\"x\",5",
        "BRANCH 21,\"x\",5",
        "BRANCH 277,\"x\",5",  // 21 in 8 bits
        "BRANCH \"x\",5",      // no branch number
        "SOMETHING 7\n; TYPE 3\n\n   \n",
        "QUESNUMBER 101\nTYPE 3\nQUESNUMBER 0\nPROMPT \"lost\"\nQUESNUMBER -3\nNEXT 9",  // no such questions
    };
    for (const char* script : scripts) {
        testing::TempDir dir;
        dir.WriteFile("QUES1.DAT", script);
        QuestionStore store;
        ASSERT_TRUE(ReadQuestionnaire("QUES1.DAT", store));
        for (int n = 1; n <= kQuestions; ++n) {
            QuestionRec blank = BlankQuestion(n);
            // Comparing the raw bytes covers every field of all the questions, so a stray write
            // into a neighbouring question or branch shows up too.
            EXPECT_EQ(std::memcmp(&store.Question(n), &blank, sizeof blank), 0) << script << " question " << n;
        }
    }
}

TEST(ScriptReader, LanguageNumbersComeFromOneReadOfTheLanguageFile) {
    testing::TempDir dir;
    // The position in this list is the language number the reader has to find, starting with 0 for
    // the default language.
    WriteLanguages(dir, {"", "SPANISH", "FRENCH"});
    dir.WriteFile("QUES1.DAT", "QUESNUMBER 1\nCHANGEUSER 30\nCHANGEVALUE \"FRENCH\"\n"
                               "QUESNUMBER 2\nCHANGEUSER 30\nCHANGEVALUE \"SPANISH\"\n"
                               "QUESNUMBER 3\nCHANGEUSER 30\nCHANGEVALUE \"GERMAN\"\n"
                               "QUESNUMBER 4\nCHANGEUSER 30\nCHANGEVALUE \"French\"\n"
                               "QUESNUMBER 5\nCHANGEUSER 30\nCHANGEVALUE 2\n");
    int opens = 0;
    // Returning 0 lets the operation go on as usual, so this hook only watches. It counts the
    // attempts to open the language file, which must be one although five questions set a
    // language.
    dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        if (op == dos::Op::Open && path.find("LANGDESC.DAT") != std::string::npos) ++opens;
        return 0;
    });
    QuestionStore store;
    std::vector<std::string> messages;
    bool ok = ReadQuestionnaire("QUES1.DAT", store, [&](std::string_view m) { messages.emplace_back(m); });
    // The hook refers to the local counter, so it must not outlive this test; it is removed before
    // ASSERT_TRUE, which would return from the function on failure.
    dos::SetFaultHook(nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(messages.empty());
    // GERMAN is not in the list and French differs in case, so both give 0. The bare 2 of question
    // 5 leaves the text empty, and the lookup then replaces the number 2 with 0.
    const int32_t expected[] = {2, 1, 0, 0, 0};  // names match exactly; a number is no name
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(store.Question(n).ChangeNumber, expected[n - 1]) << n;

    // Without the file: one message for the whole script, and every number 0.
    dos::Delete("LANGDESC.DAT");
    // The same store is read into again, so the reader has to clear the numbers found the first
    // time. The texts must survive the failed lookup, as the last line checks; 2 is the DOS error
    // for a file not found.
    messages.clear();
    ASSERT_TRUE(ReadQuestionnaire("QUES1.DAT", store, [&](std::string_view m) { messages.emplace_back(m); }));
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to open LANGDESC.DAT.  IoError: 2"});
    EXPECT_EQ(store.Question(1).ChangeNumber, 0);
    EXPECT_EQ(store.Question(1).ChangeValue, "FRENCH");
}

TEST(ScriptReader, AFileThatCannotBeReadLeavesEveryQuestionBlank) {
    testing::TempDir dir;
    QuestionStore store;
    QuestionRec q = BlankQuestion(3);
    q.Type = kTypeText;
    // Puts something into the store first, so that the blank questions found afterwards show that
    // the reader cleared it even though the file does not exist.
    store.PutQuestion(3, q);
    EXPECT_FALSE(ReadQuestionnaire("QUES9.DAT", store));
    for (int n = 1; n <= kQuestions; ++n) {
        QuestionRec blank = BlankQuestion(n);
        ASSERT_EQ(std::memcmp(&store.Question(n), &blank, sizeof blank), 0) << n;
    }
    EXPECT_FALSE(store.Modified());

    dir.WriteFile("QUES1.DAT", std::string(40000, 'x') + "\nTYPE 3\n");
    // Here the open succeeds and every read fails, the second way ReadQuestionnaire can return
    // false. Only the result is checked, not what the store holds.
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
        return op == dos::Op::Read ? dos::kReadFault : 0;
    });
    bool ok = ReadQuestionnaire("QUES1.DAT", store);
    dos::SetFaultHook(nullptr);
    EXPECT_FALSE(ok);
}

// A questionnaire with one question of every change kind, branches, limits and a transfer.
QuestionStore SampleStore() {
    QuestionStore s;
    s.ClearQuestions();
    QuestionRec q = BlankQuestion(1);
    // The quotes make the writer escape the prompt, and the change text below does the same for
    // CHANGEVALUE.
    q.Prompt = "Your \"handle\"?";
    q.Type = kTypeText;
    q.User = 9;
    q.Min = 2;
    q.Max = 25;
    q.Next = 2;
    q.ChangeUser = 9;
    q.ChangeValue = "ACME \"R\" Us";
    s.PutQuestion(1, q);

    q = BlankQuestion(2);
    q.Prompt = "Lines per page?";
    q.Type = kTypeNumeric;
    q.User = kFieldLinesPerPage;
    q.Min = -5;
    q.Max = 99;
    q.Next = 3;
    q.ChangeUser = kFieldBell;
    // Only the number is set for this yes/no field; the writer derives the Y from it, and
    // ChangeValue stays empty.
    q.ChangeNumber = 1;
    s.PutQuestion(2, q);

    q = BlankQuestion(3);
    q.Prompt = "Pick one";
    q.Type = kTypeChoice;
    q.Max = 10;  // not written for a Choice
    // Branches 1 and 3 have texts and branch 2 has none, so the script must skip from 1 to 3 and
    // keep the numbers.
    q.Branch[0].Text = "Red";
    q.Branch[0].Goto = 4;
    q.Branch[2].Text = "Blue \"navy\"";
    q.Branch[2].Goto = 5;
    q.JumpToQues = "QUESNEW";
    q.ChangeUser = kFieldLinesPerPage;
    q.ChangeNumber = 23;
    s.PutQuestion(3, q);

    q = BlankQuestion(4);
    q.Prompt = "Birthday?";
    q.Type = kTypeDate;
    q.User = kFieldBirthdate;
    q.Max = 8;  // not written for a Date
    q.Next = 5;
    // The kind of this field is None, so a CHANGEUSER line is expected without a CHANGEVALUE line
    // after it.
    q.ChangeUser = kFieldAlias;
    s.PutQuestion(4, q);

    q = BlankQuestion(5);
    q.Prompt = "Continue?";
    q.Type = kTypeYesNoBranch;
    q.Branch[0].Text = "Yes";
    q.Branch[0].Goto = 6;
    q.Branch[1].Text = "No";
    // A goto of 0 differs from the blank default of 6 and must be written as it is.
    q.Branch[1].Goto = 0;
    q.ChangeUser = 46;
    q.ChangeNumber = 0;
    s.PutQuestion(5, q);

    q = BlankQuestion(6);
    q.Prompt = "Thanks";
    q.Next = 77;  // an End question writes its prompt and type only
    s.PutQuestion(6, q);
    return s;
}

// The exact bytes expected for SampleStore, with the DOS line ends. A change to the sample, the
// column of the values, the comment texts or the order of the lines has to be made here too.
// Yes/no values have two blanks after CHANGEVALUE, texts and numbers one.
constexpr const char* kSampleScript =
    ";----\r\n"
    "QUESNUMBER 1\r\n"
    "PROMPT     \"Your \\\"handle\\\"?\"\r\n"
    "TYPE       4     ; Text\r\n"
    "USER       9     ; Company\r\n"
    "MIN        2     ; Minimum Length of field\r\n"
    "MAX        25     ; Maximum Length of field\r\n"
    "NEXT       2     ; Goto where?\r\n"
    "CHANGEUSER 9     ; Company\r\n"
    "CHANGEVALUE \"ACME \\\"R\\\" Us\"\r\n"
    ";----\r\n"
    "QUESNUMBER 2\r\n"
    "PROMPT     \"Lines per page?\"\r\n"
    "TYPE       3     ; Numeric\r\n"
    "USER       31     ; Lines per page\r\n"
    "MIN        -5     ; Minimum Length of field\r\n"
    "MAX        99     ; Maximum Length of field\r\n"
    "NEXT       3     ; Goto where?\r\n"
    "CHANGEUSER 21     ; Bell at login\r\n"
    "CHANGEVALUE  \"Y\"\r\n"
    ";----\r\n"
    "QUESNUMBER 3\r\n"
    "PROMPT     \"Pick one\"\r\n"
    "TYPE       1     ; Choice\r\n"
    "USER       0     ; None\r\n"
    "BRANCH     1,\"Red\",4\r\n"
    "BRANCH     3,\"Blue \\\"navy\\\"\",5\r\n"
    "JUMPTOQUES QUESNEW     ; Run Questionnaire\r\n"
    "CHANGEUSER 31     ; Lines per page\r\n"
    "CHANGEVALUE 23\r\n"
    ";----\r\n"
    "QUESNUMBER 4\r\n"
    "PROMPT     \"Birthday?\"\r\n"
    "TYPE       2     ; Date\r\n"
    "USER       61     ; Birthdate\r\n"
    "NEXT       5     ; Goto where?\r\n"
    "CHANGEUSER 59     ; Alias\r\n"
    ";----\r\n"
    "QUESNUMBER 5\r\n"
    "PROMPT     \"Continue?\"\r\n"
    "TYPE       7     ; Yes/No Branch\r\n"
    "USER       0     ; None\r\n"
    "BRANCH     1,\"Yes\",6\r\n"
    "BRANCH     2,\"No\",0\r\n"
    "CHANGEUSER 46     ; Hide deleted mail\r\n"
    "CHANGEVALUE  \"N\"\r\n"
    ";----\r\n"
    "QUESNUMBER 6\r\n"
    "PROMPT     \"Thanks\"\r\n"
    "TYPE       8     ; End\r\n";

TEST(ScriptWriter, WritesEveryKindOfLineInItsColumns) {
    testing::TempDir dir;
    QuestionStore s = SampleStore();
    // Confirms that filling the store marked it as changed; otherwise the check after the write
    // would say nothing.
    ASSERT_TRUE(s.Modified());
    ASSERT_TRUE(WriteQuestionnaire("QUES1.DAT", s));
    EXPECT_FALSE(s.Modified());
    EXPECT_EQ(dir.ReadFile("QUES1.DAT"), kSampleScript);

    // and it reads back: the Date's MAX and the End question's NEXT were not written
    QuestionStore back;
    ASSERT_TRUE(ReadQuestionnaire("QUES1.DAT", back));
    EXPECT_EQ(back.Question(4).Max, 0);
    EXPECT_EQ(back.Question(2).Min, -5);
    // The sample has 77 here, but an End question writes no NEXT, so reading gives the default of
    // question 6, which is 7.
    EXPECT_EQ(back.Question(6).Next, 7);
    EXPECT_EQ(back.Question(3).Branch[2].Text, "Blue \"navy\"");
    // The sample left this text empty and set only the number. The reader fills both from the
    // written "N", so a record can gain a text by being saved and loaded.
    EXPECT_EQ(back.Question(5).ChangeValue, "N");
}

TEST(ScriptWriter, WritesUpToTheQuestionAfterTheLastInUse) {
    QuestionStore s;
    s.ClearQuestions();
    // Nothing is in use, yet two questions are written, the least the writer allows.
    EXPECT_EQ(QuestionsToWrite(s), 2);  // every question End
    QuestionRec q = BlankQuestion(40);
    q.Type = kTypeYesNo;
    s.PutQuestion(40, q);
    EXPECT_EQ(QuestionsToWrite(s), 41);
    q = BlankQuestion(100);
    // The type None still counts as in use; only End does not. With question 100 in use the count
    // stops at 100, since there is no question 101 to close the script.
    q.Type = kTypeNone;
    s.PutQuestion(100, q);
    EXPECT_EQ(QuestionsToWrite(s), 100);

    testing::TempDir dir;
    QuestionStore empty;
    empty.ClearQuestions();
    ASSERT_TRUE(WriteQuestionnaire("QUES2.DAT", empty));
    EXPECT_EQ(dir.ReadFile("QUES2.DAT"),
              ";----\r\nQUESNUMBER 1\r\nTYPE       8     ; End\r\n;----\r\nQUESNUMBER 2\r\nTYPE       8     ; End\r\n");
}

// The Y and N of a Yes/No Branch question lead somewhere also when they have no texts.
TEST(ScriptWriter, YesNoBranchGotosWithoutTextsReadBack) {
    testing::TempDir dir;
    QuestionStore s;
    s.ClearQuestions();
    QuestionRec q = BlankQuestion(1);
    q.Prompt = "Do you run a BBS (Y/N)?";
    q.Type = kTypeYesNoBranch;
    // Both gotos differ from the default 2, so they can only read back correctly if the writer put
    // out BRANCH lines with empty texts, such as 1,"",9.
    q.Branch[0].Goto = 9;
    q.Branch[1].Goto = 20;
    s.PutQuestion(1, q);
    ASSERT_TRUE(WriteQuestionnaire("QUES3.DAT", s));
    QuestionStore back;
    ASSERT_TRUE(ReadQuestionnaire("QUES3.DAT", back));
    EXPECT_EQ(back.Question(1).Branch[0].Goto, 9);
    EXPECT_EQ(back.Question(1).Branch[1].Goto, 20);
    EXPECT_EQ(back.Question(1).Branch[0].Text, "");
}

// A write that fails (an error, or a full disk that takes only part of the text) leaves the
// questionnaire changed, and the old script as it was, with nothing beside it.
TEST(ScriptWriter, AFailedWriteLeavesTheQuestionnaireChangedAndTheOldScript) {
    testing::TempDir dir;
    QuestionStore s = SampleStore();
    // The directory does not exist, so the temporary file cannot even be created. The store must
    // still count as changed.
    EXPECT_FALSE(WriteQuestionnaire("C:\\NOWHERE\\QUES1.DAT", s));
    EXPECT_TRUE(s.Modified());
    dir.WriteFile("QUES1.DAT", "QUESNUMBER 1\r\nTYPE 8\r\n");
    // The first round reports an error on each write. The second reports success but accepts at
    // most 100 bytes at a time, as a full disk does; the sample script is longer than that, so the
    // shortfall has to be detected from the count. The store stays changed after the first round,
    // so both start alike.
    for (bool error : {true, false}) {
        dos::SetFaultHook([error](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
            if (op != dos::Op::Write) return 0;
            if (error) return dos::kWriteFault;
            count = count > 100 ? 100 : count;
            return 0;
        });
        bool ok = WriteQuestionnaire("QUES1.DAT", s);
        dos::SetFaultHook(nullptr);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(s.Modified());
        EXPECT_EQ(dir.ReadFile("QUES1.DAT"), "QUESNUMBER 1\r\nTYPE 8\r\n") << error;
        dos::SearchRec f;
        // Finding the old script and then nothing more proves that the temporary file was deleted,
        // whatever its name was.
        EXPECT_EQ(dos::FindFirst("*.*", 0, f), 0);
        EXPECT_EQ(f.Name, "QUES1.DAT");
        EXPECT_EQ(dos::FindNext(f), dos::kNoMoreFiles);
    }
}

// --- Round trip ------------------------------------------------------------------------------

class RandomQuestionnaire {
public:
    // The seed alone decides the whole questionnaire, so a failure that names its seed can be
    // repeated. Adding or reordering draws from the generator changes what every seed produces.
    explicit RandomQuestionnaire(uint32_t seed) : rng_(seed) {}

    // A questionnaire whose every field is one the script carries, so that writing and reading
    // it gives the same bytes back.
    QuestionStore Make(const std::vector<std::string>& languages) {
        QuestionStore s;
        s.ClearQuestions();
        // Questions are drawn in full first, since the last one in use is known only when all are
        // there. The loop after this blanks the tail the writer would leave out, which may hold
        // End questions with prompts.
        for (int n = 1; n <= kQuestions; ++n) s.PutQuestion(n, Question(n, languages));
        // what follows the question after the last in use is not written
        for (int n = QuestionsToWrite(s) + 1; n <= kQuestions; ++n) s.PutQuestion(n, BlankQuestion(n));
        return s;
    }

private:
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::string Text(size_t maxLen) {
        // Weighted towards characters that mean something in a script: quotes, backslashes,
        // semicolons, commas, blanks and signs, along with bytes above 127. A text may start or
        // end with any of them, so trimming inside quotes or a wrong closing quote would show.
        static const std::string alphabet =
            "abcXYZ 019@;'\"\\,$-\x80\x9B\xB3\xDB\xE1\xFF";
        std::string s(size_t(Int(0, int(maxLen))), ' ');
        for (char& c : s) c = alphabet[size_t(Int(0, int(alphabet.size()) - 1))];
        return s;
    }

    QuestionRec Question(int n, const std::vector<std::string>& languages) {
        QuestionRec q = BlankQuestion(n);
        q.Prompt = Text(75);
        // End gets an extra chance of one in ten, on top of its share in the even draw, so that
        // End questions turn up between others and not only at the tail.
        q.Type = uint8_t(Int(0, 9) == 0 ? kTypeEnd : Int(0, kQuestionTypes - 1));
        // Returns with the other fields still blank, because the script carries only the prompt
        // and type of an End question.
        if (q.Type == kTypeEnd) return q;
        q.User = uint8_t(Int(0, kUserFields - 1));
        q.Min = Int(0, 3) == 0 ? 0 : int32_t(rng_());
        // Other types keep the blank 0, as the writer drops their MAX and a random value could not
        // read back.
        if (q.Type == kTypeNumeric || q.Type == kTypeText) q.Max = int32_t(rng_());
        if (HasBranches(q.Type)) {
            for (auto& b : q.Branch) {
                if (Int(0, 2) == 0) continue;
                b.Text = Text(60);
                // An empty text would make the writer skip the branch and lose its goto. Branches
                // passed over above keep their blank defaults, which the reader restores by
                // itself.
                if (b.Text.empty()) b.Text = "x";
                // Stays within 8 bits because ReadBranch keeps no more of a goto. NEXT below has
                // the full 16 bits, so it is drawn from 0 to 65535.
                b.Goto = uint16_t(Int(0, 255));
            }
        } else {
            q.Next = uint16_t(Int(0, 65535));
        }
        if (Int(0, 2) == 0) {
            // One to eight characters: an empty name writes no line and a longer one would be cut.
            // JUMPTOQUES is written without quotes, so the letters below include no blank, which
            // trimming could remove, and no semicolon, which would start a comment.
            std::string jump(size_t(Int(1, 8)), 'Q');
            for (char& c : jump) c = "QUES0123456789$NEWDATCLOS"[Int(0, 24)];
            q.JumpToQues = jump;
        }
        q.ChangeUser = uint8_t(Int(0, kUserFields - 1));
        if (q.ChangeUser == 0) return q;
        switch (ScriptValueKindOf(q.ChangeUser)) {
        case ScriptValueKind::Text:
            if (q.ChangeUser == kFieldLanguage) {
                // Number and text must belong together, since the reader sets the number by
                // looking up the text. The test writes the same list to LANGDESC.DAT, so positions
                // agree.
                q.ChangeNumber = Int(0, int(languages.size()) - 1);
                q.ChangeValue = languages[size_t(int32_t(q.ChangeNumber))];
            } else if (q.ChangeUser == kFieldPacker) {
                // Built with an explicit length of one, so the zero character becomes a text of
                // one character and not an empty one. It has to pass through the file like the
                // others.
                q.ChangeValue = std::string(1, "Z\0\xFF"[Int(0, 2)]);
            } else {
                q.ChangeValue = Text(60);
                // The reader sets the number to 1 for a text that happens to be just "Y", and to 0
                // for the others, so the record must hold the same before it is written.
                q.ChangeNumber = q.ChangeValue == "Y" ? 1 : 0;
            }
            break;
        case ScriptValueKind::YesNo:
            q.ChangeNumber = Int(0, 1);
            // The writer uses only the number, but the reader fills in the text as well; without
            // it the bytes would differ. Numeric fields are the other way round: their value has
            // no quotes, so the text must stay empty.
            q.ChangeValue = q.ChangeNumber == 1 ? "Y" : "N";
            break;
        case ScriptValueKind::Number: q.ChangeNumber = int32_t(rng_()); break;
        case ScriptValueKind::None: break;
        }
        return q;
    }

    std::mt19937 rng_;
};

TEST(ScriptRoundTrip, EveryFieldOfRandomQuestionnairesReadsBackAsWritten) {
    testing::TempDir dir;
    const std::vector<std::string> languages = {"", "SPANISH", "FRENCH"};
    // Has to be in place before the first read, as the reader falls back on LANGDESC.DAT in the
    // current directory when no other name is passed.
    WriteLanguages(dir, languages);
    const char* fields[] = {"Prompt", "Jump", "Min", "Max", "Next", "Type", "User",
                            "ChangeUser", "ChangeValue", "ChangeNumber"};
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        QuestionStore written = RandomQuestionnaire(seed).Make(languages);
        // Each seed writes over the script of the one before, so replacing an existing file is
        // exercised as well.
        ASSERT_TRUE(WriteQuestionnaire("QUES7.DAT", written));
        QuestionStore read;
        ASSERT_TRUE(ReadQuestionnaire("QUES7.DAT", read));
        for (int n = 1; n <= kQuestions; ++n) {
            const QuestionRec &w = written.Question(n), &r = read.Question(n);
            // The byte comparison decides; the named fields below only tell which one is wrong.
            // Should they all agree, the ADD_FAILURE after them still fails the test.
            if (std::memcmp(&w, &r, sizeof w) == 0) continue;
            for (const char* f : fields) EXPECT_EQ(Field(r, f), Field(w, f)) << "seed " << seed << " question " << n << " " << f;
            for (int b = 1; b <= kBranches; ++b)
                for (const char* part : {".Text", ".Goto"}) {
                    std::string f = "Branch" + std::to_string(b) + part;
                    EXPECT_EQ(Field(r, f), Field(w, f)) << "seed " << seed << " question " << n << " " << f;
                }
            ADD_FAILURE() << "seed " << seed << " question " << n << " differs";
            // Stops at the first question that differs, as one fault would otherwise fill the
            // output for many questions and seeds.
            return;
        }
    }
}

TEST(SampleQuestionnaire, HoldsEveryTypeAndLeadsFromQuestionToQuestion) {
    mkhome::TempHome home;
    QuestionStore s;
    std::vector<std::string> messages;
    ASSERT_TRUE(ReadQuestionnaire(home.Dos("QUES\\QUES1.DAT"), s, [&](std::string_view m) { messages.emplace_back(m); }));
    // Only language problems are reported through this callback, so an empty list means that every
    // language lookup the sample needs found its file readable.
    EXPECT_TRUE(messages.empty());
    std::vector<bool> types(kQuestionTypes);
    const int last = s.LastQuestionInUse();
    // Goes one past the last question in use so that the closing End question is visited and its
    // type ticked off too.
    for (int n = 1; n <= last + 1; ++n) {
        const QuestionRec& q = s.Question(n);
        types[q.Type] = true;
        if (q.Type == kTypeEnd) continue;
        std::vector<int> targets;
        if (HasBranches(q.Type)) {
            for (const auto& b : q.Branch)
                if (!b.Text.empty()) targets.push_back(b.Goto);
            // A branching question with fewer than two written choices would offer the caller no
            // real choice.
            EXPECT_GE(targets.size(), 2u) << n;
        } else {
            targets.push_back(q.Next);
        }
        for (int t : targets) {
            // Targets that always lie further on rule out loops, and none may pass the closing End
            // question, so each path through the sample comes to an end.
            EXPECT_GT(t, n) << n;  // forwards only: the test run ends
            EXPECT_LE(t, last + 1) << n;
        }
    }
    for (int t = 0; t < kQuestionTypes; ++t) EXPECT_TRUE(types[size_t(t)]) << QuestionTypeName(uint8_t(t));
}

// --- Names and places ---------------------------------------------------------------------------

TEST(ScriptNames, ValidQuestionnaireNames) {
    // The valid names cover the three fixed words, lower case, a full path and both ways to write
    // hexadecimal. The refused ones include a leading 0, a $ or H without digits, and a path where
    // only the directory looks like a questionnaire name.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"QUES1.DAT", true},    {"QUES9999", true},        {"QUESNEW.DAT", true},  {"quesnew.dat", true},
        {"QUESCLOS", true},     {"QUESDATE.DAT", true},    {"C:\\BBS\\QUES\\QUES12.DAT", true},
        {"QUES12345.DAT", true}, /* cut to QUES1234 */     {"QUES$FF", true},      {"QUES$0F", true},
        {"QUESFFH", true},      {"QUES0", false},          {"QUES01", false},      {"QUES0FH", false},
        {"QUES", false},        {"QUES.DAT", false},       {"QUESX", false},       {"QUES$", false},
        {"QUESH", false},       {"QUES-1", false},         {"QUESNEWS", false},    {"SURVEY.DAT", false},
        {"C:\\QUES1\\SURVEY.DAT", false},
    };
    for (auto c : cases) EXPECT_EQ(IsValidQuesName(c.name), c.valid) << c.name;
}

TEST(ScriptNames, ExtensionsAndDirectories) {
    EXPECT_EQ(ForceDatExtension("C:\\BBS\\QUES\\QUES1.TXT"), "C:\\BBS\\QUES\\QUES1.DAT");
    // The dot in the directory must be left alone and the extension added at the end.
    EXPECT_EQ(ForceDatExtension("C:\\BBS.OLD\\QUES1"), "C:\\BBS.OLD\\QUES1.DAT");
    // A name of more than eight characters is kept as DOS keeps it: the questionnaire the name
    // check took, and one that a directory list shows.
    EXPECT_EQ(ForceDatExtension("C:\\BBS\\QUES\\QUES12345"), "C:\\BBS\\QUES\\QUES1234.DAT");
    EXPECT_EQ(ForceDatExtension("C:\\BBS.OLD\\QUESDATE1.TXT"), "C:\\BBS.OLD\\QUESDATE.DAT");
    EXPECT_EQ(DefaultDatExtension("QUESNEW"), "QUESNEW.DAT");
    EXPECT_EQ(DefaultDatExtension("QUESNEW.BAK"), "QUESNEW.BAK");
    EXPECT_EQ(QuestionnaireDir("C:\\BBS\\QUES\\", ""), "C:\\BBS\\QUES\\");
    EXPECT_EQ(QuestionnaireDir("C:\\BBS\\QUES\\", "SPANISH"), "C:\\BBS\\QUES\\SPANISH");
    // With or without a backslash at the end of the questionnaire directory, the result for a
    // language is the same. For the default language the path comes back exactly as given.
    EXPECT_EQ(QuestionnaireDir("C:\\BBS\\QUES", "SPANISH"), "C:\\BBS\\QUES\\SPANISH");
    EXPECT_EQ(JoinDosPath("C:\\BBS\\QUES\\SPANISH", "QUES1.DAT"), "C:\\BBS\\QUES\\SPANISH\\QUES1.DAT");
    EXPECT_EQ(JoinDosPath("C:\\BBS\\QUES\\", "QUES1.DAT"), "C:\\BBS\\QUES\\QUES1.DAT");
    EXPECT_EQ(JoinDosPath("", "QUES1.DAT"), "QUES1.DAT");
}

}  // namespace
}  // namespace tv::survedit
