// tvdump users <ALLUSERS>: the users database in user-number order, with the last-read numbers of
// USERCONF.DAT beside it. Passwords, balances, telephone numbers, addresses and birth dates are
// private and never shown.
#include <cstring>
#include <string>

#include "common/users.h"
#include "isam/btree.h"
#include "isam/engine.h"
#include "isam/fileblock.h"
#include "isam/records.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/dump/dump.h"

namespace tv::dump {

namespace {

// Day numbers 0 and 0xFFFF both stand for no date and give "none"; any other value is converted
// and printed as year-month-day with leading zeros.
std::string DayText(uint16_t day) {
    if (day == 0 || day == 0xFFFF) return "none";
    int y = 0, m = 0, d = 0;
    DateOfDayNumber(day, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// The last-read numbers of a user's first block, "" when there are none.
std::string LastReads(const std::string& confFile, int32_t indexPos) {
    // The first two bytes of the file select the layout, so a shorter or absent file ends here, as
    // does a user whose position is zero or negative.
    if (confFile.size() < 2 || indexPos <= 0) return "";
    UserConfLayout l = UserConfLayoutFor(GetLE16(confFile.data()));
    // The whole index entry must lie inside the file before its fields are read. Adding in size_t
    // keeps a large position from overflowing a signed sum.
    if (l.blocks == 0 || size_t(indexPos) + l.indexSize > confFile.size()) return "";
    // The offset of the user's first block is the 32-bit value at byte 3 of the index entry. It
    // comes from the file, so it gets the same range check before use.
    int32_t block = int32_t(GetLE32(confFile.data() + indexPos + 3));
    if (block <= 0 || size_t(block) + l.blockSize > confFile.size()) return "";
    std::string s;
    // Shows at most 16 conferences. Entries are 5 bytes long after a 13-byte block header, with
    // the number at byte 1 of each: for c = 2 it is read at block + 13 + 10 + 1 = block + 24.
    for (int c = 0; c < l.confsPerBlock && c < 16; ++c)
        s += (c ? " " : "") + std::to_string(GetLE16(confFile.data() + block + 13 + 5 * c + 1));
    return s;
}

// Prints a chosen set of fields, not the whole record, so a field added to UsersRec stays hidden
// until a line is added here. Whoever adds one must keep to the privacy rule at the top of the
// file.
void PrintUser(const UsersRec& u, const std::string& confFile, std::ostream& out) {
    FieldPrinter p(out, 4);
    p.Str("UserName", u.UserName);
    p.Str("Alias", u.Alias);
    p.Str("City", u.City);
    p.Str("SecProfile", u.SecProfile);
    p.Line("Password", u.Password.empty() ? "(none)" : "(set, not shown)");
    p.Num("Gender", u.Gender);
    p.Line("LastOn", DayText(u.LastOn.Day));
    p.Line("ExpiryDate", DayText(u.ExpiryDate));
    p.Line("MemberSince", DayText(u.MemberSince));
    p.Num("Calls", u.Calls);
    p.Num("MsgsLeft", u.MsgsLeft);
    p.Num("Uploads", u.Uploads);
    p.Num("Downloads", u.Downloads);
    // The two casts keep the bit pattern of the flags, so a set top bit prints as a hex digit and
    // not as a minus sign.
    p.Hex("UserFlags", uint32_t(int32_t(u.UserFlags)));
    p.Num("UserConfPos", u.UserConfPos);
    std::string reads = LastReads(confFile, u.UserConfPos);
    if (!reads.empty()) p.Line("LastRead", reads);
}

// Walks the user-number index and prints the record behind each entry. Returns 2 for wrong
// arguments and 1 when the database cannot be opened or has the wrong shape.
int DumpUsers(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1) {
        out << "usage: tvdump users <ALLUSERS>\n";
        return 2;
    }
    // The database is opened by its name without extension, so a trailing .DAT or .dat is cut off.
    // The length test leaves a name that is nothing but the extension alone.
    std::string name = args[0];
    if (name.size() > 4 && (name.substr(name.size() - 4) == ".DAT" || name.substr(name.size() - 4) == ".dat"))
        name.resize(name.size() - 4);
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the directory is
    // empty and USERCONF.DAT is looked for in the current one. "C:\BBS\USERS\ALLUSERS" gives
    // "C:\BBS\USERS\".
    std::string dir = name.substr(0, name.find_last_of("\\/:") + 1);
    std::string confFile;
    // USERCONF.DAT is optional: without it confFile stays empty, LastReads returns "" and the
    // LastRead line is left out.
    if (dos::FileExists(dir + "USERCONF.DAT")) dos::ReadWholeFile(dir + "USERCONF.DAT", confFile);

    isam::Fileblock* fb = OpenDatabase(name, out);
    if (!fb) return 1;
    // Another database would not fit the user record read below.
    if (fb->RecLen() != int32_t(sizeof(UsersRec)) || fb->NumKeys < kUserKeys) {
        out << name << ": not a users database (records of " << fb->RecLen() << " bytes, " << int(fb->NumKeys)
            << " keys)\n";
        isam::CloseFileBlock(fb);
        return 1;
    }
    int32_t count = isam::KeyCount(fb, kUserKeyNumber);
    out << name << ": " << count << " users, records of " << fb->RecLen() << " bytes\n";
    // The walk must begin at the start of the index, so the position is reset before the first
    // NextKey.
    isam::ResetKeyPosition(fb, kUserKeyNumber);
    for (;;) {
        int32_t ref = 0;
        std::string key;
        isam::NextKey(fb, kUserKeyNumber, ref, key);
        // Running past the last key also shows as a failed NextKey; this is the normal way out of
        // the loop.
        if (!isam::engine().IsamSucceeded) break;
        UsersRec u;
        isam::GetRec(fb, ref, &u);
        if (!isam::engine().IsamSucceeded) break;
        out << "  user " << u.UserNumber << " (record " << ref << "):\n";
        PrintUser(u, confFile, out);
    }
    isam::CloseFileBlock(fb);
    return 0;
}

DumpRegistration reg{{"users", "users <ALLUSERS>", "ALLUSERS.DAT/.IX and USERCONF.DAT", DumpUsers}};

}  // namespace

}  // namespace tv::dump
