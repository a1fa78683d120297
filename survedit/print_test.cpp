/*
 * Prints the sample questionnaire to files and to replaced print commands, and compares the bytes
 * with a listing made directly by WriteListing. The second test goes through the dialog with typed
 * keys and checks the message and file of each case.
 */
#include "survedit/print.h"

#include <sstream>

#include "platform/printer.h"
#include "survedit/listing.h"
#include "survedit/pickers.h"
#include "survedit/test_support.h"

namespace tv::survedit {
namespace {

class PrintTest : public testing::EditorTest {
protected:
    std::string Expected() {
        ShownNames shown;
        std::ostringstream out;
        // EXPECT and not ASSERT, because a failed ASSERT returns without a value and does not
        // compile in a function that returns a string.
        EXPECT_TRUE(WriteListing(out, store(), shown.names));
        return out.str();
    }
};

// Replaces the print command for one block. The old command is copied before the new one is moved
// in, and the destructor puts it back however the block is left.
struct ScopedPrintCommand {
    explicit ScopedPrintCommand(std::vector<std::string> c) : saved(printer::PrintCommand()) {
        printer::PrintCommand() = std::move(c);
    }
    ~ScopedPrintCommand() { printer::PrintCommand() = saved; }
    std::vector<std::string> saved;
};

TEST_F(PrintTest, ListingGoesToAFileOrThePrinter) {
    const std::string expected = Expected();
    // Makes sure the listing has real content with CR LF line ends, so the comparisons below
    // cannot succeed on two empty texts.
    ASSERT_NE(expected.find("  2. @0E@How did you find us?\r\n"), std::string::npos);
    EXPECT_EQ(PrintQuestionnaire("  "), kPrintNoTarget);
    EXPECT_EQ(PrintQuestionnaire("LIST.TXT"), kPrintDone);
    EXPECT_EQ(home.ReadFile("BBS/LIST.TXT"), expected);
    EXPECT_EQ(PrintQuestionnaire("C:\\NOWHERE\\LIST.TXT"), kPrintFailed);

    const std::string printed = home.Linux("printed.txt");
    {
        // tee copies its input to the file named, which makes the bytes of the print job readable
        // afterwards.
        ScopedPrintCommand use({"tee", printed});
        EXPECT_EQ(PrintQuestionnaire("prn"), kPrintDone);
    }
    EXPECT_EQ(home.ReadFile("printed.txt"), expected);
    EXPECT_FALSE(home.Exists("BBS/PRN"));  // the device is not a file
    {
        // This command starts but ends with a failure code, so the error shows only once the job
        // has run; the next block names a command that does not exist.
        ScopedPrintCommand use({"false"});
        EXPECT_EQ(PrintQuestionnaire("LPT1:"), kPrintFailed);
    }
    {
        ScopedPrintCommand use({"no-such-print-command-here"});
        EXPECT_EQ(PrintQuestionnaire("LPT2"), kPrintFailed);
    }
}

// 60 characters long; with "\LIST.TXT" the path has 69, two more than the target field holds.
constexpr const char* kDeep = "C:\\BBS\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";

TEST_F(PrintTest, DialogPrintsPicksAndCloses) {
    // The typing comes in pieces, one for each stage: the dialog, the file picker and the final
    // Enter for the message box.
    const struct {
        std::vector<std::string> keys;
        const char* message;  // nullptr: none
        const char* file;     // the file printed to, under the drive
    } cases[] = {
        {{"<^Y>LIST2.TXT<F10>", "<Enter>"}, kPrintDone, "BBS/LIST2.TXT"},
        {{"<^Y><F10>", "<Enter>"}, kPrintNoTarget, nullptr},
        // typed at once, a name replaces the one shown; after a move it edits it
        {{"LIST3.TXT<F10>", "<Enter>"}, kPrintDone, "BBS/LIST3.TXT"},
        {{"<End>X<F10>", "<Enter>"}, kPrintDone, "BBS/PRNX"},
        {{"<Esc>"}, nullptr, nullptr},
        {{"<F2>", "<^Y>PICKED.TXT<Enter>", "<F10>", "<Enter>"}, kPrintDone, "BBS/PICKED.TXT"},
        // a file whose path (69 characters) the target cannot hold is refused, not cut
        {{"<F2>", std::string("<^Y>") + kDeep + "<Enter>", "<End><Enter>", "<Enter>", "<Esc>", "<Esc>"}, nullptr,
         nullptr},
    };
    // The file must exist to be picked in the last case; its text "old" proves at the end that
    // nothing was printed over it.
    home.WriteFile("BBS/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/LIST.TXT", "old");
    for (const auto& c : cases) {
        // Searches from this mark see only the screens of the present case, not the same messages
        // of earlier ones.
        const size_t from = Mark();
        Type(c.keys);
        RunPrintDialog();
        // Keys left over would mean that the dialog closed sooner than the case expects.
        EXPECT_TRUE(pieces.empty()) << c.keys[0];
        EXPECT_TRUE(Saw(" Print Questionnaire ", from));
        EXPECT_TRUE(Saw("Print to : PRN", from)) << c.keys[0];
        // The == compares pointers, not texts, so the table has to use these same constants. With
        // nullptr both messages must be absent.
        for (const char* m : {kPrintDone, kPrintNoTarget})
            EXPECT_EQ(Saw(m, from), c.message == m) << c.keys[0] << " " << m;
        if (c.file) {
            EXPECT_EQ(home.ReadFile(c.file), Expected()) << c.keys[0];
        }
    }
    EXPECT_TRUE(Saw(" PRINT TO "));
    EXPECT_TRUE(Saw("The path is longer than 67 characters"));
    EXPECT_EQ(home.ReadFile("BBS/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/LIST.TXT"), "old");
}

}  // namespace
}  // namespace tv::survedit
