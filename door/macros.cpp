/*
 * Turns a display code number into the text shown for it, or carries out the action it stands for.
 * InstallMacroValues hooks MacroValue into the session; from there a code goes to
 * NodeStatusPrompt, to Action, or, when Action does not claim it, to Value. Value reads the
 * session and board records and sends dates and times through FormatPicture with the configured
 * masks. Money and name texts come from the session's services where those are set and from
 * defaults otherwise. No code yields text or acts before the session is marked loaded.
 */
#include "door/macros.h"

#include <cstdio>
#include <cctype>
#include <cstdlib>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "door/input.h"
#include "door/output.h"
#include "door/prompts.h"
#include "door/session.h"
#include "door/sessiontime.h"
#include "platform/clock.h"
#include "platform/country.h"

namespace tv::door {

namespace {

// Longest text MacroValue hands out; a longer one is cut at this length, not refused.
constexpr size_t kMaxValue = 255;
constexpr uint16_t kConfAliasNames = 0x0080;

// Strips blanks only, so tabs stay. The npos test must come first: substr with a start of npos
// would throw on a text that is empty or all blanks.
std::string Trim(std::string s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string Num(int64_t n) { return std::to_string(n); }

// A date and time picture: runs of D (day), M (month, or minutes after an H), Y (year), H (hour),
// S (seconds), in either case, filled with zeros to the run's length; T and E give the a/p and m
// of a 12-hour clock (T present); any other character stands as it is.
std::string FormatPicture(std::string_view picture, uint16_t day, int32_t seconds) {
    // Day 0xFFFF is not converted and keeps these values, so it prints as 1 January 1900.
    int y = 1900, mo = 1, d = 1;
    if (day != 0xFFFF) DateOfDayNumber(day, y, mo, d);
    // The second remainder brings negative times into the day: -1 becomes 86399, shown as
    // 23:59:59, and 86400 becomes 0.
    const int32_t secs = ((seconds % 86400) + 86400) % 86400;
    const int hour = secs / 3600, minute = secs / 60 % 60, second = secs % 60;
    // Looked up over the whole picture beforehand, because the T usually stands after the hour it
    // changes.
    const bool twelve = picture.find_first_of("Tt") != std::string_view::npos;
    std::string out;
    bool hourSeen = false;
    for (size_t i = 0; i < picture.size();) {
        // Runs are compared in upper case, so "Dd" is one run of two and not two runs of one.
        const char c = char(tv::dos::AsciiUpper(uint8_t(picture[i])));
        size_t run = 1;
        while (i + run < picture.size() && tv::dos::AsciiUpper(uint8_t(picture[i + run])) == c) ++run;
        // Pads but never cuts: 5 in a run of three gives "005", while 12 in a run of one still
        // gives "12".
        auto number = [&](int64_t v) {
            std::string n = std::to_string(v);
            if (n.size() < run) n.insert(0, run - n.size(), '0');
            out += n;
        };
        switch (c) {
        case 'D': number(d); break;
        // Once an H has been met, each later M means minutes, so a picture holding both must put
        // the month before the hour.
        case 'M': number(hourSeen ? minute : mo); break;
        // For 2005, "YYYY" gives 2005, "YY" gives 05, "Y" gives 5, and "YYY" gives 005, the
        // two-digit year padded to three.
        case 'Y': number(run >= 4 ? y : y % (run == 1 ? 10 : 100)); break;
        case 'H':
            hourSeen = true;
            // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
            number(twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour);
            break;
        case 'S': number(second); break;
        case 'T':
            // One letter is written for each character of the run, and the case of the run's first
            // character decides for all of them.
            for (size_t k = 0; k < run; ++k) out += std::isupper(uint8_t(picture[i])) ? (hour < 12 ? 'A' : 'P') : (hour < 12 ? 'a' : 'p');
            break;
        case 'E':
            for (size_t k = 0; k < run; ++k) out += std::isupper(uint8_t(picture[i])) ? 'M' : 'm';
            break;
        // Copies from the picture itself, not from c, so literal letters keep their own case.
        default: out.append(picture.substr(i, run)); break;
        }
        i += run;
    }
    return out;
}

std::string Money(int32_t cents) {
    const DoorServices& sv = session().services;
    return sv.money ? sv.money(cents) : DefaultMoneyText(cents);
}

std::string NamePart(std::string_view name, bool last) {
    const DoorServices& sv = session().services;
    return sv.namePart ? sv.namePart(name, last) : DefaultNamePart(name, last);
}

// With the alias flag set, a missing aliasOf service gives the plain name; confOpName is not tried
// in its place.
std::string ConfOp() {
    DoorSession& s = session();
    const std::string name = s.conference.ConfOp.str();
    if (s.conference.Flags & kConfAliasNames) return s.services.aliasOf ? s.services.aliasOf(name) : name;
    return s.services.confOpName ? s.services.confOpName(name) : name;
}

std::string SysopName() {
    const DoorServices& sv = session().services;
    std::string name = sv.sysopName ? sv.sysopName() : board().Config.SysopName.str();
    // The fallback covers both sources, so a service that returns an empty name also ends up as
    // SYSOP.
    return name.empty() ? "SYSOP" : name;
}

// The value of a code that does not act.
std::string Value(DisplayCode code) {
    DoorSession& s = session();
    const UsersRec& u = s.user;
    const SecLevelRec& p = s.profile;
    const BoardConfigRec& cfg = board().Config;
    const int32_t today = clock().DayNumber();
    using C = DisplayCode;
    switch (code) {
    case C::ACCBAL: return Money(u.AccountBalance);
    case C::ADDR1: return u.Address1.str();
    case C::ADDR2: return u.Address2.str();
    case C::ALIAS: return u.Alias.str();
    case C::BAUD: return Num(s.io.LineSpeed());
    case C::BBS: return cfg.BbsName.str();
    case C::BDATE: return DateToText(u.BirthDate);
    case C::CALLS: return Num(u.Calls);
    case C::CITY: return u.City.str();
    case C::COMPANY: return u.Company.str();
    case C::CONF: return s.conference.Name.str();
    case C::CONFOP: return ConfOp();
    case C::CPU: return u.Computer.str();
    case C::DATA: return u.DataPhone.str();
    case C::DATE: return DateToText(uint16_t(today));
    case C::DAYBYTES: return Num(u.BytesToday);
    case C::DLKLIMIT: return Num(p.MaxDK);
    case C::DOWNK: return Num(u.DownloadK);
    case C::DOWNS: return Num(u.Downloads);
    case C::EXDATE: return DateToText(u.ExpiryDate);
    case C::EXPDAYS: return Num(uint16_t(u.ExpiryDate - today));
    case C::FIRST: return NamePart(u.UserName.str(), false);
    case C::LAST: return NamePart(u.UserName.str(), true);
    case C::FROM: return u.Location.str();
    // Subtracted in 64 bits, so a count above the limit comes out negative instead of wrapping:
    // 100 less 150 gives -50.
    case C::KBLEFT: return Num(int32_t(int64_t(p.MaxDK) - int64_t(u.BytesToday)));
    case C::LASTCALL: return StampToText(s.OwnNode().LastLogOff);
    case C::LASTNEW: return DateToText(u.LastNewScan);
    case C::LASTON: return StampToText(u.LastOn);
    case C::LEFT: return Num(MinutesLeft());
    case C::MAXDK: return Num(p.MaxDK);
    case C::MAXDL: return Num(p.MaxDL);
    case C::MAXRATIO: return Num(p.MaxRatio);
    case C::MEMO: return DateToText(u.MemoDate);
    case C::MEMO1: return u.Memo[0].str();
    case C::MEMO2: return u.Memo[1].str();
    case C::MSGSLEFT: return Num(u.MsgsLeft);
    case C::NETBAL: return Money(u.NetBalance);
    case C::NODE: return Num(cfg.NodeNumber);
    case C::PHONE: return u.Phone.str();
    case C::PREVON: return s.OwnNode().LastCaller.str();
    case C::PROTOCOL: return ProtocolName(u.Protocol);
    case C::SEC: return u.SecProfile.str();
    case C::SINCE: return DateToText(u.MemberSince);
    case C::STATE: return u.State.str();
    case C::SYSOP: return SysopName();
    case C::TCALLS: return Num(s.Master().TotalCalls);
    case C::TFILE: return Num(s.Master().TotalFiles);
    case C::TIME: return TimeToText(int32_t(clock().MsOfDay() / 1000));
    case C::TIMEON: return Num(MinutesUsed());
    case C::TMSG: return Num(s.Master().TotalMessages);
    case C::TUSER: return Num(s.Master().TotalUsers);
    case C::UPK: return Num(u.UploadK);
    case C::UPS: return Num(u.Uploads);
    case C::USER: return u.UserName.str();
    case C::VER: return std::string(kVersionText);
    case C::ZIP: return u.Zip.str();
    case C::ID: return cfg.SystemId.str();
    case C::XX: return LoadPrompt(1);
    case C::CONNECT: return s.connectText;
    case C::MODEM: return cfg.ModemName.str();
    case C::USERID: return Num(u.UserNumber);
    case C::INCHAT: return Num(s.Master().ChatUsers);
    case C::MEMO3: return u.Memo[2].str();
    case C::MEMO4: return u.Memo[3].str();
    case C::MEMO5: return u.Memo[4].str();
    case C::CALLID: return s.callerIdText;
    case C::YNDEF: return s.input.ynDefHint;
    default: break;
    }
    // Needs SUB1 to SUB10 to stay consecutive in DisplayCode, since the distance from SUB1 is the
    // index: SUB3 reads sub[2]. A code matched neither here nor above gives an empty text.
    if (code >= C::SUB1 && code <= C::SUB10) return s.sub[int(code) - int(C::SUB1)];
    return {};
}

// The action codes: true when `code` is one (it then acts when `actions` is on).
bool Action(DisplayCode code, bool actions) {
    DoorSession& s = session();
    // NOSTOP, STOP and NOCODE need this session flag as well as `actions`. Without it they are
    // still claimed as action codes but change nothing.
    const bool codeActions = s.TestFlags(kSessCodeActions);
    using C = DisplayCode;
    switch (code) {
    case C::BELL: if (actions) RingBell(); return true;
    case C::CLS: if (actions) ClearScreen(); return true;
    case C::NOPAUSE: if (actions) s.paging.noPause = true; return true;
    case C::NOSTOP: if (actions && codeActions) s.paging.stopAllowed = false; return true;
    case C::PAUSE: if (actions) CallPauseHook(); return true;
    case C::STOP: if (actions && codeActions) s.paging.stopAllowed = true; return true;
    case C::ENTER:
        if (actions) {
            // The timeout switch is off just for this wait and then gets its former value back, so
            // a caller of MacroValue finds it unchanged.
            const bool timeout = s.input.timeoutSwitch;
            s.input.timeoutSwitch = false;
            WaitForEnter();
            s.input.timeoutSwitch = timeout;
        }
        return true;
    // Acts only while fileLevel is above zero; at other times the code is swallowed and shows
    // nothing.
    case C::LOGOFF: if (actions && s.fileLevel > 0) LogOffCaller(7); return true;
    case C::NOPREV: if (actions) s.prevPageOption = false; return true;
    case C::NOCODE: if (actions && codeActions) s.codeMode = CodeMode::None; return true;
    default: return false;
    }
}

}  // namespace

std::string DefaultMoneyText(int32_t cents) {
    // Widened before the sign is turned, because the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    const int64_t v = cents;
    const int64_t a = v < 0 ? -v : v;
    char buf[32];
    // The sign is written apart from the digits: -5 cents has a whole part of 0, which would lose
    // the minus, and so gives "-0.05".
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", v < 0 ? "-" : "", static_cast<long long>(a / 100),
                  static_cast<long long>(a % 100));
    return buf;
}

// "Mary Ann Lee" gives "Mary" or "Lee"; middle words appear in neither part. A single word counts
// as the first name and leaves the last name empty. Trimming first keeps outer blanks from being
// taken for the separator.
std::string DefaultNamePart(std::string_view name, bool last) {
    const std::string n = Trim(std::string(name));
    const size_t blank = last ? n.find_last_of(' ') : n.find(' ');
    if (blank == std::string::npos) return last ? std::string() : n;
    return last ? n.substr(blank + 1) : n.substr(0, blank);
}

std::string MacroValue(int code, int node, bool actions) {
    DoorSession& s = session();
    if (!s.loaded) return {};
    std::string value;
    // Tested ahead of the range check, so this code's number need not lie within the range. It is
    // also the only code that uses `node`.
    if (code == kNodeStatusCode) value = NodeStatusPrompt(node);
    else if (code < 0 || code > kYnDefCode) return {};
    else if (Action(DisplayCode(code), actions)) return {};
    else value = Value(DisplayCode(code));
    // Applied to whatever source gave the text, including prompts and service results.
    if (value.size() > kMaxValue) value.resize(kMaxValue);
    return value;
}

std::string NodeStatusPrompt(int node) {
    if (node < 0 || node > kMaxNode) return {};
    NodeInfoRec rec{};
    // A record that cannot be read gives an empty text, the same as an unknown state.
    if (!ReadNodeRec(node, rec, false)) return {};
    switch (rec.Status) {
    case kNodeUp: return LoadPrompt(39);
    case kNodeDown: return LoadPrompt(40);
    case kNodeMaintenance: return LoadPrompt(41);
    // The three parts are joined without blanks, so any spacing between name and location has to
    // come from prompt 42 or the fields.
    case kNodeLoggedIn: return rec.CallerName.str() + LoadPrompt(42) + rec.CallerLocation.str();
    default: return {};
    }
}

std::string ProtocolName(int n) {
    // Indexed by n - 1: protocol 3 takes the third entry, prompt 1092.
    static constexpr int kBuiltIn[9] = {1094, 1095, 1092, 1089, 1093, 1090, 1096, 1091, 1097};
    if (n >= 1 && n <= 9) return LoadPrompt(kBuiltIn[n - 1]);
    const BoardConfigRec& cfg = board().Config;
    // A blank or zero key marks the slot as not in use, and the number then falls through to
    // prompt 1098. Protocol 12 looks at slot 2.
    if (n >= 10 && n <= 19 && cfg.ExtProtocolKeys[n - 10] != ' ' && cfg.ExtProtocolKeys[n - 10] != 0)
        return cfg.ExtProtocolNames[n - 10].str();
    return LoadPrompt(1098);
}

// The time passed is 0, so hour or second letters in DateMask would print midnight.
std::string DateToText(uint16_t day) { return Trim(FormatPicture(board().Config.DateMask.str(), day, 0)); }

// The day passed is 0 and means nothing here. In TimeMask the minutes must follow the hour, or
// FormatPicture prints a month.
std::string TimeToText(int32_t seconds) { return Trim(FormatPicture(board().Config.TimeMask.str(), 0, seconds)); }

// Both halves come back trimmed, so exactly one blank separates them unless a half is empty.
std::string StampToText(const Stamp& stamp) { return DateToText(stamp.Day) + " " + TimeToText(stamp.Seconds); }

// Affects the current session only and replaces any code-value source it had.
void InstallMacroValues() { session().codeValue = MacroValue; }

}  // namespace tv::door
