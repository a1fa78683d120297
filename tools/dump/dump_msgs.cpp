// tvdump msgs <base>: a message base, MSG<n>.IX and MSG<n>.DAT (the base given with or without
// either extension): the status record, then every index entry with the header it points at and
// the start of its text.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "pack/msgbase.h"
#include "tools/dump/dump.h"

namespace tv::dump {

namespace {

// Limit on the message bytes shown, counted before escaping, so the printed line can be longer.
constexpr size_t kTextShown = 160;

// The extension is compared in upper case on a copy, so "msg0.ix" gives "msg0" with its spelling
// kept. A path that is nothing but an extension is returned unchanged.
std::string BaseOf(std::string path) {
    for (const char* ext : {".IX", ".DAT"}) {
        size_t n = std::strlen(ext);
        if (path.size() > n) {
            std::string tail = path.substr(path.size() - n);
            std::transform(tail.begin(), tail.end(), tail.begin(), ::toupper);
            if (tail == ext) return path.substr(0, path.size() - n);
        }
    }
    return path;
}

// Each name starts with a space so that the result can follow the flag number directly; bits
// without a name here show in the number alone.
std::string FlagNames(uint16_t flags) {
    std::string s;
    if (flags & msg::kMsgPrivate) s += " private";
    if (flags & msg::kMsgAddressed) s += " addressed";
    if (flags & msg::kMsgReceived) s += " received";
    if (flags & msg::kMsgDeleted) s += " deleted";
    return s;
}

int Msgs(const std::vector<std::string>& args, std::ostream& out) {
    if (args.empty()) {
        out << "usage: tvdump msgs <base>\n";
        return 2;
    }
    std::string base = BaseOf(args[0]), ix, dat;
    if (!LoadFile(base + ".IX", ix, out) || !LoadFile(base + ".DAT", dat, out)) return 1;
    if (ix.size() < sizeof(msg::MsgStatusRec)) {
        out << base << ".IX: " << ix.size() << " bytes, no status record\n";
        return 1;
    }
    msg::MsgStatusRec s;
    std::memcpy(&s, ix.data(), sizeof s);
    // The index is a row of 6-byte slots, the first being the status record: 30 bytes are 5 slots
    // and so 4 entries. This figure comes from the file size, while Count below is what the status
    // record claims.
    out << base << ".IX: " << ix.size() / 6 - 1 << " entries; " << base << ".DAT: " << dat.size()
        << " bytes\nStatus\n";
    FieldPrinter ps(out);
    ps.Num("EntrySize", s.EntrySize);
    ps.Num("Count", s.Count);
    ps.Num("NextNumber", s.NextNumber);
    // Starts at 1 to pass over the status record and stops when a whole slot no longer fits: with
    // 30 bytes, k = 4 ends exactly at 30 and is read, k = 5 is not. A partial slot at the end is
    // ignored.
    for (size_t k = 1; (k + 1) * 6 <= ix.size(); ++k) {
        msg::MsgIndexRec e;
        std::memcpy(&e, ix.data() + k * 6, sizeof e);
        out << "Entry " << k << ": message " << e.Number << " at " << e.Offset << "\n";
        // The sum is made in 64 bits because an offset near the 32-bit limit would otherwise wrap
        // to a small number and pass. Such an entry is reported and skipped, and the exit code
        // stays 0.
        if (uint64_t(e.Offset) + sizeof(msg::MsgHeaderRec) > dat.size()) {
            out << "  (header beyond the end of the data file)\n";
            continue;
        }
        msg::MsgHeaderRec h;
        std::memcpy(&h, dat.data() + e.Offset, sizeof h);
        FieldPrinter p(out);
        // The length is given explicitly because the signature can contain a NUL, which would end
        // a C string early.
        p.Line("Signature", Escaped(std::string_view(reinterpret_cast<const char*>(h.Signature), 4)));
        p.Num("Number", h.Number);
        p.Str("FromName", h.FromName);
        p.Str("ToName", h.ToName);
        p.Num("ToUser", h.ToUser);
        p.Str("Subject", h.Subject);
        p.Str("Origin", h.Origin);
        p.Num("Date", h.Date);
        p.Num("Time", h.Time);
        p.Line("Flags", std::to_string(h.Flags) + FlagNames(h.Flags));
        p.Num("ReplyTo", h.ReplyTo);
        p.Num("TextLength", h.TextLength);
        p.Str("AttachName", h.AttachName);
        p.Num("ChainPrev", h.ChainPrev);
        p.Num("ChainNext", h.ChainNext);
        size_t at = size_t(e.Offset) + sizeof h;
        // TextLength comes from the file, so it is capped by both the largest text allowed and the
        // bytes that remain. The header check above guarantees at <= dat.size(), so the
        // subtraction cannot wrap. If 200 bytes remain and the other two limits are higher, len is
        // 200: 160 are shown, followed by "...".
        size_t len = std::min<size_t>(std::min<size_t>(h.TextLength, msg::kMaxMsgText), dat.size() - at);
        std::string_view text(dat.data() + at, std::min(len, kTextShown));
        p.Line("Text", "\"" + Escaped(text) + (len > kTextShown ? "\"..." : "\""));
    }
    return 0;
}

DumpRegistration reg{{"msgs", "msgs <base>", "MSG<n>.IX and MSG<n>.DAT", Msgs}};

}  // namespace

}  // namespace tv::dump
