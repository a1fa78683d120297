/*
 * Shows the lists from which display, bulletin, menu, help, questionnaire and security files are
 * edited or deleted. Each file has up to three variants, told apart by extension, and the lists
 * mark which of them exist. A Browse function finds the directory, reads the data behind the list
 * and opens a browser; Browser::Run then turns keys into calls of the EditItem, DeleteItem, Names
 * and Rescan hooks of the derived class. The directory and the data have to be in place before the
 * list runs, because its items are built from them on demand. Edits go through the function that
 * browserEditor() holds, and a conference change moves the open listing to the new directory.
 */
#include "draw/browsers.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "common/config.h"
#include "common/descfiles.h"
#include "draw/context.h"
#include "draw/editor.h"
#include "draw/editpickers.h"
#include "draw/shell.h"
#include "platform/dosfs.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/picklist.h"
#include "toolui/drawdialogs.h"
#include "toolui/filehelpers.h"

namespace tv::draw {

using namespace tv::kit;

namespace {

// Commands of the browsers' keys.
enum : uint8_t { kEditScr = 201, kEditRip = 202, kConference = 203, kNamesBack = 204, kNamesOn = 205, kDelete = 206 };

// The pick lists are handed the address of this table, so it is a static that is built on first
// use and outlives each of them.
const KeyTable& BrowserKeys() {
    static const KeyTable t = [] {
        KeyTable k;
        k.Bind({KeyAlt('A')}, kEditScr);
        k.Bind({KeyAlt('R')}, kEditRip);
        k.Bind({KeyAlt('C')}, kConference);
        k.Bind({kKeyCtrlPgUp}, kNamesBack);
        k.Bind({kKeyCtrlPgDn}, kNamesOn);
        k.Bind({kKeyDel}, kDelete);
        return k;
    }();
    return t;
}

const ColorSet& Colors() { return toolui::DrawDialogColors(); }
int Rows() { return screen().Rows(); }

// Pads but never cuts: a text longer than the width comes back whole, so a long name pushes what
// follows it to the right.
std::string Padded(std::string s, size_t width) {
    s.resize(std::max(s.size(), width), ' ');
    return s;
}

bool Delete3(const std::string& base) { return toolui::DeleteFileVariants(base, kVariantExt[0], kVariantExt[1], kVariantExt[2]); }
// The variant is an index into kVariantExt: 0 for .BBS, 1 for .SCR and 2 for .RIP, which is also
// the order of Enter, Alt+S-style and Alt+R commands in Run.
bool Edit(const std::string& base, int variant) { return browserEditor()(base + kVariantExt[size_t(variant)]); }

// A message shown while a list is built; it closes when the object goes.
std::unique_ptr<Window> Reading(const char* text = "Reading directory...") { return toolui::ShowMessage(text); }

// The base of every browser: a pick list with the browsers' keys and their loop.
class Browser : public PickList {
public:
    Browser(DisplayKind kind, int helpTopic) : PickList(PickCommands(), &BrowserKeys()), kind_(kind) {
        SetHelpTopic(helpTopic);
    }
    // The loop until Esc. True when a file was saved or deleted.
    bool Run() {
        // Collects over the whole loop: one saved or deleted file makes the result true, whatever
        // is done afterwards. A change of conference alone does not count.
        bool changed = false;
        for (;;) {
            const uint16_t cmd = Process();
            bool did = false;
            switch (cmd) {
            case ccSelect: did = EditItem(0); break;
            case kEditScr: did = EditItem(1); break;
            case kEditRip: did = EditItem(2); break;
            case kDelete: did = DeleteItem(); break;
            case kConference:
                if (PickConference()) {
                    // The directory has to move before the rescan, or the marks would be read from
                    // the old conference's files.
                    ConferenceChanged();
                    Rescan();
                }
                break;
            case kNamesBack:
            case kNamesOn: Names(cmd == kNamesOn); break;
            case ccQuit:
            case ccAbort:
            case ccError: return changed;
            default: break;
            }
            if (did) {
                changed = true;
                Rescan();
            }
        }
    }
    const std::string& Dir() const { return dir_; }

protected:
    // Both hooks return true when files on disk changed. Run then sets its result and rescans, so
    // a cancelled edit should return false.
    virtual bool EditItem(int variant) = 0;
    virtual bool DeleteItem() = 0;
    virtual void Rescan() {}
    virtual void Names(bool /*forward*/) {}
    // A new conference: the listing moves to its directory.
    virtual void ConferenceChanged() {
        // KindDirectory fills in its argument even when it then fails to create the path. Working
        // on a copy keeps the listing on its old directory in that case.
        std::string dir;
        if (KindDirectory(kind_, dir)) dir_ = dir;
    }
    DisplayKind kind_;
    std::string dir_;
};

}  // namespace

// --- Places and marks ----------------------------------------------------------------------------

EditFileFn& browserEditor() {
    // The function is returned by reference, so a caller can put another editor in its place, and
    // later edits from these lists use it.
    static EditFileFn fn = [](const std::string& name) { return EditFile(name); };
    return fn;
}

// Gives the conference's directory for a kind, ending in a backslash so that a file name can be
// appended directly. With a language chosen its folder comes last: DISP and ENG give DISP\ENG\. An
// empty path is left empty and gets no language folder.
bool KindDirectory(DisplayKind kind, std::string& dir) {
    const DrawContext& ctx = drawContext();
    const ConfDescRec& c = ctx.conference;
    switch (kind) {
    case DisplayKind::Display: dir = c.DisplayPath.str(); break;
    case DisplayKind::Bulletins: dir = c.BulletinPath.str(); break;
    case DisplayKind::Questionnaire: dir = c.QuesPath.str(); break;
    case DisplayKind::Menus: dir = c.MenuPath.str(); break;
    case DisplayKind::Help: dir = c.HelpPath.str(); break;
    }
    if (dir.empty()) return true;  // the current directory
    const bool language = !ctx.languageDir.empty();
    if (language) {
        if (dir.back() != '\\') dir += '\\';
        dir += ctx.languageDir;
    }
    if (dir.back() != '\\') dir += '\\';
    // A language folder is created when it is needed, except for menus. MakePath is given the path
    // without its closing backslash, and a failure is shown to the user here, so callers just give
    // up.
    if (language && kind != DisplayKind::Menus) {
        const std::string path = dir.substr(0, dir.size() - 1);
        if (!toolui::MakePath(path)) {
            toolui::MessageWait("Unable to create the path " + path);
            return false;
        }
    }
    return true;
}

// Returns three characters, with a blank where a variant is absent, so the names after them line
// up. With wildcards set, a base such as ALT* is marked as soon as some file matches it.
std::string VariantMarks(const std::string& base, bool wildcards) {
    auto exists = [&](const char* ext) {
        return wildcards ? toolui::PathExists(base + ext) : toolui::FileExists(base + ext);
    };
    std::string m = "   ";
    if (exists(".RIP")) m[0] = 'R';
    if (exists(".SCR")) m[1] = '\x0E';
    if (exists(".BBS")) m[2] = '*';
    return m;
}

// --- Data ----------------------------------------------------------------------------------------

namespace {

// A profile without a menu letter holds a zero, which is turned into a blank here so that both
// forms are collected and looked up as one letter.
char LetterOf(const SecLevelRec& r) { return r.MenuLetter == 0 ? ' ' : r.MenuLetter; }

}  // namespace

// Works in two passes: the distinct letters are gathered and sorted, then each profile's name is
// filed under its letter. Profiles with B, none, A and B give the letters " AB" with two names
// under B when blanks are wanted, and "AB" without the second profile when they are not.
bool ReadMenuLetters(bool withBlank, MenuLetters& out, std::string& message) {
    out = MenuLetters{};
    std::vector<SecLevelRec> profiles;
    if (!ReadProfiles(profiles)) {
        message = "SECLEVEL.DAT does not exist.";
        return false;
    }
    for (const SecLevelRec& p : profiles) {
        const char l = LetterOf(p);
        if ((withBlank || l != ' ') && out.letters.find(l) == std::string::npos) out.letters += l;
    }
    // Compared as unsigned codes, so letters above 127 sort after the plain ones instead of before
    // them.
    std::sort(out.letters.begin(), out.letters.end(), [](char a, char b) { return uint8_t(a) < uint8_t(b); });
    // An empty result is a failure only when blanks were not asked for. With them it is returned
    // as success, and the caller has to check for an empty list.
    if (out.letters.empty() && !withBlank) {
        message = "No Menu letters defined in SECLEVEL.DAT.";
        return false;
    }
    // This has to follow the sort: profiles[i] belongs to letters[i], and sorting afterwards would
    // put the names under the wrong letters.
    out.profiles.resize(out.letters.size());
    for (const SecLevelRec& p : profiles)
        if (size_t i = out.letters.find(LetterOf(p)); i != std::string::npos) out.profiles[i].push_back(p.Name.str());
    return true;
}

// False means that the file could not be opened. A record whose name cannot be read in full is
// passed over, so success may still come with fewer names than records, or with none.
bool ReadMenuNames(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    dos::Handle h;
    if (dos::Open(dir + "TORVALE.MNU", dos::kReadOnly | dos::kDenyNone, h) != dos::kOk) return false;
    const uint32_t count = DescRecordCount(h, kMenuRecSize);
    for (uint32_t i = 0; i < count; ++i) {
        PString<8> name;  // at offset 163 of the record: the base name of the menu's display files
        uint32_t done = 0;
        if (dos::ReadAt(h, i * kMenuRecSize + 163, &name, sizeof name, done) == dos::kOk && done == sizeof name)
            names.push_back(name.str());
    }
    dos::Close(h);
    return true;
}

// A blank letter stands for the menu's general file: MAIN stays MAIN, while the letter B makes
// MAINB.
std::string MenuFileName(const std::string& menu, char letter) { return letter == ' ' ? menu : menu + letter; }

// Profiles that hide their security file are left out, so the list can be empty although the
// profiles were read and the result is true.
bool ReadSecurityEntries(std::vector<SecurityEntry>& out) {
    out.clear();
    std::vector<SecLevelRec> profiles;
    if (!ReadProfiles(profiles)) return false;
    for (const SecLevelRec& p : profiles)
        if (p.HideSecurityFile == 0) out.push_back(SecurityEntry{p.Name.str(), p.SecurityFile.str()});
    // by character codes; a shorter name before a longer one that begins with it
    std::sort(out.begin(), out.end(), [](const SecurityEntry& a, const SecurityEntry& b) {
        return std::lexicographical_compare(a.profile.begin(), a.profile.end(), b.profile.begin(), b.profile.end(),
                                            [](char x, char y) { return uint8_t(x) < uint8_t(y); });
    });
    return true;
}

// Item 1 is BULLETIN and the numbered ones follow one place later, so item 13 is BULL12. The bits
// of ScanBulletins count from 0, which makes the bit index the bulletin number itself.
std::string BulletinName(uint32_t item) { return item <= 1 ? "BULLETIN" : "BULL" + std::to_string(item - 1); }

// Searches the directory once per variant and notes the numbers found, instead of testing for
// every possible bulletin file by name.
void ScanBulletins(const std::string& dir, BulletinSets& sets) {
    for (size_t v = 0; v < 3; ++v) {
        std::vector<bool>& bits = sets.exists[v];
        bits.assign(kBulletinItems, false);
        const std::string ext = kVariantExt[v];
        // BULLETIN is looked up by itself: the search below matches it too, but what follows BULL
        // there is not a number.
        bits[0] = toolui::FileExists(dir + "BULLETIN" + ext);
        dos::SearchRec s;
        for (uint16_t e = dos::FindFirst(dir + "BULL*" + ext, dos::kAttrArchive, s); e == dos::kOk; e = dos::FindNext(s)) {
            // Keeps the length computed in the next statement from going below zero, which would
            // wrap round to a huge value.
            if (s.Name.size() < 4 + ext.size()) continue;
            // What lies between BULL and the extension: BULL12.BBS has 10 characters, less 4 and 4
            // leaves "12". At most four digits pass the test below, so the conversion cannot
            // overflow.
            const std::string number = s.Name.substr(4, s.Name.size() - 4 - ext.size());
            if (number.empty() || number.size() > 4 ||
                !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const int n = std::stoi(number);
            // Number 0 is refused because bit 0 belongs to BULLETIN, and numbers beyond the list
            // have no bit.
            if (n >= 1 && uint32_t(n) < kBulletinItems) bits[size_t(n)] = true;
        }
    }
}

// Two items share each number, the even one with an N: items 1 and 2 are HELLO1 and HELLO1N, and
// item 18 is HELLO9N.
std::string HelloName(uint32_t item) {
    return "HELLO" + std::to_string((item - 1) / 2 + 1) + (item % 2 == 0 ? "N" : "");
}

// --- The Display families --------------------------------------------------------------------

namespace {

// " Alt+Number display files ": ALT1 to ALT9, a line, ALT0.
class AltBrowser : public Browser {
public:
    AltBrowser() : Browser(DisplayKind::Display, kHelpDisplayFiles) {}
    // Item 11 is ALT0. Item 10, the dividing line, would give the same name, so it must not be
    // selectable.
    std::string Name(uint32_t item) const { return item <= 9 ? "ALT" + std::to_string(item) : "ALT0"; }
    std::string ItemString(uint32_t item) override {
        if (item == 10) return std::string(46, '\xC4');
        const std::string base = dir_ + Name(item);
        std::string t;
        t += toolui::FileExists(base + ".SCR") ? '\x0E' : ' ';
        t += toolui::FileExists(base + ".BBS") ? '*' : ' ';
        t += Padded(Name(item) + ".BBS", 12);
        if (item == 1) t += "Display file only";
        if (item == 11) t += "Display file, and LOCK OUT user";
        return t;
    }
    bool EditItem(int v) override { return Edit(dir_ + Name(Choice()), v); }
    bool DeleteItem() override { return Delete3(dir_ + Name(Choice())); }
};

// " Hello files ": HELLO1, HELLO1N ... HELLO9N in two columns.
class HelloBrowser : public Browser {
public:
    HelloBrowser() : Browser(DisplayKind::Display, kHelpDisplayFiles) {}
    std::string ItemString(uint32_t item) override {
        return VariantMarks(dir_ + HelloName(item), false) + HelloName(item) + ".BBS";
    }
    bool EditItem(int v) override { return Edit(dir_ + HelloName(Choice()), v); }
    bool DeleteItem() override { return Delete3(dir_ + HelloName(Choice())); }
};

// " Select user number ": the records of ALLUSERS.DAT from 1 on.
class UserPicker : public Browser {
public:
    // The handle is borrowed. PickUserNumber opens it, has to keep it open while the list is
    // shown, and closes it.
    explicit UserPicker(dos::Handle users) : Browser(DisplayKind::Display, kHelpDisplayFiles), users_(users) {}
    struct Head {
        bool deleted;
        std::string name;
    };
    // Reads the first 30 bytes of a 733-byte record: the deleted mark in byte 0, the name's length
    // in byte 4 and the name from byte 5 on. Limiting the length to 25 keeps the name within the
    // buffer (5 + 25 = 30). The buffer starts out zeroed, so a read that brings nothing gives an
    // empty name.
    Head Read(uint32_t n) const {
        uint8_t buf[30] = {};
        uint32_t done = 0;
        dos::ReadAt(users_, n * 733, buf, sizeof buf, done);
        const size_t len = std::min<size_t>(buf[4], 25);
        return Head{buf[0] != 0, std::string(reinterpret_cast<const char*>(buf + 5), len)};
    }
    std::string ItemString(uint32_t item) override {
        const Head h = Read(item);
        const std::string number = Padded(std::to_string(item), 4);
        if (h.deleted) return number + "  (deleted record)";
        return number + (toolui::FileExists(dir_ + "U" + std::to_string(item) + ".BBS") ? " *" : "  ") + h.name;
    }
    std::string SearchText(uint32_t item) override { return Read(item).name; }
    // Choosing a user ends the list and is handled in the loop of PickUserNumber, so there is
    // nothing to edit here.
    bool EditItem(int) override { return false; }
    bool DeleteItem() override { return Delete3(dir_ + "U" + std::to_string(Choice())); }

private:
    dos::Handle users_;
};

// The profile window under the menu-letter and menu-file lists.
class ProfileWindow {
public:
    bool Init(const std::string& title) {
        const int rows = Rows();
        if (w_.Init(10, rows - 7, 70, rows - 3, Colors(), wStandard) != kErrNone) return false;
        w_.SetTitle(title);
        back_ = w_.AddHeader(" Ctrl+PgUp for more ", HeaderEdge::TopLeft, 2, 0);
        const std::string more = " Ctrl+PgDn for more ";
        on_ = w_.AddHeader(more, HeaderEdge::BottomRight, -int(more.size()) - 1, 0);
        return true;
    }
    void Show(const std::vector<std::string>* names) {
        // Compares the list's address, not its contents. Moving between items of the same letter
        // keeps the page, and another letter starts at its first page. The lists have to stay
        // where they are while the window refers to them.
        if (names != names_) first_ = 0;
        names_ = names;
        Draw();
    }
    void Page(bool forward) {
        if (!names_) return;
        // A page is five names across on each row. With a height of 3 it holds 15, so 32 names are
        // shown from 0, 15 and 30, and a further step forward does nothing.
        const int page = 5 * w_.Height();
        if (forward && first_ + page < int(names_->size())) first_ += page;
        if (!forward && first_ > 0) first_ = std::max(0, first_ - page);
        Draw();
    }
    void Done() { w_.Done(); }

private:
    void Draw() {
        const int n = names_ ? int(names_->size()) : 0, page = 5 * w_.Height();
        // The hints are switched before the frame is drawn, so each appears just when there is a
        // page in its direction.
        w_.Header(back_)->Enable(first_ > 0);
        w_.Header(on_)->Enable(first_ + page < n);
        w_.Draw();
        w_.ClearInterior();
        w_.DrawFrame();
        // Fills row by row in columns 12 wide: the eighth name (i = 7) goes to row 2, column 25.
        for (int i = 0; i < page && first_ + i < n; ++i)
            w_.WriteAt(i / 5 + 1, 1 + 12 * (i % 5), (*names_)[size_t(first_ + i)], w_.Attr(&ColorSet::Text));
    }
    Window w_;
    int back_ = -1, on_ = -1;
    const std::vector<std::string>* names_ = nullptr;
    int first_ = 0;
};

// Lists of display files by menu letter: CONFLST, DOWNLST, UPLIST or FILELST + a letter (no
// menus), or every menu of TORVALE.MNU with every letter.
class LetterBrowser : public Browser {
public:
    LetterBrowser(DisplayKind kind, std::string base, MenuLetters letters, std::vector<std::string> menus)
        : Browser(kind, kHelpMenuFiles), base_(std::move(base)), letters_(std::move(letters)), menus_(std::move(menus)) {}
    bool Open(const std::string& title, const std::string& windowTitle) {
        // Without menus there is one item per letter, otherwise one for each pairing of a letter
        // with a menu.
        const uint32_t count = uint32_t(letters_.letters.size() * (menus_.empty() ? 1 : menus_.size()));
        if (Init(10, 6, 70, Rows() - 11, draw::Colors(), wStandard | wHideCursor, 15, count, {}, 4) != kErrNone) return false;
        SetTitle(title);
        return profiles_.Init(windowTitle);
    }
    void Close() {
        Done();
        profiles_.Done();
    }
    // Items run through the menus of one letter before the next letter begins. With 3 menus, item
    // 5 is letter index 4 / 3 = 1 and menu index 4 % 3 = 1. Name has to divide in the same way.
    size_t LetterIndex(uint32_t item) const { return menus_.empty() ? item - 1 : (item - 1) / menus_.size(); }
    std::string Name(uint32_t item) const {
        const char letter = letters_.letters[LetterIndex(item)];
        if (menus_.empty()) return base_ + letter;
        return MenuFileName(menus_[(item - 1) % menus_.size()], letter);
    }
    std::string ItemString(uint32_t item) override { return VariantMarks(dir_ + Name(item), false) + Name(item) + ".BBS"; }
    std::string SearchText(uint32_t item) override { return Name(item); }
    void OnMove() override {
        // An empty list has no choice to take a letter from, so the profile window is left alone.
        if (ItemCount() > 0) profiles_.Show(&letters_.profiles[LetterIndex(Choice())]);
        Browser::OnMove();
    }
    void Names(bool forward) override { profiles_.Page(forward); }
    bool EditItem(int v) override { return Edit(dir_ + Name(Choice()), v); }
    bool DeleteItem() override { return Delete3(dir_ + Name(Choice())); }
    void SetDir(std::string d) { dir_ = std::move(d); }

private:
    std::string base_;
    MenuLetters letters_;
    std::vector<std::string> menus_;
    ProfileWindow profiles_;
};

bool RunLetterBrowser(const std::string& base, const std::string& dir) {
    MenuLetters letters;
    std::string message;
    // Blank letters are not wanted here: each file of these families is named by the base and a
    // letter.
    if (!ReadMenuLetters(false, letters, message)) {
        toolui::MessageWait(message);
        return false;
    }
    LetterBrowser b(DisplayKind::Display, base, std::move(letters), {});
    b.SetDir(dir);
    if (!b.Open(" " + base + " files ", " Security profiles for highlighted Display file ")) return false;
    const bool changed = b.Run();
    b.Close();
    return changed;
}

// Runs a small family list in the Display directory.
template <class B>
bool RunFamily(B& b, const std::string& dir, int x1, int y1, int x2, int y2, int width, uint32_t count, const char* title,
               int columns = 1) {
    // The list type has to offer SetDirectory, because the directory is a protected member. The
    // callers add it in a small local type.
    if (b.Init(x1, y1, x2, y2, Colors(), wStandard | wHideCursor, width, count, {}, columns) != kErrNone) return false;
    b.SetTitle(title);
    b.SetDirectory(dir);
    const bool changed = b.Run();
    b.Done();
    return changed;
}

}  // namespace

bool BrowseAltFiles(const std::string& dir) {
    struct B : AltBrowser {
        void SetDirectory(const std::string& d) { dir_ = d; }
    } b;
    if (b.Init(20, 8, 65, 18, Colors(), wStandard | wHideCursor, 46, 11) != kErrNone) return false;
    // The dividing line must never be the choice: Name gives ALT0 for it, so an edit or a delete
    // there would strike that file.
    b.SetSelectable(10, false);
    b.SetTitle(" Alt+Number display files ");
    b.SetDirectory(dir);
    const bool changed = b.Run();
    b.Done();
    return changed;
}

bool BrowseHelloFiles(const std::string& dir) {
    struct B : HelloBrowser {
        void SetDirectory(const std::string& d) { dir_ = d; }
    } b;
    return RunFamily(b, dir, 25, 8, 54, 19, 15, 18, " Hello files ", 2);
}

bool PickUserNumber(const std::string& dir, int32_t& number) {
    const std::string path = board().Config.UserDbPath.str() + "ALLUSERS.DAT";
    dos::Handle h;
    if (dos::Open(path, dos::kReadOnly | dos::kDenyNone, h) != dos::kOk) {
        toolui::MessageWait("Could not open " + path);
        return false;
    }
    uint32_t size = 0;
    dos::FileSize(h, size);
    // Whole records are counted: 7330 bytes make 10 records and so 9 users. The test in the next
    // line keeps an empty file from wrapping round to a huge count.
    uint32_t count = size / 733;
    count = count > 0 ? count - 1 : 0;  // record 0 is not a user
    if (count > kMaxPickItems) {
        toolui::MessageWait("More than 65,530 users - only first 65,530 shown");
        count = kMaxPickItems;
    }
    bool chosen = false;
    if (count > 0) {
        struct B : UserPicker {
            using UserPicker::UserPicker;
            void SetDirectory(const std::string& d) { dir_ = d; }
        } b(h);
        if (b.Init(25, 7, 57, 22, Colors(), wStandard | wScrollBar | wHideCursor, 33, count) == kErrNone) {
            b.SetTitle(" Select user number ");
            b.SetDirectory(dir);
            // Its own loop instead of Run, because Enter here returns a number and does not edit.
            // Deleting removes the display files of that user and goes on with the list. The
            // remaining browser commands are ignored.
            for (;;) {
                const uint16_t cmd = b.Process();
                if (cmd == ccSelect) {
                    chosen = true;
                    // The caller's number is written only on a choice; after a cancel or a failure
                    // it keeps its value.
                    number = int32_t(b.Choice());
                    break;
                }
                if (cmd == kDelete) {
                    Delete3(dir + "U" + std::to_string(b.Choice()));
                    continue;
                }
                if (cmd == ccQuit || cmd == ccAbort || cmd == ccError) break;
            }
            b.Done();
        }
    }
    dos::Close(h);
    return chosen;
}

namespace {

// A number asked for a family; false when it was not given.
bool AskFamilyNumber(const std::string& entry, int32_t& n) {
    const int nodes = drawContext().nodeCount;
    if (entry == "GROUP*") {
        uint16_t v = 1;
        if (!toolui::AskWord("Enter group number", 1, 999, v)) return false;
        n = v;
        return true;
    }
    if (entry == "NO*") {
        int32_t v = 300;
        if (!toolui::AskLongInt("Enter baud rate", 300, 115200, v)) return false;
        n = v;
        return true;
    }
    // "NO-*" and "NODE*": a node of this system
    if (nodes == 1) {
        // With a single node there is nothing to ask, and the number is 0.
        n = 0;
        return true;
    }
    uint16_t v = 0;
    // The node count is raised to at least 0 before the cast, since a negative one would become a
    // large upper limit.
    if (!toolui::AskWord("Enter node number", 0, uint16_t(std::max(nodes, 0)), v)) return false;
    n = v;
    return true;
}

}  // namespace

// Turns a catalogue entry into a file to edit. Families with a browser of their own are handed
// over, and the key pressed there decides the variant, not the one passed in. The others are
// completed with a number, and an entry without a pattern is edited under its own name.
bool EditDisplayEntry(const std::string& entry, const std::string& dir, int variant) {
    if (entry == "ALT*") return BrowseAltFiles(dir);
    if (entry == "HELLO*" || entry == "HELLO*N") return BrowseHelloFiles(dir);
    for (const char* base : {"CONFLST", "DOWNLST", "UPLIST", "FILELST"})
        if (entry == std::string(base) + "*") return RunLetterBrowser(base, dir);
    std::string name = entry;
    if (entry == "CNFnnnnn") {
        name = "CNF" + std::to_string(drawContext().confNumber);
    } else if (entry == "GROUP*" || entry == "NO*" || entry == "NO-*" || entry == "NODE*") {
        int32_t n = 0;
        if (!AskFamilyNumber(entry, n)) return false;
        // The closing asterisk gives way to the number: GROUP* with 12 becomes GROUP12, and NO-*
        // with 3 becomes NO-3.
        name = entry.substr(0, entry.size() - 1) + std::to_string(n);
    } else if (entry == "U*") {
        int32_t n = 0;
        if (!PickUserNumber(dir, n)) return false;
        name = "U" + std::to_string(n);
    }
    return Edit(dir + name, variant);
}

// --- The catalogue browsers ----------------------------------------------------------------------

namespace {

class CatalogBrowser : public Browser {
public:
    CatalogBrowser(CatalogFile& cat, std::string section, DisplayKind kind, int helpTopic)
        : Browser(kind, helpTopic), cat_(cat), section_(std::move(section)) {}
    bool Open(const std::string& title) {
        if (!KindDirectory(kind_, dir_)) return false;
        {
            // The message lives in this block, so it has closed before the windows are opened.
            auto reading = Reading();
            if (!ReadCatalogSection(cat_, section_, entries_)) return false;
            Rescan();
        }
        const int rows = Rows();
        // The frame encloses both the list and the description below it. On 25 rows the list takes
        // rows 5 to 15 and the panel rows 17 to 23, with the separator between them. DrawPanel
        // relies on the same split.
        if (frame_.Init(2, 5, 79, rows - 2, draw::Colors(), wStandard) != kErrNone) return false;
        frame_.SetTitle(title);
        frame_.AddSeparator(rows - 13);
        return Init(2, 5, 79, rows - 10, draw::Colors(), wClear | wHideCursor, 78, uint32_t(entries_.size())) == kErrNone;
    }
    void Close() {
        Done();
        frame_.Done();
    }
    bool Show() {
        frame_.Draw();
        const bool changed = Run();
        Close();
        return changed;
    }
    std::string ItemString(uint32_t item) override {
        // The marks come from flags that Rescan stored, so drawing does not touch the disk, but a
        // change to the files shows only after a rescan.
        const CatalogEntry& e = entries_[item - 1];
        std::string marks = "   ";
        if (e.exists[2]) marks[0] = 'R';
        if (e.exists[1]) marks[1] = '\x0E';
        if (e.exists[0]) marks[2] = '*';
        return marks + Padded(e.name + ".BBS", 15) + e.description;
    }
    std::string SearchText(uint32_t item) override { return entries_[item - 1].name; }
    void OnMove() override {
        DrawPanel();
        Browser::OnMove();
    }
    void Rescan() override {
        // PathExists is used because an entry may be a pattern: ALT* counts as present when some
        // file matches it.
        for (CatalogEntry& e : entries_)
            for (size_t v = 0; v < 3; ++v) e.exists[v] = toolui::PathExists(dir_ + e.name + kVariantExt[v]);
    }
    bool EditItem(int v) override {
        // With no entries, Choice() - 1 would index outside the list.
        if (entries_.empty()) return false;
        const std::string& name = entries_[Choice() - 1].name;
        // Families and patterns are resolved for the Display section; the other sections edit the
        // entry's name as it stands.
        if (section_ != "Display") return Edit(dir_ + name, v);
        // The list of a family may delete files or change the conference (Alt+C) without an
        // edit: this listing follows it.
        const int conference = drawContext().confNumber;
        const bool edited = EditDisplayEntry(name, dir_, v);
        // ConferenceChanged moves the directory only, so it has to come before the rescan that
        // reads the marks there.
        if (drawContext().confNumber != conference) ConferenceChanged();
        Rescan();
        return edited;
    }
    bool DeleteItem() override {
        if (entries_.empty()) return false;
        const std::string& name = entries_[Choice() - 1].name;
        if (name.find('*') != std::string::npos) return false;  // a family: nothing to delete by it
        return Delete3(dir_ + name);
    }

private:
    void DrawPanel() {
        const int rows = Rows();
        std::vector<std::string> text;
        if (!entries_.empty()) text = CatalogEntryText(cat_, entries_[Choice() - 1]);
        // Seven lines are always written, each padded to 78, so a shorter description wipes out
        // what the previous entry left. Lines beyond the seventh are not shown.
        for (int r = 0; r < 7; ++r)
            FastWrite(Padded(r < int(text.size()) ? text[size_t(r)] : std::string(), 78), rows - 8 + r, 2,
                      frame_.Attr(&ColorSet::Text));
    }
    // Held by reference and read again for each description, so the catalogue has to outlive the
    // browser.
    CatalogFile& cat_;
    std::string section_;
    std::vector<CatalogEntry> entries_;
    Window frame_;
};

}  // namespace

void BrowseCatalog(CatalogFile& cat, const std::string& section) {
    // These are the values for Display, and they also apply to a section that is neither
    // Questionnaire nor Help.
    DisplayKind kind = DisplayKind::Display;
    int topic = kHelpDisplayFiles;
    const char* title = " Display files ";
    if (section == "Questionnaire") {
        kind = DisplayKind::Questionnaire;
        topic = kHelpQuestionnaire;
        title = " Questionnaire files ";
    } else if (section == "Help") {
        kind = DisplayKind::Help;
        topic = kHelpHelpFiles;
        title = " Help files ";
    }
    CatalogBrowser b(cat, section, kind, topic);
    if (!b.Open(title)) return;
    b.Show();
}

// --- Bulletins, menu files, security files -----------------------------------------------------

namespace {

class BulletinBrowser : public Browser {
public:
    BulletinBrowser() : Browser(DisplayKind::Bulletins, kHelpBulletins) {}
    bool Open() {
        if (!KindDirectory(kind_, dir_)) return false;
        {
            auto reading = Reading();
            Rescan();
        }
        // The list has a fixed length and shows each bulletin number whether or not a file exists;
        // the marks alone tell the difference.
        if (Init(6, 6, 73, Rows() - 3, draw::Colors(), wStandard | wHideCursor, 17, kBulletinItems, {}, 4) != kErrNone) return false;
        SetTitle(" Bulletin files ");
        return true;
    }
    std::string ItemString(uint32_t item) override {
        std::string marks = "   ";
        // The first index is the variant, the second the item less one: item 13 reads bit 12 and
        // is named BULL12.
        if (sets_.exists[2][item - 1]) marks[0] = 'R';
        if (sets_.exists[1][item - 1]) marks[1] = '\x0E';
        if (sets_.exists[0][item - 1]) marks[2] = '*';
        return marks + BulletinName(item) + ".BBS";
    }
    std::string SearchText(uint32_t item) override { return BulletinName(item); }
    void Rescan() override { ScanBulletins(dir_, sets_); }
    bool EditItem(int v) override { return Edit(dir_ + BulletinName(Choice()), v); }
    bool DeleteItem() override { return Delete3(dir_ + BulletinName(Choice())); }

private:
    BulletinSets sets_;
};

class SecurityBrowser : public Browser {
public:
    SecurityBrowser() : Browser(DisplayKind::Display, kHelpSecurityFiles) {}
    bool Open() {
        if (!KindDirectory(kind_, dir_)) return false;
        {
            auto reading = Reading("Reading profiles");
            if (!ReadSecurityEntries(entries_)) {
                // Closes the reading message first, so that the error is not shown while it is
                // still on the screen.
                reading.reset();
                toolui::MessageWait("SECLEVEL.DAT does not exist.  Press any key to continue.");
                return false;
            }
        }
        if (Init(27, 6, 53, Rows() - 2, draw::Colors(), wStandard | wScrollBar | wHideCursor, 27, uint32_t(entries_.size())) !=
            kErrNone)
            return false;
        SetTitle(" Security files ");
        return true;
    }
    std::string ItemString(uint32_t item) override {
        const SecurityEntry& e = entries_[item - 1];
        // A profile without a security file stays in the list, but there is nothing to edit or
        // delete for it.
        if (e.file.empty()) return Padded(e.profile, 11) + "   n/a";
        return Padded(e.profile, 11) + VariantMarks(dir_ + e.file, false) + e.file + ".BBS";
    }
    // every profile may hide its file: a list without entries edits and deletes nothing
    bool EditItem(int v) override {
        if (entries_.empty()) return false;
        const SecurityEntry& e = entries_[Choice() - 1];
        // The test for an empty name comes first, so the editor is never called with a bare
        // directory and extension.
        return !e.file.empty() && Edit(dir_ + e.file, v);
    }
    bool DeleteItem() override {
        if (entries_.empty()) return false;
        const SecurityEntry& e = entries_[Choice() - 1];
        return !e.file.empty() && Delete3(dir_ + e.file);
    }

private:
    std::vector<SecurityEntry> entries_;
};

}  // namespace

void BrowseBulletins() {
    BulletinBrowser b;
    if (!b.Open()) return;
    b.Run();
    b.Done();
}

void BrowseMenuLetterFiles(const std::string& base) {
    std::string dir;
    // The directory may fail to be created, which KindDirectory has already told the user, so no
    // list is opened.
    if (KindDirectory(DisplayKind::Display, dir)) RunLetterBrowser(base, dir);
}

void BrowseMenuFiles() {
    // the language's folder inside the languages' folder, whether or not its path ends in a
    // backslash (as the doors and tvPROMPT find it)
    std::string dir = board().Config.LanguagePath.str();
    if (!dir.empty()) dir = WithTrailingSeparator(dir);
    dir += drawContext().languageDir;
    if (!dir.empty()) dir = WithTrailingSeparator(dir);
    std::vector<std::string> menus;
    // A menu file that cannot be opened and one without usable names are treated alike.
    if (!ReadMenuNames(dir, menus) || menus.empty()) {
        toolui::MessageWait("There is no Menu defined for the currently selected Language.");
        return;
    }
    MenuLetters letters;
    std::string message;
    // Blank letters are wanted here, since a menu also has a file without a letter, used under its
    // plain name.
    if (!ReadMenuLetters(true, letters, message)) {
        toolui::MessageWait(message);
        return;
    }
    // Succeeds without letters when there are no profiles at all. Opening the browser then would
    // leave it with no items.
    if (letters.letters.empty()) return;
    std::string menuDir;
    // Two directories are in play: the menu names came from the language's folder, while the files
    // to edit lie in the conference's menu directory.
    if (!KindDirectory(DisplayKind::Menus, menuDir)) return;
    // The base name is empty because the menus supply the names. Their list is not empty here,
    // which makes LetterBrowser pair letters with menus.
    LetterBrowser b(DisplayKind::Menus, "", std::move(letters), std::move(menus));
    b.SetDir(menuDir);
    if (!b.Open(" Menu files ", " Security profiles for highlighted menu file ")) return;
    b.Run();
    b.Close();
}

void BrowseSecurityFiles() {
    SecurityBrowser b;
    if (!b.Open()) return;
    b.Run();
    b.Done();
}

}  // namespace tv::draw
