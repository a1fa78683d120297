/*
 * Loads a text catalogue into memory and walks it line by line through one shared read position.
 * Finding a section rewinds to the start and stops just after its header; entry reads then advance
 * from there until the next header. Listing a section keeps only names, descriptions and text
 * offsets, so an entry's text is fetched later by seeking in the same open text.
 */
#include "draw/catalog.h"

#include <algorithm>

#include "platform/dosfs.h"

namespace tv::draw {

uint16_t CatalogFile::Open(const std::string& name) {
    Close();
    std::string data;
    if (uint16_t e = dos::ReadWholeFile(name, data)) return e;
    if (size_t eof = data.find('\x1A'); eof != std::string::npos) data.resize(eof);  // ^Z ends a text file
    text_ = std::move(data);
    pos_ = 0;
    open_ = true;
    return 0;
}

void CatalogFile::Close() {
    text_.clear();
    pos_ = 0;
    open_ = false;
}

bool CatalogFile::NextLine(std::string& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A last line without a newline has end equal to the size, so the cap keeps the position from
    // passing the end.
    pos_ = std::min(end + 1, text_.size());
    return true;
}

bool IsSectionHeader(const std::string& line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

bool CatalogFile::FindSection(const std::string& name) {
    pos_ = 0;
    const std::string header = "[" + name + "]";
    std::string line;
    while (NextLine(line))
        if (line == header) return true;
    return false;
}

bool CatalogFile::ReadEntryLine(std::string& text, size_t maximum) {
    const size_t at = pos_;
    std::string line;
    if (!NextLine(line)) return false;
    // The header is tested before the cut and left unread, so further calls keep failing here
    // instead of running into the next section.
    if (IsSectionHeader(line)) {
        pos_ = at;
        return false;
    }
    if (line.size() > maximum) line.resize(maximum);
    text = line;
    return true;
}

bool ReadCatalogSection(CatalogFile& cat, const std::string& section, std::vector<CatalogEntry>& entries) {
    entries.clear();
    if (!cat.FindSection(section)) return false;
    size_t count = 0;
    std::string line;
    while (count < kMaxCatalogEntries && cat.ReadEntryLine(line))
        if (line == "!") ++count;
    // Counting moved the position past the entries, so the second pass must start again from the
    // header.
    cat.FindSection(section);
    for (size_t i = 0; i < count; ++i) {
        CatalogEntry e;
        if (!cat.ReadEntryLine(e.name, kEntryNameLength) || !cat.ReadEntryLine(e.description, kEntryDescLength)) {
            entries.clear();
            return false;
        }
        e.textPos = cat.GetPos();
        if (e.description == "!") {
            e.description.clear();  // an entry of a name alone: its "!" came early
            // Zero can mark "no text" because real text always follows a header and so has an
            // offset above 0.
            e.textPos = 0;
        } else {
            while (cat.ReadEntryLine(line) && line != "!") {
            }
        }
        entries.push_back(std::move(e));
    }
    return true;
}

std::vector<std::string> CatalogEntryText(CatalogFile& cat, const CatalogEntry& entry) {
    std::vector<std::string> lines;
    if (entry.textPos == 0) return lines;
    cat.SeekTo(entry.textPos);
    std::string line;
    while (cat.ReadEntryLine(line, 78) && line != "!") lines.push_back(line);
    return lines;
}

}  // namespace tv::draw
