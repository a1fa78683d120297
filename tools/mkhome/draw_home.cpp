// The display-file editor's files of the sample home: its catalogue TVDRAW.DAT and help file
// TVDRAW.HLP, the menus of TORVALE.MNU, and display files of several families in .BBS, .SCR and
// .RIP beside the WELCOME files of the display step: the conference and hello files, the
// Alt+number, menu and security files, and the bulletins.
#include <cstring>
#include <string>
#include <vector>

#include "draw/browsers.h"
#include "draw/helptext.h"
#include "platform/dosfs.h"
#include "platform/records.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

namespace {

// A DOS text file from lines.
std::string Text(const std::vector<std::string>& lines) {
    // Every line gets its CR LF, the last one too, and an empty list gives an empty file.
    std::string t;
    for (const std::string& l : lines) t += l + "\r\n";
    return t;
}

// Each entry is a file name or pattern, a one-line title and any number of description lines,
// closed by a line holding only "!". GOODBYE shows that the description may be absent. Names in
// brackets open a section. Being a raw string, the text keeps every space and line break, so it
// must not be indented to suit the code.
const char* const kCatalog = R"([Display]
WELCOME
Shown to every caller right after the connection
The first screen a caller sees, before the log-on asks
for a name. A RIP caller gets WELCOME.RIP, an ANSI caller
WELCOME.SCR when there is one, everybody else WELCOME.BBS.
!
NEWUSER
Shown once to a caller who has just registered
Tell new callers what they may do and how long their
time is each day.
!
HELLO*
Shown after the log-on, by the hour of the call
HELLO1 to HELLO9 are shown at random after the log-on;
the files ending in N are shown to new users only.
!
ALT*
The sysop's Alt+number screens
Alt+1 to Alt+9 and Alt+0 show these files to the caller
on line; ALT0 also locks the caller out.
!
CNFnnnnn
Shown when a caller joins a conference
CNF followed by the conference's number: CNF1.BBS for
conference 1.
!
CONFLST*
The list of conferences, by menu letter
One file for each menu letter of the security profiles.
!
NO*
Shown to callers below a baud rate
NO followed by the lowest baud rate the board takes.
!
NODE*
Shown to callers of one node
NODE followed by the node number.
!
U*
Shown to one user at the log-on
U followed by the user's number in the users database.
!
GOODBYE
Shown when a caller logs off
!
NEWS
The news of the board, by security profile
Lines between @IFSEC=profile@ and @ELSE@ show to that
profile only, those after @ELSE@ to every other one.
!
[Questionnaire]
QUES1
The new user questionnaire's opening screen
Shown before the questions of QUES1.DAT.
!
[Help]
HLPR
Help for the Read command
!
HLPJ
Help for the Join command
!
)";

// TORVALE.MNU: 3255-byte records whose name at offset 163 is the base of the menu's files.
std::string MenuFile(const std::vector<std::string>& names) {
    std::string file;
    for (const std::string& n : names) {
        // Everything except the name stays zero, and each record has the full length, so record n
        // starts at n * 3255. The name of MSGS, the third menu, therefore lies at 2 * 3255 + 163 =
        // 6673.
        std::string rec(draw::kMenuRecSize, '\0');
        PString<8> name;
        name = n;
        // Copies the whole PString object, not just its characters, so the field has the same
        // layout as in the program's own records.
        std::memcpy(rec.data() + 163, &name, sizeof name);
        file += rec;
    }
    return file;
}

}  // namespace

// Makes no directories: LANG, DISPLAY, MENUS, BULLETIN, HELP and QUES come from LayConfigFiles,
// which has to run first.
int LayDrawFiles(const Home& h, std::ostream& log) {
    // These two texts come as single strings and go through DosText, while the short files below
    // are built line by line with Text.
    const std::string help = DosText(draw::DrawHelpText()), catalog = DosText(kCatalog);
    // The escape character opens the ANSI sequences of the .SCR files: "[1;37;41m" selects bold
    // white on red and "[0m" resets it.
    const std::string esc = "\x1b";
    // Several names end in the menu letter of a security profile from LayConfigFiles: MAINN is
    // menu MAIN for N (NEW), FILESS is FILES for S (SYSOP), and CONFLSTN is the conference list
    // for N. The menu bases must also appear in TORVALE.MNU, and the numbers listed in CONFLSTN
    // match the conferences in use, so 2 is left out.
    const std::pair<std::string, std::string> files[] = {
        {"TVDRAW.DAT", catalog},
        {"TVDRAW.HLP", help},
        {"LANG\\TORVALE.MNU", MenuFile({"MAIN", "FILES", "MSGS"})},
        {"DISPLAY\\NEWUSER.BBS", Text({"@0A@Welcome, @FIRST@! You have @LEFT@ minutes today.@07@"})},
        {"DISPLAY\\NORMAL.BBS", Text({"@0F@Regular callers may download @MAXDL@ files a day.@07@"})},
        {"DISPLAY\\HELLO1.BBS", Text({"@0E@Good to see you again, @FIRST@.@07@"})},
        {"DISPLAY\\HELLO1N.BBS", Text({"@0E@Hello and welcome to your first days here.@07@"})},
        {"DISPLAY\\ALT3.BBS", Text({"@4F@ The sysop would like a word with you. @07@"})},
        {"DISPLAY\\CNF1.BBS", Text({"@0B@You joined @CONF@, run by @CONFOP@.@07@"})},
        {"DISPLAY\\CONFLSTN.BBS", Text({"@0F@ 0  Main Board", " 1  Programming", " 3  Mail Network@07@"})},
        {"DISPLAY\\GOODBYE.BBS", Text({"@0E@Thanks for calling @BBS@, @FIRST@!@07@"})},
        {"MENUS\\MAINN.BBS", Text({"@1F@ Main menu for new callers @07@"})},
        {"MENUS\\MAIN.BBS", Text({"@1F@ Main menu @07@"})},
        {"MENUS\\FILESS.SCR", Text({esc + "[1;37;41m Files menu for the sysop " + esc + "[0m"})},
        {"BULLETIN\\BULLETIN.BBS", Text({"@0F@Bulletins:  1 Rules   2 News   3 Files@07@"})},
        {"BULLETIN\\BULL1.BBS", Text({"@0E@Be kind to each other.@07@"})},
        {"BULLETIN\\BULL2.BBS", Text({"@0E@The board has a new modem.@07@"})},
        {"BULLETIN\\BULL3.SCR", Text({esc + "[1mNew files this week" + esc + "[0m"})},
        {"HELP\\HLPR.BBS", Text({"@0F@R reads messages: R 10 reads from message 10.@07@"})},
        {"QUES\\QUES1.BBS", Text({"@0E@Please answer a few questions.@07@"})},
    };
    // Files are written in table order, and the first error is returned at once, with the earlier
    // files left on disk.
    for (const auto& f : files)
        if (uint16_t e = WriteHomeFile(h.Dos(f.first), f.second, log)) return e;
    return 0;
}

}  // namespace tv::mkhome
