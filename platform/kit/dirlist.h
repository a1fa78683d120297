// Directory lists: a pick list of one directory's entries, read through the DOS layer.
//
// A list reads a directory with a mask ("C:\BBS\DISP\*.BBS"; "*.*" when the name part is empty,
// the current directory when there is no directory part) and an attribute: with the directory
// bit (10h) the subdirectories come first, the parent as ".." (never at the root of a drive),
// then the files that match the mask, each group by name. Names are the 8.3 names of the DOS
// layer, in upper case; entries keep their size and the date and time of their last change in
// local time. Typing searches the names; Enter on a directory enters it (the list is read again
// with the same mask), on a file it ends the list with ccSelect.
//
// Hooks: OnMove (pick lists) after every move of the highlight, ReadingFiles before and after a
// read. A list without entries is empty: it says so in its first row and has no highlight.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/picklist.h"

namespace tv::kit {

struct DirEntry {
    std::string name;       // "README.TXT", "SUBDIR", ".."
    uint8_t attr = 0;       // the DOS attribute
    uint32_t size = 0;
    int32_t day = -1;       // day number of the last change (1 January 1900 = 0)
    int32_t seconds = 0;    // its time of day
    bool IsDir() const { return attr & 0x10; }
};

// The parts of a path: "C:\BBS\*.DAT" has the directory "C:\BBS\" (with its separator) and the
// name "*.DAT". A path without "\", "/" or ":" is all name.
std::string DirectoryPart(std::string_view path);
std::string NamePart(std::string_view path);
// True when the text holds a DOS wildcard.
bool HasWildcard(std::string_view text);
// A directory in full: drive and path in upper case with its separator at the end ("C:\BBS\"),
// "." and ".." taken out, relative ones put under the current directory; a directory outside the
// mapped drives keeps its Linux form ("/srv/x/"). 3 (or 15) when it cannot be reached.
uint16_t FullDirectory(std::string_view dir, std::string& full);

class DirList : public PickList {
public:
    explicit DirList(const KeyTable& set = DirListCommands(), const KeyTable* own = nullptr) : PickList(set, own) {}

    // The window (items as wide as it); kErrInit as for pick lists.
    int Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options = wStandard | wScrollBar);

    // Reads the directory of `spec` with the name part as mask. On failure (3 path not found, 15
    // a drive that is not mapped) the list stays as it was. The highlight goes to the first entry.
    uint16_t Read(std::string_view spec, uint8_t attr);
    // Enters the highlighted directory (the parent for ".."), with the same mask and attribute;
    // coming back up, the directory just left is highlighted.
    uint16_t EnterDirectory();
    // Highlights the entry of that name (case ignored); false when there is none.
    bool SelectByName(std::string_view name);

    const std::string& Directory() const { return dir_; }  // with its separator
    const std::string& Mask() const { return mask_; }
    uint8_t Attribute() const { return attr_; }
    bool Empty() const { return entries_.empty(); }
    // True when the last read stopped at the memory limit or at 65,530 entries.
    bool Truncated() const { return truncated_; }
    uint32_t EntryCount() const { return uint32_t(entries_.size()); }
    const DirEntry& Entry(uint32_t item) const { return entries_[item - 1]; }
    // The highlighted entry, or null.
    const DirEntry* Current() const { return entries_.empty() ? nullptr : &entries_[Choice() - 1]; }
    // The directory + the entry's name.
    std::string FullName(const DirEntry& e) const { return dir_ + e.name; }
    // At most this many bytes for the entries (0: no limit).
    void SetMemoryLimit(size_t bytes) { memLimit_ = bytes; }

    // Called with true before a directory is read and with false after it.
    virtual void ReadingFiles(bool reading) {
        if (onReading) onReading(*this, reading);
    }
    std::function<void(DirList&, bool)> onReading;

    std::string ItemString(uint32_t item) override;
    std::string SearchText(uint32_t item) override;
    void DrawContents() override;
    // Runs the list: Enter on a directory enters it; ends with ccSelect on a file, or on Esc and
    // the program's commands as pick lists do.
    uint16_t Process() override;

private:
    std::vector<DirEntry> entries_;
    std::string dir_, mask_ = "*.*";
    uint8_t attr_ = 0;
    size_t memLimit_ = 0;
    bool truncated_ = false;
};

}  // namespace tv::kit
