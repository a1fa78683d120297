#include "pack/repair.h"

#include <algorithm>
#include <cctype>

#include "platform/dosfs.h"
#include "platform/records.h"

namespace tv::pack {
namespace {

constexpr uint32_t kBlockHead = 13;
constexpr uint32_t kConfEntry = 5;
constexpr const char* kDamaged = "Error encountered in USERCONF.DAT, please run tvREPAIR";

bool AllDigits(std::string_view s) {
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string RebuildFileName(uint16_t base) { return "Msg" + std::to_string(base) + ".REB"; }

bool WriteRebuildFile(const PackPointerSlot& slot, PackUi& ui) {
    std::string name = RebuildFileName(slot.base);
    dos::Handle h;
    if (dos::Create(name, 0, h)) return false;
    std::string data(kRebuildFileSize, '\0');
    PutLE16(&data[0], slot.base);
    std::copy(slot.low, slot.low + kNumberTableSize, data.begin() + 2);
    std::copy(slot.high, slot.high + kNumberTableSize, data.begin() + 2 + kNumberTableSize);
    uint32_t done = 0;
    uint16_t e = dos::Write(h, data.data(), uint32_t(data.size()), done);
    uint16_t c = dos::Close(h);
    if (e || c || done != data.size()) {
        ui.Log("Error creating rebuild file " + name);
        return false;
    }
    return true;
}

bool ReadRebuildFile(std::string_view name, PackPointerSlot& slot, PackUi& ui) {
    std::string data;
    if (dos::ReadWholeFile(name, data) || data.size() < kRebuildFileSize) {
        ui.Log("Error reading rebuild file" + std::string(name));
        return false;
    }
    slot.base = GetLE16(&data[0]);
    std::copy(data.begin() + 2, data.begin() + 2 + kNumberTableSize, slot.low);
    std::copy(data.begin() + 2 + kNumberTableSize, data.begin() + kRebuildFileSize, slot.high);
    return true;
}

uint32_t ConfsPerBlock(uint32_t n) {
    if (n == 0) return 1;
    uint32_t blocks = (n + 1023) / 1024;
    return (n + blocks - 1) / blocks;
}

bool RepairLastRead(std::string_view userDbPath, uint32_t numConferences,
                    const std::vector<PackPointerSlot>& slots, PackUi& ui, std::string& fatal,
                    uint16_t& fatalCode, uint32_t* recordsChanged) {
    std::string name(userDbPath);
    if (!name.empty() && name.back() != '\\' && name.back() != ':' && name.back() != '/') name += '\\';
    name += "USERCONF.DAT";
    dos::Handle h;
    if (uint16_t e = dos::Open(name, dos::kReadWrite | dos::kDenyNone, h)) {
        fatal = "Unable to open the user conference database.";
        fatalCode = e;
        return false;
    }
    ui.Status("Updating user conference pointers");
    uint32_t size = 0;
    dos::FileSize(h, size);
    const uint32_t perBlock = ConfsPerBlock(numConferences);
    const uint32_t blockSize = kBlockHead + kConfEntry * perBlock;
    std::vector<uint8_t> rec(blockSize);
    uint32_t pos = 2, records = 0;
    bool ok = true;
    while (ok && pos + 3 <= size) {
        uint8_t head[3];
        uint32_t done = 0;
        if (dos::ReadAt(h, pos, head, 3, done) || done != 3) {
            fatal = kDamaged;
            ok = false;
            break;
        }
        uint16_t length = GetLE16(head);
        uint8_t type = head[2];
        if (type > 1 || length < 3) {  // a zero length would never move on
            fatal = kDamaged;
            ok = false;
            break;
        }
        if (type == 1) {
            if (dos::ReadAt(h, pos, rec.data(), blockSize, done) || done != blockSize) {
                fatal = kDamaged;
                ok = false;
                break;
            }
            uint32_t block = GetLE16(&rec[7]);
            bool changed = false;
            for (const PackPointerSlot& s : slots) {
                uint32_t c = s.base;
                if (c < block * perBlock || c >= (block + 1) * perBlock) continue;
                uint8_t* w = &rec[kBlockHead + kConfEntry * (c % perBlock) + 1];
                uint16_t old = GetLE16(w), now = s.New(old);
                if (now != old) {
                    PutLE16(w, now);
                    changed = true;
                }
            }
            if (changed) {
                uint16_t e = dos::WriteAt(h, pos, rec.data(), blockSize, done);
                if (e || done != blockSize) {
                    fatal = "Unable to write USERCONF.DAT.";
                    fatalCode = e;
                    ok = false;
                    break;
                }
                if (recordsChanged) ++*recordsChanged;
            }
        }
        pos += length;
        if (++records % 5 == 0) ui.UserBar(pos, size);
    }
    dos::Close(h);
    ui.CloseUserBar();
    return ok;
}

bool ParsePointerLine(std::string_view line, uint32_t& conference, uint32_t& message) {
    std::string_view words[2];
    size_t i = 0, n = 0;
    auto sep = [](char c) { return c == ' ' || c == ',' || c == '\t'; };
    while (n < 2) {
        while (i < line.size() && sep(line[i])) ++i;
        if (i >= line.size()) return false;
        size_t j = i;
        while (j < line.size() && !sep(line[j])) ++j;
        words[n++] = line.substr(i, j - i);
        i = j;
    }
    if (!AllDigits(words[0]) || !AllDigits(words[1])) return false;
    conference = uint32_t(std::stoul(std::string(words[0])));
    message = uint32_t(std::stoul(std::string(words[1])));
    return true;
}

bool RepairPointerFiles(const std::vector<PackPointerSlot>& slots, PackUi& ui, std::string& fatal,
                        uint16_t& fatalCode) {
    ui.Status("Updating Message Pointer Files");
    std::vector<std::string> names;
    dos::SearchRec sr;
    for (uint16_t e = dos::FindFirst("*.MPF", dos::kAttrArchive | dos::kAttrReadOnly, sr); e == 0; e = dos::FindNext(sr))
        if (sr.Name != "TEMP.MPF") names.push_back(sr.Name);
    bool ok = true;
    for (const std::string& name : names) {
        dos::TextReader in;
        if (uint16_t e = in.Open(name)) {
            fatal = "Error opening " + name + " file";
            fatalCode = e;
            ok = false;
            break;
        }
        dos::TextWriter out;
        if (uint16_t e = out.Create("TEMP.MPF")) {
            fatal = "Error creating TEMP.MPF file";
            fatalCode = e;
            ok = false;
            break;
        }
        bool replaced = false;
        std::string line;
        while (in.ReadLine(line)) {
            uint32_t conf = 0, number = 0;
            // Numbers beyond the tables are no message of a renumbered base: left as they are.
            if (ParsePointerLine(line, conf, number) && number < kNumberTableSize) {
                auto s = std::find_if(slots.begin(), slots.end(), [&](const PackPointerSlot& p) { return p.base == conf; });
                if (s != slots.end()) {
                    line = std::to_string(conf) + "," + std::to_string(s->New(number));
                    replaced = true;
                }
            }
            out.WriteLine(line);
        }
        in.Close();
        uint16_t we = out.Close();
        if (we) {
            // The copy is incomplete: the original stays as it was.
            dos::Delete("TEMP.MPF");
            fatal = "Error creating TEMP.MPF file";
            fatalCode = we;
            ok = false;
            break;
        }
        if (replaced) {
            // One rename replaces the original, so there is always one complete copy.
            if (uint16_t e = dos::RenameReplace("TEMP.MPF", name)) ui.LogDos("Error renaming TEMP.MPF to " + name, e);
        }
    }
    dos::Delete("TEMP.MPF");
    return ok;
}

}  // namespace tv::pack
