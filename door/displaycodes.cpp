/*
 * Turns the at-sign codes of display text into terminal output, and lists, strips, measures or
 * filters such text. Lookup and stripping work from one name table, where a name's position is the
 * code number that a value source turns into text. Expansion makes two passes, first colours and
 * names, then node status codes, so a node code inside a value is replaced too. Nothing changeable
 * is kept here between calls: the last attribute of ColorToAnsi and the open block of FilterIfSec
 * belong to the caller, who hands the same variable in again, in order.
 */
#include "door/displaycodes.h"

#include "common/nodeinfo.h"

namespace tv::door {

// The order must match enum DisplayCode entry by entry, since the two lists are tied only by
// position. A name too few would still compile and leave an empty last entry.
const std::array<std::string_view, kDisplayCodeCount> DisplayCodeTable = {
    "ACCBAL",   "ADDR1",  "ADDR2",  "ALIAS",   "BAUD",     "BBS",      "BDATE",    "BELL",    "CALLS",
    "CITY",     "CLS",    "COMPANY", "CONF",   "CONFOP",   "CPU",      "DATA",     "DATE",    "DAYBYTES",
    "DLKLIMIT", "DOWNK",  "DOWNS",  "EXDATE",  "EXPDAYS",  "FIRST",    "LAST",     "FROM",    "KBLEFT",
    "LASTCALL", "LASTNEW", "LASTON", "LEFT",   "MAXDK",    "MAXDL",    "MAXRATIO", "MEMO",    "MEMO1",
    "MEMO2",    "MSGSLEFT", "NETBAL", "NODE",  "NOPAUSE",  "NOSTOP",   "PAUSE",    "PHONE",   "PREVON",
    "PROTOCOL", "SEC",    "SINCE",  "STATE",   "STOP",     "SYSOP",    "TCALLS",   "TFILE",   "TIME",
    "TIMEON",   "TMSG",   "TUSER",  "UPK",     "UPS",      "USER",     "VER",      "ZIP",     "SUB1",
    "SUB2",     "SUB3",   "SUB4",   "SUB5",    "SUB6",     "SUB7",     "SUB8",     "SUB9",    "SUB10",
    "ID",       "ENTER",  "LOGOFF", "XX",      "NOPREV",   "CONNECT",  "MODEM",    "USERID",  "INCHAT",
    "NOCODE",   "MEMO3",  "MEMO4",  "MEMO5",   "CALLID",
};

namespace {

constexpr std::string_view kYnDefName = "YNDEF";
constexpr size_t kMaxLine = 255;
constexpr size_t kMaxName = 8;

// Appends what still fits: 250 characters plus "Alice Martin" end in "Alice". The size test comes
// first because ExpandDisplayCodes can pass a string already over the limit, and the unsigned
// subtraction would then wrap to a huge count.
void AppendCut(std::string& out, std::string_view s) {
    if (out.size() >= kMaxLine) return;
    out.append(s.substr(0, kMaxLine - out.size()));
}

// Deletes every "@" + name + "@" of s, again until none is left; true when something went.
bool EraseAll(std::string& s, std::string_view code) {
    bool any = false;
    // Each search starts again at the front, because an erasure can join a code that begins before
    // the gap: "@CL@CLS@S@" becomes "@CLS@", which goes too. `code` must not be empty, or the loop
    // would not end.
    for (size_t at = s.find(code); at != std::string::npos; at = s.find(code)) {
        s.erase(at, code.size());
        any = true;
    }
    return any;
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The node number of "@NODE" + digits + "@" at s[at], or -1 when that is not such a code; `end`
// is the position behind it. Numbers beyond 999 are kept as 999 (out of range all the same).
int NodeCodeAt(std::string_view s, size_t at, size_t& end) {
    if (s.compare(at, 5, "@NODE") != 0) return -1;
    size_t i = at + 5;
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Limiting at each digit keeps a long run of digits from overflowing the int.
        n = std::min(999, n * 10 + (s[i] - '0'));
        ++i;
    }
    // At least one digit is required, so a value that spells "@NODE@" stays text in the second
    // pass.
    if (i == at + 5 || i >= s.size() || s[i] != '@') return -1;
    end = i + 1;
    return n;
}

}  // namespace

std::string_view DisplayCodeName(int code) {
    if (code >= 0 && code < kDisplayCodeCount) return DisplayCodeTable[size_t(code)];
    return code == kYnDefCode ? kYnDefName : std::string_view();
}

std::string DisplayCodeList(bool withYnDef) {
    std::string list;
    for (std::string_view name : DisplayCodeTable) {
        list += name;
        list += '@';
    }
    if (withYnDef) {
        list += kYnDefName;
        list += '@';
    }
    return list;
}

// The -1 for an unknown name equals kNodeStatusCode, so test the result before handing it to a
// value source.
int FindDisplayCode(std::string_view name, bool withYnDef) {
    if (name.empty() || name.size() > kMaxName) return -1;
    for (int i = 0; i < kDisplayCodeCount; ++i)
        if (DisplayCodeTable[size_t(i)] == name) return i;
    return withYnDef && name == kYnDefName ? kYnDefCode : -1;
}

std::string ColorCodeText(uint8_t attr) {
    static const char hex[] = "0123456789ABCDEF";
    return std::string{'@', hex[attr >> 4], hex[attr & 15], '@'};
}

size_t CodeStartAtEnd(std::string_view text) {
    constexpr size_t kLongestName = 8;
    const size_t at = text.rfind('@');
    // Only the last at-sign matters. In "sysop@BBS" it stands at 5, the name is "BBS" and the
    // result is 9 - 5 = 4. Text ending in "@", as after a complete code, has an empty name and
    // gives 0.
    if (at == std::string_view::npos) return 0;
    const std::string_view name = text.substr(at + 1);
    if (name.empty() || name.size() > kLongestName) return 0;
    const bool colour = name.size() == 2 && IsHexDigit(uint8_t(name[0]), false) && IsHexDigit(uint8_t(name[1]), false);
    const bool node = name.size() >= 5 && name.size() <= 7 && name.substr(0, 4) == "NODE" &&
                      name.find_first_not_of("0123456789", 4) == std::string_view::npos;
    return colour || node || FindDisplayCode(name, true) >= 0 ? text.size() - at : 0;
}

std::string KeptApartFromNextCode(std::string text, std::string_view code) {
    // The insertion point is just behind the at-sign: "sysop@BBS" with "@07@" has start 4, so
    // position 6, giving "sysop@@07@BBS". ExpandDisplayCodes then reads the first "@" as text and
    // "@07@" as a colour.
    if (const size_t start = CodeStartAtEnd(text)) text.insert(text.size() - start + 1, code);
    return text;
}

std::string ColorToAnsi(uint8_t attr, uint8_t& last) {
    uint8_t from = last;
    std::string out = "\x1b[";
    // Bright and blink are switched off only by a full reset, which also loses the colours. From
    // 9Fh to 1Fh blink goes off, so bright and both colours are sent again: ESC[0;1;44;37m.
    const bool reset = from == kUnknownAttr || (!(attr & kAttrBright) && (from & kAttrBright)) ||
                       (!(attr & kAttrBlink) && (from & kAttrBlink));
    if (reset) {
        out += "0;";
        from = 0;
    }
    if ((attr & kAttrBright) && !(from & kAttrBright)) out += "1;";
    if ((attr & kAttrBlink) && !(from & kAttrBlink)) out += "5;";
    const uint8_t bg = (attr >> 4) & 7, fg = attr & 7;
    // `reset` is tested as well because `from` is 0 after one: black would otherwise look
    // unchanged and be left out, here and for the foreground below.
    if (reset || bg != ((from >> 4) & 7)) {
        out += char('4');
        out += char('0' + kColorMap[bg]);
        out += ';';
    }
    if (reset || fg != (from & 7)) {
        out += char('3');
        out += char('0' + kColorMap[fg]);
        out += ';';
    }
    last = attr;
    // Only ESC[ is there, so nothing changed. Otherwise the text ends in a semicolon, which
    // becomes the final "m".
    if (out.size() == 2) return {};
    out.back() = 'm';
    return out;
}

std::string FullColorToAnsi(uint8_t attr) {
    std::string out = "\x1b[0;";
    if (attr & kAttrBright) out += "1;";
    if (attr & kAttrBlink) out += "5;";
    out += char('4');
    out += char('0' + kColorMap[(attr >> 4) & 7]);
    out += ";3";
    out += char('0' + kColorMap[attr & 7]);
    out += 'm';
    return out;
}

std::string StripDisplayCodes(std::string_view text) {
    std::string s(text);
    // Names go before colours in each round, so "@1F@USER@" leaves "@1F". In "@CL@1F@S@" the first
    // round removes the colour and the second the "@CLS@" it joined. Every change shortens the
    // text, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::string_view name : DisplayCodeTable)
            changed |= EraseAll(s, "@" + std::string(name) + "@");
        // Without an at-sign no code can be left, which saves the 256 colour searches.
        if (s.find('@') == std::string::npos) break;
        for (int v = 0; v < 256; ++v) changed |= EraseAll(s, ColorCodeText(uint8_t(v)));
    }
    return s;
}

std::string ExpandDisplayCodes(std::string_view s, bool keepColorCodes, bool dropColors,
                               const CodeValueSource& values, const NodeLineSource& nodeLine) {
    std::string out;
    // Starting from unknown makes the first colour sequence a full reset, so the result does not
    // depend on the colour the terminal has before it.
    uint8_t last = kUnknownAttr;
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '@') {
            if (out.size() < kMaxLine) out += s[i];
            ++i;
            continue;
        }
        const size_t close = s.find('@', i + 1);
        // Only the opening at-sign is copied when the name is too long or unclosed; the scan goes
        // on right behind it, so later at-signs get their own chance.
        if (close == std::string_view::npos || close - i - 1 > kMaxName) {
            AppendCut(out, "@");
            ++i;
            continue;
        }
        const std::string_view name = s.substr(i + 1, close - i - 1);
        const bool twoChars = name.size() == 2;
        // Colours are tried before names. No two-letter name in the table (ID, XX) consists of
        // hexadecimal digits, so none is hidden by this.
        if (twoChars && !keepColorCodes && IsHexDigit(uint8_t(name[0]), false) && IsHexDigit(uint8_t(name[1]), false)) {
            const uint8_t attr = uint8_t(HexValue(uint8_t(name[0])) << 4 | HexValue(uint8_t(name[1])));
            if (dropColors) last = attr;
            else AppendCut(out, ColorToAnsi(attr, last));
            i = close + 1;
            continue;
        }
        if (int code = FindDisplayCode(name, false); code >= 0) {
            // The value is not scanned again in this pass, so a named code inside it stays text.
            // Without a value source the code simply disappears.
            if (values) AppendCut(out, values(code, 0, false));
            i = close + 1;
            continue;
        }
        // Reached for digits only with keepColorCodes. Copying all four characters uses up the
        // closing at-sign: "@12@USER@" stays whole, while "@1F@USER@" becomes "@1F" and the user's
        // name.
        if (twoChars && AllDigits(name)) {
            AppendCut(out, s.substr(i, 4));
            i = close + 1;
            continue;
        }
        AppendCut(out, "@");
        ++i;
    }

    // Second pass: node status codes.
    if (out.find("@NODE") == std::string::npos) return out;
    std::string result;
    for (size_t i = 0; i < out.size();) {
        size_t end = 0;
        int node = out[i] == '@' ? NodeCodeAt(out, i, end) : -1;
        if (node < 0) {
            result += out[i++];
            continue;
        }
        // Inserted node lines go to `result` and are not scanned for further codes.
        if (node <= kMaxNode) AppendCut(result, nodeLine ? nodeLine(node) : NodeStatusLine(node));
        i = end;
    }
    // Plain characters above are added without a limit, so text behind a long node line can pass
    // 255 and is cut here.
    if (result.size() > kMaxLine) result.resize(kMaxLine);
    return result;
}

// Walks the text as a small state machine. For ^R, "3abcVisible", ^R the digit sets `hidden` to 3,
// "abc" is skipped, 7 characters count and the second marker closes the field. At-signs and
// markers among the hidden characters have no special meaning.
uint8_t VisibleLength(std::string_view s) {
    enum { Plain, SkipToAt, Digit, Hidden } state = Plain;
    bool fieldOpen = false;
    int hidden = 0;
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const uint8_t c = uint8_t(s[i]);
        switch (state) {
        case Plain:
            if (c == '@') {
                state = SkipToAt;
            } else if (IsHotSpotMarker(c)) {
                // `fieldOpen` tells a closing marker from an opening one, so a digit right after
                // the closing marker is counted as visible text.
                if (fieldOpen) fieldOpen = false;
                else if (i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9') state = Digit;
            } else {
                ++count;
            }
            break;
        case SkipToAt:
            if (c == '@') state = Plain;
            break;
        case Digit:
            hidden = c - '0';
            fieldOpen = true;
            // Zero must go straight to Plain: Hidden decrements before it compares, so it would
            // pass zero and hide the rest.
            state = hidden > 0 ? Hidden : Plain;
            break;
        case Hidden:
            if (--hidden == 0) state = Plain;
            break;
        }
    }
    // Limited before the narrowing, which would turn 300 into 44.
    return uint8_t(std::min<size_t>(count, kMaxLine));
}

std::string NodeStatusLine(int node) {
    NodeInfoRec rec{};
    // The range is tested first, so no read is tried for a node number outside it.
    if (node < 0 || node > kMaxNode || !ReadNodeRec(node, rec, false)) return {};
    switch (rec.Status) {
    case kNodeUp: return "Waiting for calls.";
    case kNodeDown: return "Not available.";
    case kNodeLoggedIn: return rec.CallerName.str() + " from " + rec.CallerLocation.str();
    default: return {};
    }
}

// Call it for each line in file order with the same state. A block without "@ENDIF@" stays open
// for all later lines, so a new file needs a fresh state.
bool FilterIfSec(IfSecState& state, std::string_view line, std::string_view profile) {
    constexpr std::string_view kIf = "@IFSEC=", kElse = "@ELSE@", kEndIf = "@ENDIF@";
    constexpr size_t kMaxProfile = 10;
    if (!state.inside) {
        if (line.substr(0, kIf.size()) != kIf) return true;
        const size_t close = line.find('@', kIf.size());
        // In "@IFSEC=NEW@" the closing at-sign is at 10, so the name has 10 - 7 = 3 characters. A
        // bad opening line leaves the state alone, and the lines after it show as usual.
        if (close != std::string_view::npos && close - kIf.size() <= kMaxProfile) {
            state.inside = true;
            state.elseSeen = false;
            state.profile = std::string(line.substr(kIf.size(), close - kIf.size()));
        }
        return false;
    }
    if (line.substr(0, kEndIf.size()) == kEndIf) {
        state.inside = false;
        return false;
    }
    if (!state.elseSeen && line.substr(0, kElse.size()) == kElse) {
        state.elseSeen = true;
        return false;
    }
    // The inequality flips the match after "@ELSE@". In a SYSOP block, caller NEW gives false !=
    // false, hidden, before it and false != true, shown, after it.
    return (profile == state.profile) != state.elseSeen;
}

}  // namespace tv::door
