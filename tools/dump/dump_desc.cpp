// tvdump confdesc|confindex|seclevel|langdesc|filearea|areaindex <file>: the description files.
// CONFDESC.DAT and SECLEVEL.DAT take their record sizes from the BOARDCFG.DAT beside them, or
// from the counts given after the file name.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/descfiles.h"
#include "tools/dump/dump.h"

namespace tv::dump {

namespace {

// Calls `each(index, bytes)` for every whole record of `size` bytes of `data`.
template <typename F>
void ForRecords(const std::string& data, uint32_t size, std::ostream& out, F each) {
    // A size of 0 gives no records instead of a division by zero. Otherwise just whole records
    // count: 1000 bytes at 300 each give 3 records and 100 bytes left over.
    uint32_t n = size ? uint32_t(data.size() / size) : 0;
    out << n << " records of " << size << " bytes";
    if (size && data.size() % size) out << ", " << data.size() % size << " bytes left over";
    out << "\n";
    // The callback receives a pointer into `data`, so it must not keep it beyond the buffer's
    // life. Widening `i` first keeps the offset from being computed in 32 bits.
    for (uint32_t i = 0; i < n; ++i) each(i, data.data() + size_t(i) * size);
}

// Copies the bytes out because a record inside the buffer need not be aligned for Rec. It reads
// sizeof(Rec) bytes whatever the record size in the file, so that size must be at least as large;
// bytes of the record beyond Rec are left out.
template <typename Rec>
Rec As(const char* bytes) {
    Rec r;
    std::memcpy(&r, bytes, sizeof r);
    return r;
}

// True, with the usage line on `out`, when no file was named.
bool MissingFile(const std::vector<std::string>& args, const char* usage, std::ostream& out) {
    // Callers test this before they touch args[0], which would not exist on an empty list.
    if (!args.empty()) return false;
    out << "usage: tvdump " << usage << "\n";
    return true;
}

// Counts typed on the command line win, and BOARDCFG.DAT is then not looked at. Both must be
// given: with one number after the file name, args.size() is 2 and the lookup beside the file is
// used instead. args[0] must exist, so MissingFile has to run first.
bool Counts(const std::vector<std::string>& args, uint16_t& confs, uint16_t& areas, std::ostream& out) {
    if (args.size() >= 3) {
        confs = uint16_t(std::atoi(args[1].c_str()));
        areas = uint16_t(std::atoi(args[2].c_str()));
        return true;
    }
    if (CountsBeside(args[0], confs, areas)) return true;
    out << "tvdump: no BOARDCFG.DAT beside " << args[0] << "; give <conferences> <file areas>\n";
    return false;
}

int ConfDesc(const std::vector<std::string>& args, std::ostream& out) {
    uint16_t confs = 0, areas = 0;
    std::string data;
    if (MissingFile(args, "confdesc <file> [<conferences> <file areas>]", out)) return 2;
    // The short circuit stops at the first failure, so one message is printed and the file is not
    // loaded when the counts are unknown.
    if (!Counts(args, confs, areas, out) || !LoadFile(args[0], data, out)) return 1;
    // The step from record to record depends on the number of file areas alone; `confs` is filled
    // in by Counts but does not enter here. A wrong area count would misplace every record after
    // the first.
    ForRecords(data, ConfDescRecSize(areas), out, [&](uint32_t i, const char* b) {
        ConfDescRec r = As<ConfDescRec>(b);
        out << "Conference " << i << (r.Name.empty() ? " (not in use)" : "") << "\n";
        FieldPrinter p(out);
        p.Str("Name", r.Name);
        // An empty name marks a slot that is not in use, so its remaining fields are skipped. This
        // returns from the lambda, and ForRecords goes on with the next record.
        if (r.Name.empty()) return;
        p.Str("ConfOp", r.ConfOp);
        p.Str("BulletinPath", r.BulletinPath);
        p.Str("QuesPath", r.QuesPath);
        p.Str("MenuPath", r.MenuPath);
        p.Str("HelpPath", r.HelpPath);
        p.Str("DisplayPath", r.DisplayPath);
        p.Str("MsgPath", r.MsgPath);
        p.Str("AttachPath", r.AttachPath);
        p.Hex("Flags", r.Flags, 4);
        p.Num("MsgBaseNumber", r.MsgBaseNumber);
        p.Num("KeepCount", r.KeepCount);
    });
    return 0;
}

int SecLevel(const std::vector<std::string>& args, std::ostream& out) {
    uint16_t confs = 0, areas = 0;
    std::string data;
    if (MissingFile(args, "seclevel <file> [<conferences> <file areas>]", out)) return 2;
    if (!Counts(args, confs, areas, out) || !LoadFile(args[0], data, out)) return 1;
    // Here both counts set the record size. The fields come from the SecLevelRec at the start of
    // each record; whatever follows it in the record is not printed.
    ForRecords(data, SecLevelRecSize(confs, areas), out, [&](uint32_t i, const char* b) {
        SecLevelRec r = As<SecLevelRec>(b);
        out << "Profile " << i << "\n";
        FieldPrinter p(out);
        p.Str("Name", r.Name);
        p.Num("HideSecurityFile", r.HideSecurityFile);
        p.Str("SecurityFile", r.SecurityFile);
        p.Char("MenuLetter", r.MenuLetter);
    });
    return 0;
}

int ConfIndex(const std::vector<std::string>& args, std::ostream& out) {
    std::string data;
    if (MissingFile(args, "confindex <file>", out)) return 2;
    if (!LoadFile(args[0], data, out)) return 1;
    // These records have a fixed size, so neither BOARDCFG.DAT nor counts on the command line are
    // needed.
    ForRecords(data, sizeof(ConfIndexRec), out, [&](uint32_t i, const char* b) {
        ConfIndexRec r = As<ConfIndexRec>(b);
        // `i` is the position in the index, while ConfNumber is the conference that the entry
        // points to; the two need not agree.
        out << "Entry " << i << ": conference " << r.ConfNumber << " \"" << Escaped(r.Name.view()) << "\"\n";
    });
    return 0;
}

int LangDesc(const std::vector<std::string>& args, std::ostream& out) {
    std::string data;
    if (MissingFile(args, "langdesc <file>", out)) return 2;
    if (!LoadFile(args[0], data, out)) return 1;
    ForRecords(data, sizeof(LangDescRec), out, [&](uint32_t i, const char* b) {
        LangDescRec r = As<LangDescRec>(b);
        // The first record is labelled as the default language purely by its position.
        out << "Language " << i << (i == 0 ? " (default)" : "") << "\n";
        FieldPrinter p(out);
        p.Str("Name", r.Name);
        p.Str("Description", r.Description);
        p.Char("YesChar", r.YesChar);
        p.Char("NoChar", r.NoChar);
    });
    return 0;
}

int FileArea(const std::vector<std::string>& args, std::ostream& out) {
    std::string data;
    if (MissingFile(args, "filearea <file>", out)) return 2;
    if (!LoadFile(args[0], data, out)) return 1;
    ForRecords(data, sizeof(FileAreaRec), out, [&](uint32_t i, const char* b) {
        FileAreaRec r = As<FileAreaRec>(b);
        // File areas are numbered from 1, so record 0 is area 1. Conferences, profiles and
        // languages above print their record index from 0.
        out << "File area " << i + 1 << "\n";
        FieldPrinter p(out);
        p.Str("Name", r.Name);
        p.Str("Path", r.Path);
    });
    return 0;
}

int AreaIndex(const std::vector<std::string>& args, std::ostream& out) {
    std::string data;
    if (MissingFile(args, "areaindex <file>", out)) return 2;
    if (!LoadFile(args[0], data, out)) return 1;
    ForRecords(data, sizeof(FileAreaIndexRec), out, [&](uint32_t i, const char* b) {
        FileAreaIndexRec r = As<FileAreaIndexRec>(b);
        // AreaNumber is printed as stored, without the +1 that FileArea applies to a record index.
        out << "Entry " << i << ": area " << r.AreaNumber << " \"" << Escaped(r.Name.view()) << "\"\n";
    });
    return 0;
}

// One array registers all six commands, and its elements are constructed in this order, which is
// also their relative order in Commands(). The usage strings are repeated in the MissingFile calls
// above, so change both together.
DumpRegistration regs[] = {
    DumpRegistration{{"confdesc", "confdesc <file> [<conferences> <file areas>]", "CONFDESC.DAT", ConfDesc}},
    DumpRegistration{{"confindex", "confindex <file>", "CONFDESC.UX", ConfIndex}},
    DumpRegistration{{"seclevel", "seclevel <file> [<conferences> <file areas>]", "SECLEVEL.DAT", SecLevel}},
    DumpRegistration{{"langdesc", "langdesc <file>", "LANGDESC.DAT", LangDesc}},
    DumpRegistration{{"filearea", "filearea <file>", "FILEAREA.DAT", FileArea}},
    DumpRegistration{{"areaindex", "areaindex <file>", "FILEAREA.UX, FILEAREA.IX", AreaIndex}},
};

}  // namespace

}  // namespace tv::dump
