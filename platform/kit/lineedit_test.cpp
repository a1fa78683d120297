#include "platform/kit/lineedit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/kit/cmdproc.h"
#include "platform/kit/script.h"
#include "tools/testing/scoped_locale.h"
#include "tools/testing/temp_dir.h"

using namespace tv;
using namespace tv::kit;

namespace {

// What a field must hold: the characters of its editable positions in order (the literals of the
// picture never move), the cursor as an index among those positions, and the sideways scroll.
struct FieldModel {
    std::string picture;
    std::vector<int> places;  // the editable positions
    std::string text;         // one character per place
    std::string original;
    int at = 0, scroll = 0, width = 1;
    bool insert = true;

    FieldModel(std::string pic, int w, const std::string& start) : picture(std::move(pic)), width(w) {
        for (int i = 0; i < int(picture.size()); ++i)
            if (IsMaskChar(picture[size_t(i)])) places.push_back(i);
        text.assign(places.size(), ' ');
        for (size_t k = 0; k < places.size(); ++k)
            if (size_t(places[k]) < start.size()) text[k] = start[size_t(places[k])];
        original = text;
    }
    int Places() const { return int(places.size()); }
    int Pos() const { return places[size_t(at)]; }
    void Show() {
        if (Pos() < scroll) scroll = Pos();
        if (Pos() >= scroll + width) scroll = Pos() - width + 1;
    }
    std::string Buffer() const {
        std::string b = picture;
        for (size_t k = 0; k < places.size(); ++k) b[size_t(places[k])] = text[k];
        return b;
    }
    // The place after the last character typed (the last place when the field is full).
    int End() const {
        int end = 0;
        for (int k = 0; k < Places(); ++k)
            if (text[size_t(k)] != ' ') end = k + 1;
        return std::min(end, Places() - 1);
    }
    void Erase(int k) {
        text.erase(size_t(k), 1);
        text += ' ';
    }
    void Type(char ch) {
        char out;
        if (!PictureAccepts(picture[size_t(Pos())], ch, out)) return;
        if (insert && Places() > 1) {
            if (text.back() != ' ') return;  // full: nothing falls off the end
            text.pop_back();
            text.insert(size_t(at), 1, out);
        } else {
            text[size_t(at)] = out;
        }
        at = std::min(at + 1, Places() - 1);
    }
};

struct Op {
    uint16_t cmd;
    char ch;
};

void Check(const LineEditor& ed, const FieldModel& m, const std::string& where) {
    ASSERT_EQ(ed.Buffer(), m.Buffer()) << where;
    ASSERT_EQ(ed.Cursor(), m.Pos()) << where;
    ASSERT_EQ(ed.Scroll(), m.scroll) << where;
    ASSERT_EQ(ed.Insert(), m.insert) << where;
}

// Random editing commands on fields of plain and of literal pictures, each compared with the model.
TEST(LineEditor, RandomCommandsKeepTheFieldAsTheModelHoldsIt) {
    KitTest kit;
    struct Case {
        const char* picture;
        int width;
        const char* start;
        bool words;  // the word commands are tried (the model knows words only without literals)
    };
    const Case cases[] = {
        {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 12, "abc def", true},
        {"XXXXX", 5, "", true},
        {"X", 1, "q", true},
        {"XXXXXXXXXXXXXXXXXXXX", 30, "one two  three", true},
        {"(999) 999-9999", 8, "(555) 12", false},
        {"99/99/99", 8, "12/", false},
        {"[mm/yy]", 3, "", false},
    };
    const std::string chars = "ab 1 9x";
    std::mt19937 rng(1601);
    for (const Case& c : cases) {
        for (int round = 0; round < 40; ++round) {
            std::string picture = c.picture;
            if (picture == "[mm/yy]") picture = DateMask(picture);
            LineEditor ed;
            ed.Init(picture, c.width);
            ed.Load(c.start, true);
            FieldModel m(picture, c.width, c.start);
            m.Show();
            CommandProcessor cp(EditorCommands());
            std::string trail;
            Check(ed, m, std::string("start of ") + c.picture);
            for (int step = 0; step < 60; ++step) {
                const int r = int(rng() % (c.words ? 16 : 13));
                std::string name;
                switch (r) {
                case 0: case 1: case 2: {
                    const char ch = chars[rng() % chars.size()];
                    name = std::string(1, ch);
                    ASSERT_TRUE(PushKeys(name));
                    ASSERT_EQ(cp.GetCommand(), ccChar);
                    ASSERT_TRUE(ed.Handle(ccChar, cp));
                    m.Type(ch);
                    break;
                }
                case 3: name = "left"; ed.Handle(ccLeft, cp); m.at = std::max(m.at - 1, 0); break;
                case 4: name = "right"; ed.Handle(ccRight, cp); m.at = std::min(m.at + 1, m.Places() - 1); break;
                case 5: name = "home"; ed.Handle(ccHome, cp); m.at = 0; break;
                case 6: name = "end"; ed.Handle(ccEnd, cp); m.at = m.End(); break;
                case 7:
                    name = "back";
                    ed.Handle(ccBack, cp);
                    if (m.at > 0) m.Erase(--m.at);
                    break;
                case 8: name = "del"; ed.Handle(ccDel, cp); m.Erase(m.at); break;
                case 9:
                    name = "del eol";
                    ed.Handle(ccDelEol, cp);
                    for (int k = m.at; k < m.Places(); ++k) m.text[size_t(k)] = ' ';
                    break;
                case 10:
                    if (rng() % 2) {
                        name = "del bol";
                        ed.Handle(ccDelBol, cp);
                        m.text = m.text.substr(size_t(m.at)) + std::string(size_t(m.at), ' ');
                    } else {
                        name = "restore";
                        ed.Handle(ccRestore, cp);
                        m.text = m.original;
                        m.scroll = 0;
                    }
                    m.at = 0;
                    break;
                case 11: name = "ins"; ed.Handle(ccIns, cp); m.insert = !m.insert; break;
                case 12: {
                    // a click on a column of the field as drawn at row 10, column 5: the place
                    // there, the next one to type in when a literal stands there
                    const int dx = int(rng() % uint32_t(c.width));
                    name = "click " + std::to_string(dx);
                    MouseEvent click;
                    click.row = 10;
                    click.col = 5 + dx;
                    ASSERT_TRUE(ed.ClickAt(click, 10, 5));
                    const int pos = std::min(m.scroll + dx, int(picture.size()) - 1);
                    int k = 0;
                    while (k + 1 < m.Places() && m.places[size_t(k)] < pos) ++k;
                    m.at = k;
                    break;
                }
                case 13: {
                    name = "word left";
                    ed.Handle(ccWordLeft, cp);
                    int i = m.at - 1;
                    while (i > 0 && m.text[size_t(i)] == ' ') --i;
                    while (i > 0 && m.text[size_t(i) - 1] != ' ') --i;
                    m.at = std::max(i, 0);
                    break;
                }
                case 14: {
                    name = "word right";
                    ed.Handle(ccWordRight, cp);
                    int i = m.at;
                    while (i < m.Places() && m.text[size_t(i)] != ' ') ++i;
                    while (i < m.Places() && m.text[size_t(i)] == ' ') ++i;
                    m.at = i >= m.Places() ? m.End() : i;
                    break;
                }
                default: {
                    name = "del word";
                    ed.Handle(ccDelWord, cp);
                    while (m.text[size_t(m.at)] != ' ') m.Erase(m.at);
                    while (m.at < m.End() && m.text[size_t(m.at)] == ' ') m.Erase(m.at);
                    break;
                }
                }
                m.Show();
                trail += "[" + name + "]";
                Check(ed, m, std::string(c.picture) + " " + trail);
                if (HasFatalFailure()) return;
            }
            // a field entered backwards starts at the end of its text
            const std::string text = ed.Text();
            ed.Load(text, false);
            FieldModel back(picture, c.width, text);
            back.at = back.End();
            back.insert = m.insert;
            back.Show();
            Check(ed, back, std::string(c.picture) + " entered backwards with \"" + text + "\"");
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace

namespace {

// End, and a field entered backwards, go behind the last character: where a literal follows it,
// to the next place to type in, so the next digit is added and nothing typed before is moved.
TEST(LineEditor, EndGoesPastTheLiteralsBehindTheText) {
    KitTest kit;
    const struct {
        const char* picture;
        const char* text;
        int end;
        const char* typed;
        const char* want;
    } cases[] = {
        {"(999) 999-9999", "(512)", 6, "3", "(512) 3  -    "},
        {"(999) 999-9999", "(512) 345", 10, "6", "(512) 345-6   "},
        {"99/99/99", "12/", 3, "3", "12/3 /  "},
        {"[99/99]", "[12/34]", 5, "", "[12/34]"},  // full: the last place
        {"XXXXX", "ab", 2, "c", "abc  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.text);
        LineEditor ed;
        ed.Init(c.picture, 20);
        ed.Load(c.text, false);
        EXPECT_EQ(ed.Cursor(), c.end);
        ed.Load(c.text, true);
        CommandProcessor cp(EditorCommands());
        ed.Handle(ccEnd, cp);
        EXPECT_EQ(ed.Cursor(), c.end);
        ASSERT_TRUE(PushKeys(c.typed));
        while (keyboard().Pending() > 0) ed.Handle(cp.GetCommand(), cp);
        EXPECT_EQ(ed.Buffer(), c.want);
    }
}

// The tools set the locale the terminal asks for; in a locale of one-byte characters the C
// library's upper case would take the PC characters from 80h for that locale's letters (alpha, E0h,
// became the box corner C0h). An upper-case field changes ASCII letters only, as the DOS program's
// did, whatever the locale.
TEST(LineEditor, AnUpperCaseFieldKeepsThePcCharactersInAOneByteLocale) {
    tv::testing::TempDir dir;
    const std::string made = "localedef -i en_US -f ISO-8859-1 '" + dir.Linux("en_US.ISO-8859-1") + "' >/dev/null 2>&1";
    if (std::system(made.c_str()) != 0) GTEST_SKIP() << "no locale of one-byte characters can be made here";
    setenv("LOCPATH", dir.Root().c_str(), 1);
    const bool set = std::setlocale(LC_CTYPE, "en_US.ISO-8859-1") != nullptr;
    unsetenv("LOCPATH");
    ASSERT_TRUE(set);
    const struct {
        char picture, typed, stored;
    } cases[] = {
        {'!', 'a', 'A'},       {'!', '\xE0', '\xE0'},  // alpha
        {'!', '\x82', '\x82'}, {'!', '\xF1', '\xF1'},  // e acute, plus-minus
        {'Y', 'y', 'Y'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.picture) + " " + std::to_string(uint8_t(c.typed)));
        char out = 0;
        EXPECT_TRUE(PictureAccepts(c.picture, c.typed, out));
        EXPECT_EQ(out, c.stored);
    }
    LineEditor ed;
    ed.InitPlain(4, 4, true);
    ed.Load("\xE0\xE6" "b\x82", true);
    EXPECT_EQ(ed.Buffer(), "\xE0\xE6" "B\x82");
    std::setlocale(LC_CTYPE, "C");
}

// A letter of a picture is an ASCII letter, whatever the terminal's locale: in one of one-byte
// characters the C library's letter test took the PC's plus-minus, beta, degree and middle dot
// (F1h, E1h, F8h, FAh, that locale's n tilde, a acute, o slash and u acute) for letters, so a
// field of letters took them, and a date picture with a middle dot between its numbers made the
// dot a digit's place.
TEST(LineEditor, ALetterOfAPictureIsAnAsciiLetterInAOneByteLocale) {
    tv::testing::ScopedOneByteLocale locale;
    if (!locale.Made()) GTEST_SKIP() << "no locale of one-byte characters can be made here";
    const struct {
        char typed;
        bool accepted;
    } cases[] = {
        {'a', true},     {'Z', true},     {'1', false},    {'\x82', false},  // e acute, as in every locale
        {'\xF1', false}, {'\xE1', false}, {'\xF8', false}, {'\xFA', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(uint8_t(c.typed)));
        char out = 0;
        EXPECT_EQ(PictureAccepts('A', c.typed, out), c.accepted);
    }
    EXPECT_EQ(DateMask("mm\xFA" "dd\xFA" "yy"), "99\xFA" "99\xFA" "99");
    EXPECT_EQ(DateMask("nnn dd, yyyy"), "XXX 99, 9999");
}

}  // namespace
