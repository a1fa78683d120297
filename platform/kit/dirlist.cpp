/*
 * Fills a pick list with the directories and files that match a DOS path and mask, and lets the
 * user walk through the tree. Read resolves the directory, gathers both kinds of entry in local
 * lists, sorts them and only then replaces what the list shows. Process runs the pick list and
 * answers Enter on a directory by calling EnterDirectory, which builds a new path from dir_ and
 * mask_ and calls Read again. Items are numbered from 1, while entries_ is indexed from 0.
 */
#include "platform/kit/dirlist.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/country.h"
#include "platform/dosfs.h"

namespace tv::kit {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Upper(std::string s) {
    for (char& c : s) c = char(tv::dos::AsciiUpper(uint8_t(c)));
    return s;
}

// "." and ".." taken out of a Linux path, lexically (links are not followed, so a path under a
// mapped drive stays under it).
std::string Normalise(const std::string& linuxPath) {
    // A ".." removes the part before it and is ignored at the root, so "/a/./b/../c" becomes
    // "/a/c" and "/.." becomes "/".
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= linuxPath.size()) {
        size_t j = linuxPath.find('/', i);
        if (j == std::string::npos) j = linuxPath.size();
        std::string c = linuxPath.substr(i, j - i);
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        i = j + 1;
    }
    std::string r;
    for (const std::string& p : parts) r += "/" + p;
    return r.empty() ? "/" : r;
}

bool IsRoot(const std::string& dir) { return dir == "/" || (dir.size() == 3 && dir[1] == ':' && dir[2] == '\\'); }

// A packed DOS date and time as a day number and seconds of the day.
void Unpack(uint32_t packed, int32_t& day, int32_t& seconds) {
    // The date is in the high word: 0x58A9 is 9 May 2024. The time counts seconds in twos: 0x48A3
    // is 9:05:06, or 32706 seconds. A month or day that cannot exist gives day -1.
    uint32_t date = packed >> 16, time = packed & 0xFFFF;
    int year = 1980 + int(date >> 9), month = int(date >> 5 & 15), mday = int(date & 31);
    day = month >= 1 && month <= 12 && mday >= 1 ? DayNumberOf(year, month, mday) : -1;
    seconds = int32_t(time >> 11) * 3600 + int32_t(time >> 5 & 63) * 60 + int32_t(time & 31) * 2;
}

}  // namespace

// The last separator stays with the directory, so this and NamePart together rebuild the path. A
// colon counts as one: "C:*.TXT" splits into "C:" and "*.TXT".
std::string DirectoryPart(std::string_view path) {
    size_t p = path.find_last_of("\\/:");
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string NamePart(std::string_view path) {
    size_t p = path.find_last_of("\\/:");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

uint16_t FullDirectory(std::string_view dir, std::string& full) {
    // Brings the name into a form that can be looked up: empty becomes ".", "C:" becomes "C:.",
    // and "C:\DOS\" loses its last separator. "C:\" and a lone separator keep theirs, because
    // without it they would no longer mean the root.
    std::string d(dir);
    // "C:" alone is that drive's current directory, "C:\" its root
    if (d.empty() || (d.size() == 2 && d[1] == ':')) d += ".";
    else if (d.size() > 1 && IsSeparator(d.back()) && !(d.size() == 3 && d[1] == ':')) d.pop_back();
    std::string linux;
    if (uint16_t e = dos::ToLinuxPath(d, linux)) return e;
    // A relative result is joined to the current directory, so that Normalise has the parent parts
    // that a ".." needs to remove.
    if (!linux.empty() && linux[0] != '/') {
        std::string cwd;
        dos::GetCurDir(cwd);
        std::string lcwd;
        if (dos::ToLinuxPath(cwd, lcwd) == 0) linux = lcwd + "/" + linux;
    }
    if (!dos::DirExists(linux)) return dos::kPathNotFound;
    std::string r = dos::ToDosPath(Normalise(linux));
    // The result ends in a separator of its own style, a slash if the path contains one and a
    // backslash otherwise. Read and EnterDirectory append names to it directly.
    if (r.find('/') == std::string::npos) {
        if (r.back() != '\\') r += '\\';
    } else if (r.back() != '/') {
        r += '/';
    }
    // Set only on success; on an error the caller's string is unchanged.
    full = r;
    return dos::kOk;
}

int DirList::Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options) {
    entries_.clear();
    return PickList::Init(x1, y1, x2, y2, colors, options, x2 - x1 + 1, 0);
}

uint16_t DirList::Read(std::string_view spec, uint8_t attr) {
    std::string dir;
    if (uint16_t e = FullDirectory(DirectoryPart(spec), dir)) return e;
    std::string mask = Upper(NamePart(spec));
    if (mask.empty()) mask = "*.*";
    // Each exit below has to switch this off again, the error return as well as the normal end.
    ReadingFiles(true);
    std::vector<DirEntry> dirs, files;
    size_t used = 0;
    bool truncated = false;
    auto take = [&](const dos::SearchRec& s, std::vector<DirEntry>& into) {
        // Directories and files share one memory budget and one item limit. A memLimit_ of 0 means
        // no budget, but the item limit still holds.
        size_t cost = sizeof(DirEntry) + s.Name.size();
        if ((memLimit_ && used + cost > memLimit_) || dirs.size() + files.size() >= kMaxPickItems) {
            truncated = true;
            return false;
        }
        used += cost;
        DirEntry e;
        e.name = s.Name;
        e.attr = s.Attr;
        e.size = s.Size;
        Unpack(s.Time, e.day, e.seconds);
        into.push_back(std::move(e));
        return true;
    };
    uint16_t err = dos::kOk, r = dos::kOk;
    dos::SearchRec s;
    // Directories are searched with "*.*" and not with the mask, so a mask such as "*.TXT" still
    // leaves the way to other directories open.
    if (attr & dos::kAttrDirectory) {
        for (r = dos::FindFirst(dir + "*.*", dos::kAttrDirectory, s); r == dos::kOk; r = dos::FindNext(s)) {
            // A DOS search with the directory attribute returns ordinary files too, so those are
            // passed over here. The ".." entry is dropped at a root, which has no parent.
            if (!(s.Attr & dos::kAttrDirectory) || s.Name == "." || (s.Name == ".." && IsRoot(dir))) continue;
            if (!take(s, dirs)) break;
        }
        if (r != dos::kOk && r != dos::kNoMoreFiles) err = r;
    }
    // Files are read only if the directories all fitted; otherwise the list is already full and is
    // marked as truncated.
    if (err == dos::kOk && !truncated) {
        uint8_t fileAttr = uint8_t(attr & ~dos::kAttrDirectory);
        for (r = dos::FindFirst(dir + mask, fileAttr, s); r == dos::kOk; r = dos::FindNext(s)) {
            if (s.Attr & dos::kAttrDirectory) continue;
            if (!take(s, files)) break;
        }
        if (r != dos::kOk && r != dos::kNoMoreFiles) err = r;
    }
    // Nothing in the object's own list has been replaced yet, so after a failed search the old
    // entries, path and mask still belong together.
    if (err != dos::kOk) {
        ReadingFiles(false);
        return err;
    }
    // Puts ".." ahead of names that would sort before it, such as one starting with "!".
    auto byName = [](const DirEntry& a, const DirEntry& b) {
        if ((a.name == "..") != (b.name == "..")) return a.name == "..";
        return a.name < b.name;
    };
    std::sort(dirs.begin(), dirs.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries_ = std::move(dirs);
    entries_.insert(entries_.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    dir_ = dir;
    mask_ = mask;
    attr_ = attr;
    truncated_ = truncated;
    // The count follows the new entries_, so that drawing never asks for items of the old list.
    SetItemCount(uint32_t(entries_.size()));
    top_ = 1;
    SetChoice(1);
    ReadingFiles(false);
    if (Drawn()) {
        DrawContents();
        OnMove();
    }
    return dos::kOk;
}

uint16_t DirList::EnterDirectory() {
    const DirEntry* e = Current();
    if (!e || !e->IsDir()) return dos::kPathNotFound;
    // From "C:\DOS\" with the mask "*.TXT", the entry SUB gives "C:\DOS\SUB\*.TXT". The last
    // character of dir_ supplies the right kind of separator.
    if (e->name != "..") return Read(dir_ + e->name + dir_.back() + mask_, attr_);
    // Going up from "C:\DOS\" reads "C:\" and then places the bar on DOS, the directory just left.
    // The name is copied beforehand because Read replaces dir_.
    std::string here = dir_.substr(0, dir_.size() - 1);
    std::string left = NamePart(here);
    uint16_t r = Read(DirectoryPart(here) + mask_, attr_);
    if (r == dos::kOk) SelectByName(left);
    return r;
}

bool DirList::SelectByName(std::string_view name) {
    std::string want = Upper(std::string(name));
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == want) {
            // The list is redrawn in any case, but OnMove is called only if the choice really
            // changed. Without a match nothing is touched.
            uint32_t old = Choice();
            SetChoice(uint32_t(i + 1));
            if (Drawn()) {
                DrawContents();
                if (Choice() != old) OnMove();
            }
            return true;
        }
    return false;
}

std::string DirList::ItemString(uint32_t item) {
    if (item < 1 || item > entries_.size()) return {};
    const DirEntry& e = entries_[item - 1];
    return " " + e.name + (e.IsDir() ? "\\" : "");
}

// Gives the bare name, without the leading blank and the backslash that ItemString adds for
// display.
std::string DirList::SearchText(uint32_t item) { return item >= 1 && item <= entries_.size() ? entries_[item - 1].name : std::string(); }

void DirList::DrawContents() {
    PickList::DrawContents();
    if (entries_.empty() && Drawn()) WriteAt(1, 1, " (empty)", Attr(&ColorSet::ProItem));
}

uint16_t DirList::Process() {
    for (;;) {
        uint16_t cmd = PickList::Process();
        // Enter on a directory is used up here and the loop goes on. The caller therefore receives
        // ccSelect only when the current item is a file or there is none.
        if (cmd == ccSelect && Current() && Current()->IsDir()) {
            EnterDirectory();
            continue;
        }
        return cmd;
    }
}

}  // namespace tv::kit
