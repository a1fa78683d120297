/*
 * Checks the catalogue reader against files written to a temporary directory. Each test opens a
 * file, lists sections into a reused vector and compares names joined with descriptions, or an
 * entry's text lines. The cases cover line endings, cut lengths, the entry limit, incomplete
 * entries and a file that does not exist.
 */
#include "draw/catalog.h"

#include <gtest/gtest.h>

#include "tools/testing/temp_dir.h"

using namespace tv;
using namespace tv::draw;

namespace {

std::vector<std::string> Names(const std::vector<CatalogEntry>& entries) {
    std::vector<std::string> out;
    for (const CatalogEntry& e : entries) out.push_back(e.name + "|" + e.description);
    return out;
}

TEST(Catalog, SectionsEntriesAndTheirText) {
    tv::testing::TempDir dir;
    dir.WriteFile("TVDRAW.DAT",
                  "a note before any section\r\n"
                  "[Display]\r\n"
                  "WELCOME\r\nShown first\r\nline one\r\nline two\r\n!\r\n"
                  "LONGNAME12345\r\n" + std::string(70, 'd') + "\r\n!\r\n"
                  "[Help]\n"          // lines may end in LF alone
                  "HLPR\nRead\nabout R\n!\n"
                  "[Display2]\r\nX\r\nY\r\n!\r\n\x1A[Questionnaire]\r\nQ\r\nq\r\n!\r\n");
    CatalogFile cat;
    ASSERT_EQ(cat.Open(), 0);
    std::vector<CatalogEntry> e;
    ASSERT_TRUE(ReadCatalogSection(cat, "Display", e));
    // names keep 8 characters, descriptions 61; the section ends at the next header
    EXPECT_EQ(Names(e), (std::vector<std::string>{"WELCOME|Shown first", "LONGNAME|" + std::string(61, 'd')}));
    // Listing has already moved past the whole section, so this relies on the seek to the stored
    // offset.
    EXPECT_EQ(CatalogEntryText(cat, e[0]), (std::vector<std::string>{"line one", "line two"}));
    // This entry's offset is not 0 but points straight at its "!" line, so the loop stops before
    // adding anything.
    EXPECT_TRUE(CatalogEntryText(cat, e[1]).empty());
    ASSERT_TRUE(ReadCatalogSection(cat, "Help", e));
    EXPECT_EQ(Names(e), std::vector<std::string>{"HLPR|Read"});
    EXPECT_EQ(CatalogEntryText(cat, e[0]), std::vector<std::string>{"about R"});
    // the header must match exactly; ^Z ends the file
    EXPECT_FALSE(ReadCatalogSection(cat, "display", e));
    EXPECT_TRUE(ReadCatalogSection(cat, "Display2", e));
    // The section stands after the ^Z and was dropped on opening. The vector still held the
    // Display2 entry, so the next check shows that a failed call empties it.
    EXPECT_FALSE(ReadCatalogSection(cat, "Questionnaire", e));
    EXPECT_TRUE(e.empty());
}

TEST(Catalog, AtMostAHundredEntriesAndMalformedSections) {
    tv::testing::TempDir dir;
    std::string many = "[Display]\r\n";
    for (int i = 0; i < 150; ++i) many += "F" + std::to_string(i) + "\r\nfile " + std::to_string(i) + "\r\n!\r\n";
    many += "[Help]\r\nONLYNAME\r\n";  // an entry without its description
    dir.WriteFile("TVDRAW.DAT", many);
    CatalogFile cat;
    ASSERT_EQ(cat.Open(), 0);
    std::vector<CatalogEntry> e;
    ASSERT_TRUE(ReadCatalogSection(cat, "Display", e));
    // Counting stops at the hundredth "!", so F0 to F99 are kept and the other 50 entries are
    // ignored.
    ASSERT_EQ(e.size(), 100u);
    EXPECT_EQ(e.back().name, "F99");
    EXPECT_TRUE(ReadCatalogSection(cat, "Help", e));  // no "!" line: no entry at all
    EXPECT_TRUE(e.empty());
    dir.WriteFile("TVDRAW.DAT", "[Help]\r\nONLYNAME\r\n!\r\n");
    // Opening again on the same object replaces the earlier text; without it the reader would
    // still see the old contents.
    ASSERT_EQ(cat.Open(), 0);
    ASSERT_TRUE(ReadCatalogSection(cat, "Help", e));  // a name alone: no description, no text
    EXPECT_EQ(Names(e), std::vector<std::string>{"ONLYNAME|"});
    EXPECT_TRUE(CatalogEntryText(cat, e[0]).empty());
    dir.WriteFile("TVDRAW.DAT", "[Help]\r\n!\r\n");
    ASSERT_EQ(cat.Open(), 0);
    // The single "!" counts as one entry, but the second pass takes it as the name and then meets
    // the end of the file.
    EXPECT_FALSE(ReadCatalogSection(cat, "Help", e));  // the entry lacks its description line
    CatalogFile missing;
    // 2 is the DOS code for a file not found.
    EXPECT_EQ(missing.Open("NOSUCH.DAT"), 2);
}

}  // namespace
