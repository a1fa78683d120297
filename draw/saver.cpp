#include "draw/saver.h"

#include <algorithm>

#include <vector>

#include "door/displaycodes.h"
#include "platform/country.h"
#include "platform/dosfs.h"
#include "platform/sigcleanup.h"
#include "toolui/drawdialogs.h"
#include "toolui/filehelpers.h"

namespace tv::draw {

namespace {

constexpr char kCls[] = "@CLS@";
constexpr int kClsLength = 5;

// Follows "@CLS@" through the characters of a line; true when it has just been completed.
struct ClsMatcher {
    int pos = 0;
    bool Step(uint8_t ch) {
        if (ch == uint8_t(kCls[pos])) {
            if (++pos < kClsLength) return false;
            pos = 0;
            return true;
        }
        pos = ch == '@' ? 1 : 0;
        return false;
    }
};

bool IsRipStart(const TDrawLine& l, int j, int last) {
    const uint8_t ch = l.CharAt(j);
    return ((ch == '!' && j == 0) || ch == 0x01 || ch == 0x02) && j + 1 <= last && l.CharAt(j + 1) == '|';
}

// The text at the end of `t` that an "@" written after it would close into a code, or into a word
// of the door's conditional-text filter ("@ELSE", "@ENDIF"); its length, 0 when there is none.
size_t CodeStartAtTextEnd(std::string_view t) {
    if (const size_t start = door::CodeStartAtEnd(t)) return start;
    const size_t at = t.rfind('@');
    if (at == std::string_view::npos) return 0;
    const std::string_view word = t.substr(at + 1);
    return word == "ELSE" || word == "ENDIF" ? t.size() - at : 0;
}

// A line that the door's conditional-text filter reads keeps only its condition; true for such a
// line. `text` is the line's own text: the "@" of a colour code written beside a word ("@ELSE"
// before a change of colour, "ELSE@" after one) makes no condition of it.
bool KeepCondition(std::string& out, std::string_view text) {
    if (size_t p = text.find("@IFSEC="); p != std::string_view::npos) {
        std::string_view rest = text.substr(p + 7);
        size_t at = rest.find('@');
        out = "@IFSEC=" + (at == std::string_view::npos ? std::string() : std::string(rest.substr(0, at + 1)));
    } else if (text.find("@ELSE@") != std::string_view::npos) {
        out = "@ELSE@";
    } else if (text.find("@ENDIF@") != std::string_view::npos) {
        out = "@ENDIF@";
    } else {
        return false;
    }
    return true;
}

std::string WithExtension(const std::string& name, const char* ext) {
    size_t sep = name.find_last_of("\\/:");
    size_t dot = name.rfind('.');
    std::string stem = dot != std::string::npos && (sep == std::string::npos || dot > sep) ? name.substr(0, dot) : name;
    return stem + "." + ext;
}

// Two DOS names are one when they differ only in the case of ASCII letters, whatever the locale.
bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return tv::dos::AsciiLower(uint8_t(x)) == tv::dos::AsciiLower(uint8_t(y)); });
}

bool Fail(const std::string& message) {
    toolui::MessageWait(message);
    return false;
}

// The name with another extension that is not the name itself.
std::string SideName(const std::string& name, const char* ext, const char* otherwise) {
    std::string side = WithExtension(name, ext);
    return SameName(side, name) ? WithExtension(name, otherwise) : side;
}

}  // namespace

std::string LineToDisplayText(const TDrawDocument& doc, int line, uint16_t& colour) {
    const TDrawLine* l = doc.At(line);
    if (!l) return {};
    const int last = LastWrittenCell(*l);
    if (last < 0) return {};
    std::string out, text;
    out.reserve(size_t(last) + 16);
    for (int j = 0; j <= last; ++j) text += char(l->CharAt(j));
    ClsMatcher cls;
    int written = 0;  // characters written as text since the last colour code
    size_t ripFrom = std::string::npos;  // where the line's RIP text begins in `out`
    auto code = [&](uint8_t attr) {
        // Text that ends in "@" and two hexadecimal digits, a code's name or a condition's word
        // would read as a code (or a condition) with the code's first "@": the code of its own
        // colour after its "@" keeps them apart.
        if (const size_t start = CodeStartAtTextEnd(std::string_view(out).substr(out.size() - size_t(written))))
            out.insert(out.size() - start + 1, door::ColorCodeText(uint8_t(colour)));
        out += door::ColorCodeText(attr);
        written = 0;
    };
    for (int j = 0; j <= last; ++j) {
        if (IsRipStart(*l, j, last)) {
            ripFrom = out.size();
            for (int k = j; k <= last; ++k) out += char(l->CharAt(k));
            written = 0;  // RIP text stays as it is
            break;
        }
        const uint8_t ch = l->CharAt(j), attr = l->AttrAt(j);
        if (attr != colour) {
            code(attr);
            colour = attr;
        }
        out += char(ch);
        ++written;
        if (cls.Step(ch)) colour = kNoColorSent;
    }
    // RIP text that ends like the start of a code ("sysop@BBS") would close into one with the
    // next line's code written behind it, and it takes no code inside: the next line then starts
    // with its own code.
    const bool ripEndsLikeCode =
        ripFrom != std::string::npos && CodeStartAtTextEnd(std::string_view(out).substr(ripFrom)) != 0;
    // The door drops a condition line whole, its colour codes with it: the condition is read from
    // the line's own text (the next line's code could close an unclosed one), and the line after
    // it starts with its colour code again.
    if (KeepCondition(out, text)) {
        colour = kNoColorSent;
    } else if (const uint8_t next = NextLineColor(doc, line); next != colour && !ripEndsLikeCode) {
        code(next);
    }
    if (out.size() > size_t(kMaxCells)) out.resize(size_t(kMaxCells));
    return out;
}

bool LineTooColorful(const TDrawDocument& doc, int line) {
    const TDrawLine* l = doc.At(line);
    if (!l) return false;
    // text that looks like the start of a code takes one more code before a code
    const int last = LastWrittenCell(*l);
    uint16_t colour = kNoColorSent;
    int length = 0;
    std::string sinceCode, beforeEnd;
    ClsMatcher cls;
    for (int j = 0; j < l->Count(); ++j) {
        if (l->AttrAt(j) != colour) {
            if (CodeStartAtTextEnd(sinceCode)) length += 4;
            colour = l->AttrAt(j);
            length += 4;
            sinceCode.clear();
        }
        ++length;
        sinceCode += char(l->CharAt(j));
        if (j == last) beforeEnd = sinceCode;
        if (cls.Step(l->CharAt(j))) colour = kNoColorSent;
    }
    if (CodeStartAtTextEnd(beforeEnd)) length += 4;
    if (l->Count() > 0 && NextLineColor(doc, line) != colour) length += 4;
    return length > kMaxCells;
}

std::string BackupName(const std::string& name) { return WithExtension(name, "BAK"); }

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

namespace {

// Copies the file `from` to `to` whole; 2 when `from` is missing. A file another program holds
// open is not taken.
uint16_t CopyWhole(const std::string& from, const std::string& to) {
    dos::Handle in = dos::kNoHandle, out = dos::kNoHandle;
    if (uint16_t e = dos::Open(from, dos::kReadOnly | dos::kDenyAll, in)) return e;
    uint16_t e = dos::Create(to, 0, out);
    std::vector<char> buf(e ? 0 : 65536);
    for (uint32_t got = 1; !e && got > 0;) {
        uint32_t put = 0;
        e = dos::Read(in, buf.data(), uint32_t(buf.size()), got);
        if (!e && got > 0 && !(e = dos::Write(out, buf.data(), got, put)) && put != got) e = dos::kWriteFault;
    }
    dos::Close(in);
    if (out != dos::kNoHandle && dos::Close(out) && !e) e = dos::kWriteFault;
    return e;
}

// Writes the document beside `name` and swaps it in, a copy of the old text becoming the backup;
// the failure's message, or an empty text.
std::string WriteAndSwap(const TDrawDocument& doc, const std::string& name) {
    const std::string backup = BackupName(name), temp = SideName(name, "$$$", "$$1"),
                      aside = SideName(name, "$$B", "$$2"), copy = SideName(name, "$$C", "$$3");
    auto failWith = [&](const std::string& message) {
        dos::Delete(temp);
        dos::Delete(copy);
        return message;
    };

    // The new text goes to a file of its own first, and the old text to a copy that becomes the
    // backup; the new text takes the name in one step once both are complete, so that the nodes
    // find the old text or the new whenever the save is stopped. The earlier backup waits aside
    // until then, so that a failure anywhere puts everything back as it was.
    dos::TextWriter out;
    if (out.Create(temp) != dos::kOk) return failWith("Could not create " + name);
    uint16_t colour = kNoColorSent;
    for (int n = 0; n < doc.Count(); ++n) out.WriteLine(LineToDisplayText(doc, n, colour));
    if (out.Close() != dos::kOk) return failWith("Error writing " + name);

    bool hadBackup = false, backedUp = false;
    if (!SameName(backup, name)) {
        const uint16_t copied = CopyWhole(name, copy);
        if (copied != dos::kOk && copied != dos::kFileNotFound)
            return failWith("Could not rename " + name + " to " + backup);
        uint16_t e = dos::RenameReplace(backup, aside);
        if (e != dos::kOk && e != dos::kFileNotFound) return failWith("Could not rename " + name + " to " + backup);
        hadBackup = e == dos::kOk;
        if (copied == dos::kOk) {
            if (dos::Rename(copy, backup) != dos::kOk) {
                if (hadBackup) dos::Rename(aside, backup);
                return failWith("Could not rename " + name + " to " + backup);
            }
            backedUp = true;
        }
    }
    if (dos::RenameReplace(temp, name) != dos::kOk) {
        if (backedUp) dos::Delete(backup);
        if (hadBackup) dos::Rename(aside, backup);
        return failWith("Error writing " + name);
    }
    // a new file too: the earlier backup of that name goes, and one a stopped save left aside
    dos::Delete(aside);
    return std::string();
}

}  // namespace

bool SaveDocument(const TDrawDocument& doc, const std::string& name) {
    if (HasWildcards(name)) return Fail(kWildcardText + name);
    for (int n = 0; n < doc.Count(); ++n)
        if (LineTooColorful(doc, n))
            return Fail("Line " + std::to_string(n + 1) + " has too many different colors - cannot save file");

    toolui::ClearIoError();
    // A signal that ends the program (Ctrl+C, a closed window) waits until the steps below are
    // done: between them the file would be missing, its text only in the side files.
    std::string failure;
    {
        EndingSignalsDeferred deferred;
        failure = WriteAndSwap(doc, name);
    }
    toolui::ClearIoError();
    return failure.empty() || Fail(failure);
}

}  // namespace tv::draw
