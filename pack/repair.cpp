#include "pack/repair.h"

#include <algorithm>
#include <cctype>

#include "common/users.h"
#include "platform/dosfs.h"
#include "platform/records.h"

namespace tv::pack {
namespace {

constexpr uint32_t kBlockHead = 13;
constexpr uint32_t kConfEntry = 5;
constexpr const char* kDamaged = "Error encountered in USERCONF.DAT, please run tvREPAIR";

constexpr const char* kStagedUserConf = "USERCONF.$$$";
constexpr const char* kReplaceListPart = "TVPACK.RE$";

std::string UserDbFile(std::string_view userDbPath, std::string_view file) {
    std::string name(userDbPath);
    if (!name.empty() && name.back() != '\\' && name.back() != ':' && name.back() != '/') name += '\\';
    return name + std::string(file);
}

// The names of the files matching a pattern.
std::vector<std::string> Matching(const std::string& pattern) {
    std::vector<std::string> names;
    dos::SearchRec sr;
    size_t dir = pattern.find_last_of("\\:/");
    std::string prefix = dir == std::string::npos ? std::string() : pattern.substr(0, dir + 1);
    for (uint16_t e = dos::FindFirst(pattern, dos::kAttrArchive | dos::kAttrReadOnly, sr); e == 0; e = dos::FindNext(sr))
        names.push_back(prefix + sr.Name);
    return names;
}

// A copy of a file under another name, made in large pieces, with the Words of `patches` (in
// ascending order of their offsets) put in.
uint16_t CopyFile(const std::string& from, const std::string& to, const std::vector<Patch>& patches) {
    dos::Handle in, out;
    if (uint16_t e = dos::Open(from, dos::kReadOnly | dos::kDenyNone, in)) return e;
    if (uint16_t e = dos::Create(to, 0, out)) {
        dos::Close(in);
        return e;
    }
    std::vector<uint8_t> buf(256 * 1024);
    uint32_t pos = 0;
    uint16_t e = 0;
    size_t next = 0;
    for (;;) {
        uint32_t got = 0, put = 0;
        if ((e = dos::ReadAt(in, pos, buf.data(), uint32_t(buf.size()), got)) != 0 || got == 0) break;
        // Each byte of the Words that falls into this piece (a Word may straddle two pieces).
        for (size_t i = next; i < patches.size() && patches[i].offset < pos + got; ++i) {
            for (uint32_t b = 0; b < 2; ++b) {
                uint32_t at = patches[i].offset + b;
                if (at >= pos && at < pos + got) buf[at - pos] = uint8_t(patches[i].value >> (8 * b));
            }
            if (patches[i].offset + 1 < pos + got) next = i + 1;
        }
        if ((e = dos::WriteAt(out, pos, buf.data(), got, put)) != 0) break;
        if (put != got) {
            e = dos::kWriteFault;
            break;
        }
        pos += got;
    }
    dos::Close(in);
    uint16_t c = dos::Close(out);
    return e ? e : c;
}

bool AllDigits(std::string_view s) {
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string RebuildFileName(uint16_t base) { return "Msg" + std::to_string(base) + ".REB"; }

bool WriteRebuildFile(const PackPointerSlot& slot, PackUi& ui) {
    std::string name = RebuildFileName(slot.base);
    std::string part = name.substr(0, name.size() - 3) + "RE$";
    dos::Handle h;
    if (dos::Create(part, 0, h)) return false;
    std::string data(kRebuildFileSize, '\0');
    PutLE16(&data[0], slot.base);
    std::copy(slot.low, slot.low + kNumberTableSize, data.begin() + 2);
    std::copy(slot.high, slot.high + kNumberTableSize, data.begin() + 2 + kNumberTableSize);
    uint32_t done = 0;
    uint16_t e = dos::Write(h, data.data(), uint32_t(data.size()), done);
    uint16_t c = dos::Close(h);
    if (e || c || done != data.size() || dos::RenameReplace(part, name)) {
        dos::Delete(part);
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
                    uint16_t& fatalCode, uint32_t* recordsChanged, std::vector<Patch>* patches) {
    std::string name = UserDbFile(userDbPath, "USERCONF.DAT");
    dos::Handle h;
    if (uint16_t e = dos::Open(name, (patches ? dos::kReadOnly : dos::kReadWrite) | dos::kDenyNone, h)) {
        fatal = "Unable to open the user conference database.";
        fatalCode = e;
        return false;
    }
    ui.Status("Updating user conference pointers");
    uint32_t size = 0;
    dos::FileSize(h, size);
    const uint32_t perBlock = ConfsPerBlock(numConferences);
    const uint32_t blockSize = kBlockHead + kConfEntry * perBlock;
    const uint32_t indexSize = UserConfLayoutFor(uint16_t(numConferences)).indexSize;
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
        // A record is as long as its type makes it: walking on by another length would pass over
        // the next users or take a block out of the middle of another record.
        if (type > 1 || length != (type == 1 ? blockSize : indexSize)) {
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
            const size_t firstPatch = patches ? patches->size() : 0;
            for (const PackPointerSlot& s : slots) {
                uint32_t c = s.base;
                if (c < block * perBlock || c >= (block + 1) * perBlock) continue;
                uint8_t* w = &rec[kBlockHead + kConfEntry * (c % perBlock) + 1];
                uint16_t old = GetLE16(w), now = s.New(old);
                if (now != old) {
                    PutLE16(w, now);
                    changed = true;
                    if (patches) patches->push_back({pos + uint32_t(w - rec.data()), now});
                }
            }
            if (changed && patches) {
                // The slots come in the order their conferences were packed, not in the order of
                // their bases: the Words of the record are listed in file order, as the copy
                // takes them (of two slots of one base, the later one's Word stays last).
                std::stable_sort(patches->begin() + firstPatch, patches->end(),
                                 [](const Patch& a, const Patch& b) { return a.offset < b.offset; });
                if (recordsChanged) ++*recordsChanged;
            } else if (changed) {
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
                        uint16_t& fatalCode, std::vector<Replacement>* staged) {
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
            // Numbers beyond a Word are no message number: left as they are.
            if (ParsePointerLine(line, conf, number) && number <= 0xFFFF) {
                auto s = std::find_if(slots.begin(), slots.end(), [&](const PackPointerSlot& p) { return p.base == conf; });
                if (s != slots.end()) {
                    line = std::to_string(conf) + "," + std::to_string(s->New(number));
                    replaced = true;
                }
            }
            out.WriteLine(line);
        }
        const bool readWhole = !in.Failed();
        const uint16_t readError = readWhole ? 0 : dos::LastError().code;
        in.Close();
        uint16_t we = out.Close();
        if (!readWhole) {
            // The copy holds only what could be read: the original stays as it was.
            dos::Delete("TEMP.MPF");
            fatal = "Error reading " + name + " file";
            fatalCode = readError;
            ok = false;
            break;
        }
        if (we) {
            // The copy is incomplete: the original stays as it was.
            dos::Delete("TEMP.MPF");
            fatal = "Error creating TEMP.MPF file";
            fatalCode = we;
            ok = false;
            break;
        }
        if (replaced && staged) {
            // Left beside the original until the whole batch is ready.
            std::string next = name.substr(0, name.size() - 3) + "MP$";
            if (uint16_t e = dos::RenameReplace("TEMP.MPF", next)) {
                fatal = "Error creating TEMP.MPF file";
                fatalCode = e;
                ok = false;
                break;
            }
            staged->push_back({next, name});
        } else if (replaced) {
            // One rename replaces the original, so there is always one complete copy.
            if (uint16_t e = dos::RenameReplace("TEMP.MPF", name)) ui.LogDos("Error renaming TEMP.MPF to " + name, e);
        }
    }
    dos::Delete("TEMP.MPF");
    return ok;
}

namespace {

// Makes the renames and erases of the replace list, then erases the list. What is already done
// (a new file gone, an erased file missing) is passed over, so a list can be completed again; a
// rename that fails keeps the list for the next run.
bool ApplyReplaceList(PackUi& ui) {
    dos::TextReader list;
    if (list.Open(kReplaceList)) return false;
    std::string line;
    std::vector<std::string> lines;
    while (list.ReadLine(line)) lines.push_back(line);
    const bool readWhole = !list.Failed();
    const uint16_t readError = readWhole ? 0 : dos::LastError().code;
    list.Close();
    if (!readWhole) {
        // What could be read is not the whole list: it and its new files stay for the next run.
        ui.LogDos(std::string("Error reading ") + kReplaceList, readError);
        return false;
    }
    bool failed = false;
    for (const std::string& l : lines) {
        size_t bar = l.find('|', 2);
        if (l.rfind("R|", 0) == 0 && bar != std::string::npos) {
            std::string from = l.substr(2, bar - 2), to = l.substr(bar + 1);
            if (!dos::FileExists(from)) continue;
            if (uint16_t e = dos::RenameReplace(from, to)) {
                ui.LogDos("Error renaming " + from + " to " + to, e);
                failed = true;
            }
        } else if (l.rfind("D|", 0) == 0) {
            std::string name = l.substr(2);
            if (dos::FileExists(name)) dos::Delete(name);
        }
    }
    if (!failed) dos::Delete(kReplaceList);
    return !failed;
}

// The temporary files of tvPACK that a run may leave when it stops.
std::vector<std::string> Leftovers(std::string_view userDbPath) {
    std::vector<std::string> names;
    for (const char* pattern : {"MSG*.RE$", "*.MP$", "TEMP.MPF", kReplaceListPart, "REBMSG.DAT", "REBMSG.IX"})
        for (std::string& n : Matching(pattern)) names.push_back(std::move(n));
    std::string staged = UserDbFile(userDbPath, kStagedUserConf);
    if (dos::FileExists(staged)) names.push_back(staged);
    return names;
}

}  // namespace

bool StoppedRunLeftovers(std::string_view userDbPath) {
    return dos::FileExists(kReplaceList) || !Leftovers(userDbPath).empty();
}

bool KeptListReplacesUserConf(std::string_view userDbPath) {
    return dos::FileExists(kReplaceList) && dos::FileExists(UserDbFile(userDbPath, kStagedUserConf));
}

ReplaceListLeft FinishReplaceList(std::string_view userDbPath, PackUi& ui) {
    bool had = dos::FileExists(kReplaceList);
    if (had && !ApplyReplaceList(ui)) return ReplaceListLeft::Kept;  // its new files are still needed
    for (const std::string& n : Leftovers(userDbPath)) dos::Delete(n);
    return had ? ReplaceListLeft::Completed : ReplaceListLeft::None;
}

bool RepairBatch(std::string_view userDbPath, uint32_t numConferences, const std::vector<PackPointerSlot>& slots,
                 bool pointerFiles, const std::vector<std::string>& rebuildFiles, PackUi& ui, std::string& fatal,
                 uint16_t& fatalCode, uint32_t* recordsChanged) {
    std::vector<Replacement> staged;
    // The users' last-read numbers, in a copy of USERCONF.DAT.
    const std::string userConf = UserDbFile(userDbPath, "USERCONF.DAT"), copy = UserDbFile(userDbPath, kStagedUserConf);
    uint32_t changed = 0;
    std::vector<Patch> patches;
    if (!RepairLastRead(userDbPath, numConferences, slots, ui, fatal, fatalCode, &changed, &patches)) return false;
    if (recordsChanged) *recordsChanged += changed;
    if (!patches.empty()) {
        if (uint16_t e = CopyFile(userConf, copy, patches)) {
            dos::Delete(copy);
            fatal = "Unable to write USERCONF.DAT.";
            fatalCode = e;
            return false;
        }
        staged.push_back({copy, userConf});
    }
    // The message pointer files.
    if (pointerFiles && !RepairPointerFiles(slots, ui, fatal, fatalCode, &staged)) return false;
    // The list, complete under its own name before anything is replaced.
    {
        dos::TextWriter list;
        uint16_t e = list.Create(kReplaceListPart);
        for (const Replacement& r : staged)
            if (!e) e = list.WriteLine("R|" + r.from + "|" + r.to);
        for (const std::string& name : rebuildFiles)
            if (!e) e = list.WriteLine("D|" + name);
        uint16_t c = list.Close();
        if (!e) e = c;
        if (!e) e = dos::RenameReplace(kReplaceListPart, kReplaceList);
        if (e) {
            dos::Delete(kReplaceListPart);
            fatal = std::string("Unable to write ") + kReplaceList + ".";
            fatalCode = e;
            return false;
        }
    }
    if (!ApplyReplaceList(ui)) {
        fatal = std::string("Unable to complete ") + kReplaceList + ", run tvPACK again.";
        return false;
    }
    return true;
}

}  // namespace tv::pack
