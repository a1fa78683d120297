// isamtool: makes and inspects indexed files by hand and for tests.
//
//   isamtool [-s] create NAME RECLEN KEYLEN[d] ...   a fileblock; "d" allows duplicates
//   isamtool [-s] add NAME                           records from standard input, one a line:
//                                                    key 1 TAB key 2 ... [TAB record data]
//   isamtool [-s] delete NAME KEYNR KEY [REFNR]      removes one index entry
//   isamtool find NAME KEYNR KEY                     prints the entry's RefNr
//   isamtool seek NAME KEYNR KEY                     prints the first entry at least KEY
//   isamtool walk NAME KEYNR [-r]                    prints every entry in order (-r: reversed)
//   isamtool check NAME                              checks every index's invariants
//   isamtool dump NAME KEYNR [PAGE]                  prints the index header and its pages
//
// -s opens the fileblock in save mode. Keys and data may hold \xHH escapes (and \\, \t); keys
// are printed the same way. Exit codes: 0 done, 1 an engine error or a broken invariant, 2 usage.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "isam/btree.h"
#include "isam/btree_check.h"
#include "isam/engine.h"
#include "isam/fileblock.h"
#include "isam/records.h"

namespace {

using namespace tv::isam;
using tv::GetLE16;
using tv::GetLE32;

// Returns the usage exit code, so a command can end with "return Usage()", even from inside a
// WithFileblock body, where the fileblock is still closed afterwards.
int Usage() {
    std::fprintf(stderr,
                 "usage: isamtool [-s] create NAME RECLEN KEYLEN[d] ...\n"
                 "       isamtool [-s] add NAME < lines of key1<TAB>key2...[<TAB>data]\n"
                 "       isamtool [-s] delete NAME KEYNR KEY [REFNR]\n"
                 "       isamtool find|seek NAME KEYNR KEY\n"
                 "       isamtool walk NAME KEYNR [-r]\n"
                 "       isamtool check NAME\n"
                 "       isamtool dump NAME KEYNR [PAGE]\n");
    return 2;
}

// Reports the engine's current error and returns exit code 1. Call it straight after the failed
// call, because a later engine call can replace IsamError.
int EngineFailed(const std::string& what) {
    int16_t e = engine().IsamError;
    std::fprintf(stderr, "isamtool: %s: error %d %s\n", what.c_str(), int(e), IsamErrorMessage(e).c_str());
    return 1;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 't') {
            out += '\t';
        } else if (c == 'x' && i + 2 < s.size() && std::isxdigit(uint8_t(s[i + 1])) && std::isxdigit(uint8_t(s[i + 2]))) {
            // Both characters were tested as hex digits, so stoi cannot throw here. The index then
            // skips them; the loop's own step moves past the x.
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The inverse of Unescape for printing: what it returns can be typed back as a key. A tab inside a
// key comes out as \x09, so the tab the commands print after a key remains the only one on the
// line.
std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c > 0x7E) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Accepts a decimal number only if it takes up the whole string: "12a" and "" are refused. v is
// written even when the result is false, so use it only after true.
bool ParseInt(const std::string& s, long& v) {
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    return !s.empty() && *end == 0;
}

// Starts with one empty field, so the result is never empty and empty fields keep their place:
// "a", two tabs and "b" give three fields, an empty line gives one.
std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == sep) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// Takes the name, the record length and one length for each key, and passes them on as key
// descriptions numbered from 1.
int Create(const std::vector<std::string>& a) {
    if (a.size() < 3) return Usage();
    long recLen = 0;
    if (!ParseInt(a[1], recLen)) return Usage();
    KeyDescrSet keys{};
    int n = 0;
    for (size_t i = 2; i < a.size(); ++i) {
        std::string k = a[i];
        // A trailing d is removed before the number is parsed: "3d" is a key of length 3 with
        // duplicates.
        bool dups = !k.empty() && (k.back() == 'd' || k.back() == 'D');
        if (dups) k.pop_back();
        long len = 0;
        // The limit is tested before n grows, so keys[n] stays within the kMaxKeys slots.
        if (!ParseInt(k, len) || n == kMaxKeys) return Usage();
        ++n;
        // KeyLen is one byte, and a plain cast would turn 266 into a believable 10. Lengths that
        // do not fit are passed as 0 instead.
        keys[n].KeyLen = uint8_t(len < 0 || len > 255 ? 0 : len);
        keys[n].AllowDups = dups;
    }
    CreateFileBlock(a[0], int32_t(recLen), n, keys);
    if (!engine().IsamSucceeded) return EngineFailed("create " + a[0]);
    return 0;
}

// Runs `body` on the open fileblock and closes it; a failed close is reported too.
template <class F>
int WithFileblock(const std::string& name, bool readOnly, bool save, F&& body) {
    Fileblock* fb = nullptr;
    OpenFileBlock(fb, name, readOnly, false, save, false);
    if (!engine().IsamSucceeded) return EngineFailed("open " + name);
    // The body must read the engine's result before it returns, since CloseFileBlock sets it anew.
    // The fileblock is closed whatever the body returned, and a close error is reported only if
    // the body had none.
    int rc = body(fb);
    CloseFileBlock(fb);
    if (!engine().IsamSucceeded && rc == 0) return EngineFailed("close " + name);
    return rc;
}

// Returns 0 for anything but a number from 1 to the key count. The count is known only from the
// open fileblock, which is why commands check this argument inside their body.
int KeyNrArg(Fileblock* fb, const std::string& s) {
    long k = 0;
    if (!ParseInt(s, k) || k < 1 || k > fb->NumKeys) return 0;
    return int(k);
}

// Adds a record and all its keys for each input line and prints the new record number. A line with
// too few keys or a refused key is reported and skipped, and the run goes on; the exit code is
// then 1.
int Add(const std::vector<std::string>& a, bool save) {
    if (a.size() != 1) return Usage();
    return WithFileblock(a[0], false, save, [&](Fileblock* fb) {
        int failed = 0;
        std::string line;
        // One buffer of exactly the record length serves all lines, because AddRec takes a bare
        // pointer.
        std::vector<char> rec(size_t(fb->RecLen()));
        for (int lineNr = 1; std::getline(std::cin, line); ++lineNr) {
            // getline removes only the line feed, so the carriage return of a DOS text file would
            // otherwise end up in the last field.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> f = Split(line, '\t');
            if (f.size() < size_t(fb->NumKeys)) {
                std::fprintf(stderr, "isamtool: line %d: %d keys wanted\n", lineNr, int(fb->NumKeys));
                ++failed;
                continue;
            }
            // The field after the last key is the record data: with two keys that is f[2]. Without
            // it the record holds the text of key 1.
            std::string data = f.size() > size_t(fb->NumKeys) ? Unescape(f[size_t(fb->NumKeys)]) : f[0];
            // Clearing the buffer keeps the tail of a longer earlier record out of this one. Data
            // beyond the record length is cut off.
            std::fill(rec.begin(), rec.end(), 0);
            std::copy_n(data.begin(), std::min(data.size(), rec.size()), rec.begin());
            int32_t ref = 0;
            AddRec(fb, ref, rec.data());
            // A record that cannot be stored ends the whole run, unlike a refused key, which costs
            // only its own line.
            if (!engine().IsamSucceeded) return EngineFailed("line " + std::to_string(lineNr));
            // k is declared outside the loop because its final value tells the outcome: NumKeys +
            // 1 when all keys went in, otherwise the number of the refused key.
            int k = 1;
            for (; k <= fb->NumKeys; ++k) {
                AddKey(fb, k, ref, Unescape(f[size_t(k - 1)]));
                if (!engine().IsamSucceeded) break;
            }
            // The error is reported before the undo calls can overwrite it. Only keys 1 to k - 1
            // are removed, since key k never went in: a refusal at key 3 takes back keys 1 and 2
            // and then the record.
            if (k <= fb->NumKeys) {
                // undo the entries and the record of a line that could not be added whole
                EngineFailed("line " + std::to_string(lineNr) + " key " + std::to_string(k));
                ++failed;
                for (int j = 1; j < k; ++j) DeleteKey(fb, j, ref, Unescape(f[size_t(j - 1)]));
                DeleteRec(fb, ref);
                continue;
            }
            std::printf("%d\n", int(ref));
        }
        return failed ? 1 : 0;
    });
}

// Removes the entry from one index and leaves the record and its other keys alone. Without a REFNR
// argument, 0 is passed as the record number.
int Delete(const std::vector<std::string>& a, bool save) {
    if (a.size() != 3 && a.size() != 4) return Usage();
    return WithFileblock(a[0], false, save, [&](Fileblock* fb) {
        int k = KeyNrArg(fb, a[1]);
        long ref = 0;
        if (!k || (a.size() == 4 && !ParseInt(a[3], ref))) return Usage();
        DeleteKey(fb, k, int32_t(ref), Unescape(a[2]));
        return engine().IsamSucceeded ? 0 : EngineFailed("delete");
    });
}

int FindOrSeek(const std::vector<std::string>& a, bool seek) {
    if (a.size() != 3) return Usage();
    return WithFileblock(a[0], true, false, [&](Fileblock* fb) {
        int k = KeyNrArg(fb, a[1]);
        if (!k) return Usage();
        int32_t ref = 0;
        std::string key = Unescape(a[2]);
        // SeekKey replaces key with the entry it stopped at, which may be larger than the one
        // asked for, so seek prints the key as well. FindKey wants an exact match, so the number
        // is enough.
        if (seek) SeekKey(fb, k, ref, key);
        else FindKey(fb, k, ref, key);
        if (!engine().IsamSucceeded) return EngineFailed(seek ? "seek" : "find");
        if (seek) std::printf("%s\t%d\n", Escape(key).c_str(), int(ref));
        else std::printf("%d\n", int(ref));
        return 0;
    });
}

// Steps through one index from either end. The same reset serves both directions: the first
// NextKey after it gives the smallest entry, the first PrevKey the largest.
int Walk(const std::vector<std::string>& a) {
    if (a.size() != 2 && !(a.size() == 3 && a[2] == "-r")) return Usage();
    bool reverse = a.size() == 3;
    return WithFileblock(a[0], true, false, [&](Fileblock* fb) {
        int k = KeyNrArg(fb, a[1]);
        if (!k) return Usage();
        ResetKeyPosition(fb, k);
        int32_t ref = 0;
        std::string key;
        for (;;) {
            if (reverse) PrevKey(fb, k, ref, key);
            else NextKey(fb, k, ref, key);
            if (!engine().IsamSucceeded) break;
            std::printf("%s\t%d\n", Escape(key).c_str(), int(ref));
        }
        // The loop stops on any failure, so the error code decides: running out of keys in the
        // walking direction is success, anything else is an engine error.
        int16_t end = reverse ? kErrNoSmaller : kErrNoLarger;
        return engine().IsamError == end ? 0 : EngineFailed("walk");
    });
}

// Goes on after a broken index, so one run reports on all of them; a single broken one makes the
// exit code 1.
int Check(const std::vector<std::string>& a) {
    if (a.size() != 1) return Usage();
    return WithFileblock(a[0], true, false, [&](Fileblock* fb) {
        int rc = 0;
        for (int k = 1; k <= fb->NumKeys; ++k) {
            IndexShape s;
            if (CheckIndex(fb, k, s)) {
                std::printf("index %d: %d entries, %d levels, %d pages, %d free\n", k, int(s.entries), s.height,
                            int(s.treePages), int(s.freePages));
            } else {
                std::printf("index %d: BROKEN: %s\n", k, s.problem.c_str());
                rc = 1;
            }
        }
        return rc;
    });
}

// Decodes a raw page: a 16-bit item count, the 32-bit LeftChild at byte 2, then items from byte 6,
// each ItemSize bytes long. An item holds its record number at byte 0, its child page at 4, the
// key length at 8 and the key text from 9. Item 3 therefore starts at 6 + 2 * stride.
void PrintPage(Fileblock* fb, int k, int32_t page, const std::vector<uint8_t>& p) {
    int stride = ItemSize(fb->Keys[size_t(k)].KeyLen);
    int n = GetLE16(p.data());
    std::printf("page %d: %d items, LeftChild %d\n", int(page), n, int(int32_t(GetLE32(p.data() + 2))));
    for (int i = 0; i < n; ++i) {
        const uint8_t* it = p.data() + 6 + i * stride;
        std::string key(reinterpret_cast<const char*>(it + 9), it[8]);
        std::printf("  %2d  ref %d  child %d  \"%s\"\n", i + 1, int(int32_t(GetLE32(it))), int(int32_t(GetLE32(it + 4))),
                    Escape(key).c_str());
    }
}

// Prints a page and then the subtrees below it, from left to right. The level limit ends the
// recursion if damaged child links form a loop; that and an unreadable page both return false,
// which stops the whole dump.
bool DumpTree(Fileblock* fb, int k, int32_t page, int level) {
    std::vector<uint8_t> p;
    if (level > kMaxHeight || !ReadIndexPage(fb, k, page, p)) return false;
    PrintPage(fb, k, page, p);
    int stride = ItemSize(fb->Keys[size_t(k)].KeyLen);
    int n = GetLE16(p.data());
    for (int i = 0; i <= n; ++i) {
        // A page of n items has n + 1 child links: LeftChild for i = 0, then the one at byte 4 of
        // each item. For i = 2 that is 6 + stride + 4. A link of 0 means no child.
        int32_t child = int32_t(GetLE32(i == 0 ? p.data() + 2 : p.data() + 6 + (i - 1) * stride + 4));
        if (child != 0 && !DumpTree(fb, k, child, level + 1)) return false;
    }
    return true;
}

int Dump(const std::vector<std::string>& a) {
    if (a.size() != 2 && a.size() != 3) return Usage();
    return WithFileblock(a[0], true, false, [&](Fileblock* fb) {
        int k = KeyNrArg(fb, a[1]);
        long page = 0;
        if (!k || (a.size() == 3 && !ParseInt(a[2], page))) return Usage();
        const KeyInfoRec& ki = fb->Keys[size_t(k)];
        // With a page number only that page is printed, without the header and without following
        // its links, which helps when the tree itself cannot be walked.
        if (a.size() == 3) {
            std::vector<uint8_t> p;
            if (!ReadIndexPage(fb, k, int32_t(page), p)) return EngineFailed("page " + a[2]);
            PrintPage(fb, k, int32_t(page), p);
            return 0;
        }
        std::printf("index %d: KeyLen %d, %s, PageSize %d, root %d, pages %d, free %d (first %d), keys %d\n", k,
                    int(ki.KeyLen), ki.AllowDups ? "duplicates" : "unique", int(ki.Len), int(ki.RootPage),
                    int(ki.Count), int(ki.FreeCount), int(ki.FirstFree), int(ki.KeyCount));
        // A root of 0 is an index without pages, so there is no tree to print.
        if (ki.RootPage != 0 && !DumpTree(fb, k, ki.RootPage, 1)) return EngineFailed("dump");
        std::printf("free pages:");
        int32_t p = ki.FirstFree;
        // The free chain ends at -1. The bound on n stops the loop if damaged links run in a
        // circle.
        for (int n = 0; p != -1 && n <= ki.Count; ++n) {
            std::printf(" %d", int(p));
            // p is both the page to read and the place for its link, so it has to be printed
            // before this call moves it on.
            if (!ReadPageLink(fb, k, p, p)) return EngineFailed("free chain");
        }
        std::printf("\n");
        return 0;
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    bool save = false;
    // The option is recognised only in front of the command and is then removed, so that the
    // command name is again the first argument.
    if (!a.empty() && a[0] == "-s") {
        save = true;
        a.erase(a.begin());
    }
    if (a.empty()) return Usage();
    std::string cmd = a[0];
    a.erase(a.begin());
    // The engine must be started before any command touches a fileblock; a result below 8 is
    // treated as a failed start.
    if (BTInitIsam(kNetSingleUser, kBufferHeapLimited) < 8) return EngineFailed("start");
    int rc;
    if (cmd == "create") rc = Create(a);
    else if (cmd == "add") rc = Add(a, save);
    else if (cmd == "delete") rc = Delete(a, save);
    else if (cmd == "find") rc = FindOrSeek(a, false);
    else if (cmd == "seek") rc = FindOrSeek(a, true);
    else if (cmd == "walk") rc = Walk(a);
    else if (cmd == "check") rc = Check(a);
    else if (cmd == "dump") rc = Dump(a);
    else rc = Usage();
    std::fflush(stdout);
    return rc;
}
