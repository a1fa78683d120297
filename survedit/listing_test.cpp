#include "survedit/listing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

namespace tv::survedit {
namespace {

struct Names {
    PackerRec packers[10] = {};
    std::vector<LangDescRec> languages;
    Names() {
        for (auto& p : packers) p.Key = ' ';
        packers[0].Key = 'Z';
        packers[0].Description = "ZIP archives";
        packers[1].Key = 'A';
        packers[1].Description = "ARJ archives";
        languages.resize(2);
        languages[0] = LangDescRec{};
        languages[1] = LangDescRec{};
        languages[1].Name = "SPANISH";
    }
    ValueNames Get() const { return ValueNames{&languages, &packers}; }
};

QuestionStore ListedStore() {
    QuestionStore s;
    s.ClearQuestions();
    auto put = [&](int n, auto set) {
        QuestionRec q = BlankQuestion(n);
        set(q);
        s.PutQuestion(n, q);
    };
    put(1, [](QuestionRec& q) {
        q.Prompt = "@0B@What is your name?";
        q.Type = kTypeText;
        q.User = 9;
        q.Min = 3;
        q.Max = 25;
        q.Next = 2;
        q.ChangeUser = 9;
        q.ChangeValue = "ACME";
    });
    put(2, [](QuestionRec& q) {
        q.Prompt = "How many lines?";
        q.Type = kTypeNumeric;
        q.User = kFieldLinesPerPage;
        q.Min = -5;
        q.Next = 3;
        q.ChangeUser = kFieldLinesPerPage;
        q.ChangeNumber = 23;
    });
    put(3, [](QuestionRec& q) {
        q.Prompt = "Pick a colour";
        q.Type = kTypeChoice;
        q.Branch[1].Text = "Red";
        q.Branch[1].Goto = 4;
        q.Branch[4].Text = "Blue";
        q.Branch[4].Goto = 6;
        q.ChangeUser = kFieldDisplay;
        q.ChangeNumber = 1;
    });
    put(4, [](QuestionRec& q) {
        q.Prompt = "Alias?";
        q.Type = kTypeAlias;
        q.User = kFieldAlias;
        q.Min = 2;
        q.Next = 5;
        q.ChangeUser = kFieldLanguage;
        q.ChangeNumber = 1;
    });
    put(5, [](QuestionRec& q) {
        q.Prompt = "Hot keys?";
        q.Type = kTypeYesNo;
        q.User = kFieldHotkey;
        q.Next = 6;
        q.ChangeUser = kFieldPacker;
        q.ChangeValue = "Z";
    });
    put(6, [](QuestionRec& q) {
        q.Prompt = "Go on?";
        q.Type = kTypeYesNoBranch;
        q.Branch[0].Text = "Yes";
        q.Branch[0].Goto = 7;
        q.Branch[1].Text = "No";
        q.Branch[1].Goto = 0;
        q.ChangeUser = kFieldSecurity;
        q.ChangeValue = "NORMAL";
    });
    put(8, [](QuestionRec& q) {
        q.Prompt = "Birthday?";
        q.Type = kTypeDate;
        q.User = kFieldBirthdate;
        q.Next = 101;
        q.ChangeUser = kFieldBell;
        q.ChangeNumber = 1;
    });
    return s;
}

constexpr const char* kListing =
    "  1. @0B@What is your name?\r\n"
    "     TYPE: Text              Change user: Company              Branch: 2\r\n"
    "     User field: Company    Change value: ACME\r\n"
    "     Min length: 3                Max length: 25\r\n"
    "  2. How many lines?\r\n"
    "     TYPE: Numeric           Change user: Lines per page       Branch: 3\r\n"
    "     User field: Lines per pChange value: 23\r\n"
    "      Min value: -5                Max value: 0\r\n"
    "  3. Pick a colour\r\n"
    "     TYPE: Choice            Change user: Display              Branch: MUL\r\n"
    "     User field: None       Change value: ANSI\r\n"
    "      1. Red                                                                 >4\r\n"
    "      2. Blue                                                                >6\r\n"
    "  4. Alias?\r\n"
    "     TYPE: Alias             Change user: Language prompts & meBranch: 5\r\n"
    "     User field: Alias      Change value: SPANISH\r\n"
    "     Min length: 2\r\n"
    "  5. Hot keys?\r\n"
    "     TYPE: Yes/No            Change user: Packer               Branch: 6\r\n"
    "     User field: Hotkey     Change value: Z - ZIP archives\r\n"
    "  6. Go on?\r\n"
    "     TYPE: Yes/No Branch     Change user: Security Level       Branch: MUL\r\n"
    "     User field: None       Change value: NORMAL\r\n"
    "      1. Yes                                                                 >7\r\n"
    "      2. No                                                                  >0\r\n"
    "  7. \r\n"
    "     TYPE: End               Change user: None                 Branch: 8\r\n"
    "     User field: None       Change value: \r\n"
    "  8. Birthday?\r\n"
    "     TYPE: Date              Change user: Bell at login        Branch: 101\r\n"
    "     User field: Birthdate  Change value: Yes\r\n";

TEST(Listing, ListsEveryQuestionUpToTheLastInUse) {
    testing::TempDir dir;
    Names names;
    QuestionStore s = ListedStore();
    std::ostringstream out;
    std::vector<std::pair<int, int>> progress;
    ASSERT_TRUE(WriteListing(out, s, names.Get(), [&](int i, int n) { progress.emplace_back(i, n); }));
    EXPECT_EQ(out.str(), kListing);
    ASSERT_EQ(progress.size(), 8u);
    EXPECT_EQ(progress.front(), std::make_pair(1, 8));
    EXPECT_EQ(progress.back(), std::make_pair(8, 8));

    ASSERT_TRUE(WriteListingFile("C:\\QUES.LST", s, names.Get()));
    EXPECT_EQ(dir.ReadFile("QUES.LST"), kListing);
}

TEST(Listing, HowManyQuestionsAreListed) {
    Names names;
    QuestionStore s;
    s.ClearQuestions();
    std::ostringstream empty;
    ASSERT_TRUE(WriteListing(empty, s, names.Get()));
    EXPECT_EQ(empty.str(),
              "  1. \r\n"
              "     TYPE: End               Change user: None                 Branch: 2\r\n"
              "     User field: None       Change value: \r\n");

    QuestionRec q = BlankQuestion(100);
    q.Type = kTypeSS;
    s.PutQuestion(100, q);
    EXPECT_EQ(QuestionsToList(s), 100);
    std::ostringstream all;
    ASSERT_TRUE(WriteListing(all, s, names.Get()));
    EXPECT_NE(all.str().find("\r\n 99. \r\n"), std::string::npos);
    EXPECT_NE(all.str().find("\r\n100. \r\n     TYPE: SS"), std::string::npos);
    EXPECT_NE(all.str().find("\r\n     Min length: 0\r\n"), std::string::npos);
}

TEST(Listing, ATargetThatCannotBeWrittenFails) {
    testing::TempDir dir;
    Names names;
    QuestionStore s = ListedStore();
    EXPECT_FALSE(WriteListingFile("C:\\NOWHERE\\QUES.LST", s, names.Get()));
    EXPECT_FALSE(WriteListingFile("", s, names.Get()));
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
        return op == dos::Op::Write ? dos::kWriteFault : 0;
    });
    bool ok = WriteListingFile("C:\\QUES.LST", s, names.Get());
    dos::SetFaultHook(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(dir.Exists("QUES.LST"));  // a partly written file stays

    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(WriteListing(broken, s, names.Get()));
}

}  // namespace
}  // namespace tv::survedit
