// The catalogue TVDRAW.DAT: a text file of sections ("[Display]", "[Questionnaire]", "[Help]"),
// each a run of entries that describe the display files of a kind. An entry is a line with the
// file's base name (8 characters count), a line with its description (61 count), any number of
// lines of text about the file, and a line that is exactly "!". A section ends at the next line
// that begins with "[" and ends with "]", or at the end of the file.
//
// In the Display section some base names stand for families of files ("ALT*", "CNFnnnnn",
// "HELLO*", ...): the browsers turn them into names (browsers.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tv::draw {

inline constexpr const char* kCatalogName = "TVDRAW.DAT";
inline constexpr size_t kEntryNameLength = 8, kEntryDescLength = 61;
inline constexpr size_t kMaxCatalogEntries = 100;

// The catalogue reader: the file is read whole when it is opened; positions are byte offsets.
class CatalogFile {
public:
    // 0 or the DOS error.
    uint16_t Open(const std::string& name = kCatalogName);
    void Close();
    bool IsOpen() const { return open_; }
    // Reads from the start of the file up to and including the line "[" + name + "]".
    bool FindSection(const std::string& name);
    // The next line, cut to `maximum` characters; false at the end of the file or at the next
    // section's header.
    bool ReadEntryLine(std::string& text, size_t maximum = 255);
    uint32_t GetPos() const { return uint32_t(pos_); }
    void SeekTo(uint32_t pos) { pos_ = std::min<size_t>(pos, text_.size()); }

private:
    bool NextLine(std::string& line);
    std::string text_;
    size_t pos_ = 0;
    bool open_ = false;
};

// True for a line that begins a section.
bool IsSectionHeader(const std::string& line);

struct CatalogEntry {
    std::string name;         // base name, at most 8 characters
    std::string description;  // at most 61
    uint32_t textPos = 0;     // where the entry's text lines begin
    std::array<bool, 3> exists{};  // name + .BBS, .SCR, .RIP
};

// The entries of a section (at most 100). False, with nothing read, for a missing section or an
// entry that lacks its name or description line.
bool ReadCatalogSection(CatalogFile& cat, const std::string& section, std::vector<CatalogEntry>& entries);
// The text lines of an entry, up to its "!" line, each cut to 78 characters.
std::vector<std::string> CatalogEntryText(CatalogFile& cat, const CatalogEntry& entry);

}  // namespace tv::draw
