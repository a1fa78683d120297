#include "maint/recmigr.h"

#include <cstring>

#include "common/userrecfile.h"
#include "platform/dosfs.h"

namespace tv::maint {

namespace {

constexpr const char* kSysInfoFile = "SYSINFO.DAT";
constexpr const char* kUserInfoFile = "USERINFO.DAT";

// SYSINFO.DAT's lines 2 to 13 are used; line 1 is skipped.
constexpr size_t kSysInfoLinesUsed = 13;

int Fail(std::ostream& out, const char* message) {
    out << "\n" << message << "\n\n";
    out.flush();
    return kRecMigrError;
}

// A field as one line of the drop file: a line break or an end-of-file mark in it (a name is the
// caller's own choice; a carriage return alone ends a line for the doors that read this file) would
// end the line there, and the lines behind it would be the caller's text in the places of the
// door's own, the security profile among them. Each becomes a blank.
std::string AsOneLine(std::string field) {
    for (char& c : field)
        if (c == '\r' || c == '\n' || c == '\x1a') c = ' ';
    return field;
}

}  // namespace

std::vector<std::string> UserInfoLines(const UsersRec& user, const std::vector<std::string>& sysInfo) {
    auto line = [&](size_t n) { return n <= sysInfo.size() ? AsOneLine(sysInfo[n - 1]) : std::string(); };
    return {
        AsOneLine(user.UserName.str()),
        line(2),
        line(3),
        line(4),
        line(5),
        line(8),
        line(9),
        line(6),
        line(10),
        line(11),
        line(12),
        AsOneLine(user.SecProfile.str()),
        line(7),
        line(13),
        AsOneLine(user.Alias.str()),
        "N",
        std::to_string(int32_t(user.DropLine17)),
        std::to_string(int32_t(user.BytesToday)),
    };
}

int RunRecMigr(std::ostream& out) {
    out << "\nRECMIGR - Release 4.0 user record converter\n";
    out.flush();

    UsersRec user;
    std::memset(&user, 0, sizeof user);
    const UserRecRead read = ReadUserRecFile(user);
    if (read != UserRecRead::Ok) {
        // Without this caller's record, a drop file left by an earlier caller must not stay behind:
        // a door started next would run as that caller.
        if (dos::FileExists(kUserInfoFile)) dos::Delete(kUserInfoFile);
        return Fail(out, read == UserRecRead::OpenFailed ? "Error opening version USERREC.BIN file"
                                                         : "Error reading version USERREC.BIN file");
    }

    dos::TextWriter info;
    if (info.Create(kUserInfoFile) != dos::kOk) return Fail(out, "Error creating version 3 USERINFO.DAT file");

    dos::TextReader sys;
    if (sys.Open(kSysInfoFile) != dos::kOk) {
        info.Close();
        return Fail(out, "Error opening version 4 SYSINFO.DAT file");
    }
    std::vector<std::string> sysInfo;
    std::string text;
    while (sysInfo.size() < kSysInfoLinesUsed && sys.ReadLine(text)) sysInfo.push_back(text);
    const bool readFailed = sys.Failed();
    sys.Close();
    // A read that failed is no short file: the lines it lost would reach the door as blanks.
    if (readFailed) {
        info.Close();
        dos::Delete(kUserInfoFile);
        return Fail(out, "Error reading version 4 SYSINFO.DAT file");
    }

    for (const std::string& l : UserInfoLines(user, sysInfo)) info.WriteLine(l);
    // A drop file that could not be written whole (a full disk) is a failure, not a success, and
    // the part written goes: a door would take it for the caller's whole record.
    if (info.Close() != dos::kOk) {
        dos::Delete(kUserInfoFile);
        return Fail(out, "Error creating version 3 USERINFO.DAT file");
    }
    return kRecMigrOk;
}

}  // namespace tv::maint
