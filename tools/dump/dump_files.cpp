// tvdump files <ALLFILES>: the file database in area and name order (key 1), every field of each
// record, the extended description line by line.
#include <cstdio>
#include <cstring>
#include <string>

#include "filedb/filedb.h"
#include "filedb/filerec.h"
#include "isam/btree.h"
#include "isam/engine.h"
#include "isam/fileblock.h"
#include "isam/varrec.h"
#include "platform/clock.h"
#include "tools/dump/dump.h"

namespace tv::dump {

namespace {

using namespace tv::filedb;

// Formats a stamp as date and time. Seconds count from midnight: 45296 gives 12:34:56. The hour is
// reduced modulo 100, so an out-of-range value keeps the field two digits wide.
std::string StampText(const FileStamp& s) {
    // 0xFFFF marks a stamp that was not set and must be caught before it is converted as a day
    // number.
    if (s.Day == 0xFFFF) return "none";
    int y = 0, m = 0, d = 0;
    DateOfDayNumber(s.Day, y, m, d);
    const int32_t t = s.Seconds;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, t / 3600 % 100, t / 60 % 60, t % 60);
    return buf;
}

void PrintFile(const FileDataRec& r, std::ostream& out) {
    FieldPrinter p(out, 4);
    p.Num("Size", r.Size);
    p.Line("FileDate", StampText(r.FileDate));
    p.Line("UploadDate", StampText(r.UploadDate));
    p.Line("Uploader", Quoted(r.Uploader.view()) + " (user " + std::to_string(r.UploaderNumber) + ")");
    p.Str("ShortDesc", r.ShortDesc);
    std::string keywords;
    // Empty keyword slots are skipped, and the separator is added just between words, giving
    // "CHESS" "TWO" on one line.
    for (const auto& k : r.Keywords)
        if (!k.empty()) keywords += (keywords.empty() ? "" : " ") + Quoted(k.view());
    p.Line("Keywords", keywords.empty() ? "(none)" : keywords);
    std::string flags;
    // Each name brings its own leading space, so the list can be joined straight onto the hex
    // digits, and no flags leaves the digits alone.
    if (r.Flags & kFileOnCdRom) flags += " on CD-ROM";
    if (r.Flags & kFileOffline) flags += " offline";
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", unsigned(r.Flags));
    p.Line("Flags", hex + flags);
    p.Num("Downloads", r.Downloads);
    if (!r.StoredPath.empty()) p.Str("StoredPath", r.StoredPath);
    std::string_view ext = ExtDescText(r);
    // Splits at carriage returns. For "AB\rCD", cr is 2 and start becomes 3; then no further
    // return is found, cr becomes 5 and start 6, which ends the loop. Two returns in a row print
    // an empty line, while one at the very end adds none.
    for (size_t start = 0; start < ext.size();) {
        size_t cr = ext.find('\r', start);
        if (cr == std::string_view::npos) cr = ext.size();
        p.Line("ExtDesc", Quoted(ext.substr(start, cr - start)));
        start = cr + 1;
    }
}

int DumpFiles(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1) {
        out << "usage: tvdump files <ALLFILES>\n";
        return 2;
    }
    const std::string& name = args[0];
    isam::Fileblock* fb = OpenDatabase(name, out);
    if (!fb) return 1;
    // Other databases open just as well, so the layout is compared before any record is read into
    // a FileDataRec. From here on each way out has to close the file block.
    if (fb->RecLen() != kFileDbSection || fb->NumKeys < kFileKeys) {
        out << name << ": not a file database (records of " << fb->RecLen() << " bytes, " << int(fb->NumKeys)
            << " keys)\n";
        isam::CloseFileBlock(fb);
        return 1;
    }
    // The count is of name keys and not of sections, since a long record takes up more than one
    // section.
    out << name << ": " << isam::KeyCount(fb, kFileKeyAreaName) << " files, sections of " << fb->RecLen()
        << " bytes\n";
    int rc = 0;
    // Puts the position before the first key, so that the first NextKey returns the lowest one.
    isam::ResetKeyPosition(fb, kFileKeyAreaName);
    for (;;) {
        int32_t ref = 0;
        std::string key;
        isam::NextKey(fb, kFileKeyAreaName, ref, key);
        // Success is reported through the engine's shared state, which the next isam call may
        // overwrite, so it is tested right after each call.
        if (!isam::engine().IsamSucceeded) break;
        // Cleared for each file, because a shorter record fills just part of the structure and the
        // rest would still hold the previous file's data.
        FileDataRec r{};
        uint16_t len = 0;
        isam::GetVarRec(fb, ref, &r, len, sizeof r);
        if (!isam::engine().IsamSucceeded) {
            out << "  record " << ref << ": cannot read (" << isam::engine().IsamError << ")\n";
            rc = 1;
            // One unreadable record does not end the dump: it is reported, the exit code becomes
            // 1, and the walk goes on with the next key.
            continue;
        }
        out << "  area " << r.Area << " " << Quoted(r.Name.view()) << " (record " << ref << ", " << len
            << " bytes):\n";
        PrintFile(r, out);
    }
    isam::CloseFileBlock(fb);
    return rc;
}

DumpRegistration reg{{"files", "files <ALLFILES>", "ALLFILES.DAT/.IX, the file database", DumpFiles}};

}  // namespace

}  // namespace tv::dump
