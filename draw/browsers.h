// The browsers of tvDRAW: pick lists of the display files of one kind for the current conference
// and language, each marked by which of its three variants exist (".RIP" R, ".SCR" 0Eh, ".BBS" *),
// from which the sysop opens a variant in the editor (Enter the .BBS, Alt+A the .SCR, Alt+R the
// .RIP), deletes variants (Del) or changes the conference (Alt+C). Esc closes a browser, F1 shows
// its help.
//
//   the catalogue browsers   Display files, Questionnaire files, Help files: the entries of a
//                            section of TVDRAW.DAT with their descriptions and text
//   the Display families     ALT1..ALT0, CNF + the conference, CONFLST/DOWNLST/UPLIST/FILELST +
//                            a menu letter, GROUPn, HELLOn and HELLOnN, NO + a baud rate, NO- and
//                            NODE + a node, U + a user number
//   Bulletins                BULLETIN and BULL1..BULL9999
//   Menu files               every menu of TORVALE.MNU with every profile's menu letter
//   Security files           the profiles' security files
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "draw/catalog.h"

namespace tv::draw {

inline constexpr std::array<const char*, 3> kVariantExt = {".BBS", ".SCR", ".RIP"};

// The kinds of display file and their directories in the conference record.
enum class DisplayKind : uint8_t { Display, Bulletins, Questionnaire, Menus, Help };
// The kind's directory for the current conference and language, ending in a backslash (empty
// when the conference names none). With a language other than the default it is made when
// missing, except for menu files; false after "Unable to create the path ..." when that fails.
bool KindDirectory(DisplayKind kind, std::string& dir);

// The three marks of base + .RIP, .SCR, .BBS: "R", 0Eh, "*" or blanks. With `wildcards` a name
// holding them is marked when any file matches.
std::string VariantMarks(const std::string& base, bool wildcards);

// How the browsers open a file in the editor: EditFile unless replaced (tests do).
using EditFileFn = std::function<bool(const std::string& name)>;
EditFileFn& browserEditor();

// --- The data the lists are built from ---------------------------------------------------------

// Menu letters of SECLEVEL.DAT: the letters in character order and, for each, the names of the
// profiles that use it in file order.
struct MenuLetters {
    std::string letters;
    std::vector<std::vector<std::string>> profiles;
};
// False with the browser's message ("SECLEVEL.DAT does not exist.", or without the blank when no
// profile has a letter "No Menu letters defined in SECLEVEL.DAT.").
bool ReadMenuLetters(bool withBlank, MenuLetters& out, std::string& message);

// The names of the menus in TORVALE.MNU of a directory; false when it cannot be opened.
inline constexpr uint32_t kMenuRecSize = 3255;
bool ReadMenuNames(const std::string& dir, std::vector<std::string>& names);
// The display file of a menu for a letter; a blank letter adds nothing.
std::string MenuFileName(const std::string& menu, char letter);

// The profiles whose security file is shown, sorted by name: name and file (empty: none).
struct SecurityEntry {
    std::string profile, file;
};
bool ReadSecurityEntries(std::vector<SecurityEntry>& out);

// Which bulletins exist: bit n for BULLETIN (0) and BULLn, per variant.
struct BulletinSets {
    std::array<std::vector<bool>, 3> exists;
};
inline constexpr uint32_t kBulletinItems = 10000;
void ScanBulletins(const std::string& dir, BulletinSets& sets);
// The name of bulletin item k (from 1): BULLETIN, then BULL1, BULL2 ...
std::string BulletinName(uint32_t item);

// The name of HELLO item k (from 1): HELLO1, HELLO1N, HELLO2 ...
std::string HelloName(uint32_t item);

// --- The browsers ------------------------------------------------------------------------------

// " Display files ", " Questionnaire files ", " Help files ": a section of the catalogue. Nothing
// happens for a section that is missing or malformed.
void BrowseCatalog(CatalogFile& cat, const std::string& section);
void BrowseBulletins();
// CONFLST, DOWNLST, UPLIST or FILELST + a menu letter.
void BrowseMenuLetterFiles(const std::string& base);
void BrowseMenuFiles();
void BrowseSecurityFiles();

// The Display families opened from the catalogue; each edits in the Display directory `dir` and
// returns true when a file was saved or deleted.
bool BrowseAltFiles(const std::string& dir);
bool BrowseHelloFiles(const std::string& dir);
// " Select user number ": the number chosen from ALLUSERS.DAT; false when none was.
bool PickUserNumber(const std::string& dir, int32_t& number);
// Edits what a Display entry of the catalogue stands for: ALT* and HELLO* open their lists, the
// menu-letter families the menu-letter list, GROUP*, NO*, NO-* and NODE* ask for their number, U*
// for a user, CNFnnnnn is CNF + the current conference; any other entry is the file of its name.
// True when a file was saved or deleted.
bool EditDisplayEntry(const std::string& entry, const std::string& dir, int variant);

}  // namespace tv::draw
