#include "survedit/survedit.h"

#include "platform/dosfs.h"
#include "survedit/test_support.h"

namespace tv::survedit {
namespace {

using MainLoopTest = testing::EditorTest;

TEST_F(MainLoopTest, EachLanguageChosenOpensTheQuestionList) {
    // A script of the command line first; then SPANISH; then Esc in the picker ends the loop.
    Type({"<Esc>", "<Down><Enter>", "<Esc>", "<Esc>"});
    RunMainLoop(true);
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(session().language, "SPANISH");
    ASSERT_GE(shots.size(), 2u);
    EXPECT_NE(shots[0].find(" Loaded: "), std::string::npos);  // the list came first
    EXPECT_EQ(shots[0].find(" Languages "), std::string::npos);
    EXPECT_TRUE(Saw(" Languages "));
}

TEST_F(MainLoopTest, OneLanguageOrNoneShowsNoPicker) {
    std::string langs;
    ASSERT_EQ(dos::ReadWholeFile("LANGDESC.DAT", langs), 0);
    ASSERT_EQ(dos::WriteWholeFile("LANGDESC.DAT", langs.substr(0, sizeof(LangDescRec))), 0);
    session().language = "SPANISH";
    Type({"<Esc>"});
    RunMainLoop(false);  // leaving the list ends the program
    EXPECT_FALSE(Saw(" Languages "));
    EXPECT_EQ(session().language, "");
    EXPECT_TRUE(pieces.empty());

    ASSERT_EQ(dos::Delete("LANGDESC.DAT"), 0);
    Type({"<Enter>", "<Esc>"});
    RunMainLoop(false);
    EXPECT_TRUE(Saw("Unable to open LANGDESC.DAT.  IoError: 2"));
    EXPECT_FALSE(Saw(" Languages "));
    EXPECT_TRUE(pieces.empty());
}

}  // namespace
}  // namespace tv::survedit
