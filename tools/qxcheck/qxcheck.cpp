/*
 * Walks a quick index held in memory and gathers its words and faults in one QxReport. CheckQx
 * takes one root link per bucket from the head and gives it to Walker::Tree, which rebuilds each
 * word from its parent's and calls List for the further record numbers. A fault is kept as text
 * and the walk goes on with the links still pending, so one report can hold many. The set of
 * offsets met is shared by all buckets.
 */
#include "tools/qxcheck/qxcheck.h"

#include <algorithm>
#include <set>

#include "filedb/quickindex.h"
#include "platform/dosfs.h"

namespace tv::qxcheck {

namespace {

using namespace tv::filedb;

// Printable ASCII as it is, everything else as \xNN.
std::string Escaped(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    for (char ch : bytes) {
        const uint8_t c = uint8_t(ch);
        // The backslash is escaped too, as \x5C, so a \x in the output always stands for one byte.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += ch;
        } else {
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    return s;
}

// Builds the value byte by byte, so p needs no alignment: 10 04 00 00 gives 410h.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Walker {
    std::string_view image;
    QxReport& r;
    std::set<uint32_t> seen;

    const uint8_t* At(uint32_t pos) const { return reinterpret_cast<const uint8_t*>(image.data()) + pos; }

    void Fault(std::string text) { r.faults.push_back(std::move(text)); }

    void List(QxWord& w, uint32_t e) {
        while (e != 0) {
            uint32_t R = 0, D = 0;
            size_t len = 0;
            if (e < kQxHeadSize || e >= r.size) {
                Fault("word " + w.word + ": list link " + std::to_string(e) + " outside the node area");
                return;
            }
            // D is the distance back to the next element: from 1200 a D of 150 leads to 1050, and
            // D equal to e ends the list. A larger D would wrap the unsigned subtraction, and R
            // has to fit an int32_t.
            if (!QxUnpackElement(At(e), r.size - e, R, D, len) || D > e || R < 1 || R > INT32_MAX) {
                Fault("word " + w.word + ": list element at " + std::to_string(e) + " does not decode");
                return;
            }
            ++r.elements;
            w.recNos.push_back(int32_t(R));
            e -= D;
        }
    }

    // Every node of a bucket's tree, each checked against its parent's word and the bounds of the
    // tree's order above it (a pre-order walk with a stack of its own: trees are not balanced).
    struct Pending {
        uint32_t link;
        // lo and hi are exclusive bounds and count only when hasLo and hasHi are set.
        std::string parent, lo, hi;
        bool hasLo, hasHi;
    };
    void Tree(uint16_t bucket, uint32_t root) {
        std::vector<Pending> stack;
        stack.push_back({root, "", "", "", false, false});
        const std::string where = "bucket " + std::to_string(bucket) + ": ";
        while (!stack.empty()) {
            Pending p = std::move(stack.back());
            stack.pop_back();
            const uint32_t link = p.link;
            if (link == 0) continue;
            // The sum is taken in 64 bits, since a link near FFFFFFFFh would wrap in 32 and pass.
            if (link < kQxHeadSize || uint64_t(link) + kQxNodeFixed > r.size) {
                Fault(where + "link " + std::to_string(link) + " outside the node area");
                continue;
            }
            // Keeps a cycle of links from running forever, and catches a node shared by two
            // buckets.
            if (!seen.insert(link).second) {
                Fault(where + "node at " + std::to_string(link) + " reached twice");
                continue;
            }
            QxNode node;
            if (!QxDecodeNode(At(link), r.size - link, node)) {
                Fault(where + "node at " + std::to_string(link) + " runs past the end");
                continue;
            }
            if (node.shared > p.parent.size()) {
                Fault(where + "node at " + std::to_string(link) + " shares " + std::to_string(node.shared) +
                      " characters with a shorter parent");
                continue;
            }
            QxWord w;
            // With parent MODEM, shared 3 and tail ULE the word is MODULE. A root has an empty
            // parent, so a shared count above 0 was refused there.
            w.word = p.parent.substr(0, node.shared) + std::string(node.Tail());
            w.bucket = bucket;
            w.offset = link;
            // From here on a fault does not drop the node: its word is still reported and its
            // children are still walked.
            if (w.word.empty() || w.word.size() > kQxMaxWord)
                Fault(where + "node at " + std::to_string(link) + " holds a word of " + std::to_string(w.word.size()) +
                      " characters");
            if (QxBucket(w.word) != bucket)
                Fault(where + "word " + w.word + " belongs in bucket " + std::to_string(QxBucket(w.word)));
            if ((p.hasLo && !(p.lo < w.word)) || (p.hasHi && !(w.word < p.hi)))
                Fault(where + "word " + w.word + " out of its tree's order");
            if (node.recNo < 1) Fault(where + "word " + w.word + " has record number " + std::to_string(node.recNo));
            w.recNos.push_back(node.recNo);
            List(w, node.list);
            // The left child is pushed last and so popped first. Each child takes this word as one
            // bound and inherits the other: right of F, itself left of M, must lie between F and
            // M.
            stack.push_back({node.right, w.word, w.word, p.hi, true, p.hasHi});
            stack.push_back({node.left, w.word, p.lo, w.word, p.hasLo, true});
            r.words.push_back(std::move(w));
        }
    }
};

}  // namespace

std::vector<int32_t> QxReport::RecordsOf(std::string_view word) const {
    for (const QxWord& w : words)
        if (w.word == word) return w.recNos;
    return {};
}

QxReport CheckQx(std::string_view image) {
    QxReport r;
    r.size = uint32_t(image.size());
    // Has to precede the loop below, which reads the roots through At, and At makes no bounds
    // test.
    if (r.size < kQxHeadSize) {
        r.faults.push_back("shorter than its head of " + std::to_string(kQxHeadSize) + " bytes");
        return r;
    }
    Walker w{image, r, {}};
    for (uint32_t b = 0; b < kQxBuckets; ++b)
        w.Tree(uint16_t(b), Le32(w.At(4 * b)));
    std::stable_sort(r.words.begin(), r.words.end(), [](const QxWord& a, const QxWord& b) {
        return a.bucket != b.bucket ? a.bucket < b.bucket : a.word < b.word;
    });
    return r;
}

bool CheckQxFile(const std::string& path, QxReport& report, std::string& error) {
    std::string data;
    if (uint16_t e = dos::ReadWholeFile(path, data)) {
        error = path + ": cannot read (DOS error " + std::to_string(e) + ")";
        return false;
    }
    report = CheckQx(data);
    return true;
}

void PrintQx(const QxReport& r, std::ostream& out, bool words) {
    out << r.size << " bytes, " << r.words.size() << " words, " << r.elements << " list elements, "
        << (r.Sound() ? "sound" : std::to_string(r.faults.size()) + " faults") << "\n";
    if (words)
        for (const QxWord& w : r.words) {
            out << "  " << w.bucket << " " << Escaped(w.word) << ":";
            for (int32_t n : w.recNos) out << " " << n;
            out << "\n";
        }
    // Faults can quote raw bytes of a word, hence the escaping.
    for (const std::string& f : r.faults) out << "  fault: " << Escaped(f) << "\n";
}

}  // namespace tv::qxcheck
