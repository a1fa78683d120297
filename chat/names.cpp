#include "chat/names.h"

#include <cstring>

#include "chat/chatfile.h"
#include "chat/chattext.h"
#include "chat/session.h"
#include "common/checkedmem.h"
#include "common/typedfile.h"
#include "common/users.h"

namespace tv::chat {

namespace {

std::string NameFileName() { return ChatDir() + "CHTNAMES.DAT"; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The accented letters of the PC character set (80h to 9Ah, A0h to A5h) are letters of a name too;
// those that have a capital in the set change case with it, the others stay as they are.
constexpr uint8_t kPcSmall[] = {0x81, 0x82, 0x84, 0x86, 0x87, 0x91, 0x94, 0xA4};
constexpr uint8_t kPcCapital[] = {0x9A, 0x90, 0x8E, 0x8F, 0x80, 0x92, 0x99, 0xA5};

bool IsPcLetter(uint8_t c) { return (c >= 0x80 && c <= 0x9A) || (c >= 0xA0 && c <= 0xA5); }

char PcCase(char c, bool capital) {
    const uint8_t* from = capital ? kPcSmall : kPcCapital;
    const uint8_t* to = capital ? kPcCapital : kPcSmall;
    for (size_t i = 0; i < sizeof kPcSmall; ++i)
        if (uint8_t(c) == from[i]) return char(to[i]);
    return c;
}

// Word j (from 1) of s, words being runs of characters between runs of spaces; empty when s has
// fewer words.
std::string_view Word(std::string_view s, int j) {
    size_t pos = 0;
    for (int w = 1;; ++w) {
        pos = s.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos) return {};
        size_t end = s.find(' ', pos);
        if (end == std::string_view::npos) end = s.size();
        if (w == j) return s.substr(pos, end - pos);
        pos = end;
    }
}

// How far into the typed text t a comparison with the chat name n gets, as a 1-based position of
// t; 1 and below do not count.
int MatchScore(std::string_view t, std::string_view n) {
    int j = 1;
    while (Word(t, j) == Word(n, j)) {
        // The same words, apart from the spaces between them: as far as the typed text goes.
        if (Word(t, j).empty()) return int(t.size()) + 1;
        ++j;
    }
    const std::string_view tw = Word(t, j), nw = Word(n, j);
    if (nw.substr(0, tw.size()) == tw) {
        const int next = WordStartPos(j + 1, t, " ");
        return next > 0 ? next : int(t.size()) + 1;
    }
    const int start = WordStartPos(j, t, " ");
    return start > 0 ? start : WordStartPos(j > 1 ? j - 1 : 1, t, " ");
}

std::string Normalised(std::string_view s) { return Cut(UpperName(Trim(s)), 25); }

}  // namespace

bool InPersonalChat(const NameRec& rec) { return rec.AreaNumber == 0 && rec.AreaName == kPersonalChat; }

bool CountsInArea(const NameRec& rec) {
    if (rec.ChatName.empty()) return false;
    return rec.AreaNumber != 0 || (!rec.AreaName.empty() && rec.AreaName != kPersonalChat);
}

void CreateNameFile() {
    dos::Handle h;
    const std::string zeros(size_t(kNodeAreas) * kNameRecSize, '\0');
    if (dos::CreateNew(NameFileName(), kFileModeShared, h, zeros) == 0) dos::Close(h);
}

bool OpenNameFile() {
    TypedFile& f = chat().names;
    if (f.IsOpen()) return true;
    return OpenTypedFile(f, NameFileName(), uint16_t(kNameRecSize));
}

void CloseNameFile() { CloseTypedFile(chat().names); }

bool GetName(uint16_t node, NameRec& rec) {
    TypedFile& f = chat().names;
    if (!f.IsOpen() || node > kMaxNode) return false;
    ClearIoError();
    return ReadTypedRec(f, node, &rec, false) && LastIoError() == 0;
}

bool PutName(uint16_t node, const NameRec& rec) {
    TypedFile& f = chat().names;
    if (!f.IsOpen() || node > kMaxNode) return false;
    return LockTypedRec(f, node) && WriteTypedRec(f, node, &rec);
}

std::string CapitalizeName(std::string_view s) {
    std::string r(s);
    bool inCode = false, wordStart = true;
    for (char& c : r) {
        if (c == '@') {
            inCode = !inCode;
        } else if (inCode) {
            continue;
        } else if (c == ' ') {
            wordStart = true;
        } else if (IsLetter(c)) {
            c = wordStart ? char(c & ~0x20) : char(c | 0x20);
            wordStart = false;
        } else if (IsPcLetter(uint8_t(c))) {
            c = PcCase(c, wordStart);
            wordStart = false;
        }
    }
    return r;
}

uint8_t CommonPrefixLength(std::string_view a, std::string_view b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && n < 255 && a[n] == b[n]) ++n;
    return uint8_t(n);
}

uint8_t MatchNodeName(std::string_view typed, uint8_t& matchLength, uint16_t& node, NodeInfoRec& nodeRec) {
    uint8_t result = kMatchNone;
    if (!nodeInfo().file.IsOpen() || !ReadNodeInfoMaster(false)) return result;
    const std::string t = Normalised(typed);
    int best = -1;
    uint16_t bestNode = 0;
    NodeInfoRec bestRec{};
    for (uint16_t n = 0; n <= kMaxNode; ++n) {
        if (!BitTest(nodeInfo().master.ActiveNodes, n)) continue;
        NodeInfoRec nr;
        NameRec name;
        if (!ReadNodeRec(n, nr, false) || !GetName(n, name)) continue;
        // A name left behind by an earlier caller of the node, or a node not in chat, is nobody.
        if (name.UserNumber != nr.UserNumber || name.ChatName.empty()) continue;
        const std::string cn = Normalised(name.ChatName.view());
        if (cn == t) {
            matchLength = uint8_t(cn.size());
            node = n;
            nodeRec = nr;
            return kMatchFound;
        }
        const int score = MatchScore(t, cn);
        if (score <= 1) continue;
        if (score == best) return kMatchAmbiguous;
        if (score > best) {
            best = score;
            bestNode = n;
            bestRec = nr;
        }
    }
    if (best > 0) {
        result = kMatchFound;
        matchLength = uint8_t(best - 1);
        node = bestNode;
        nodeRec = bestRec;
    }
    return result;
}

bool FindUserNode(std::string_view typed, uint16_t& node, uint8_t& matchLength) {
    if (Trim(typed).empty()) return false;
    NodeInfoRec rec;
    return MatchNodeName(typed, matchLength, node, rec) == kMatchFound;
}

bool FindChatName(std::string_view name, uint16_t& node, NameRec& rec) {
    if (name.empty()) return false;
    for (uint16_t n = 0; n <= kMaxNode; ++n) {
        NameRec r;
        if (!GetName(n, r)) return false;
        if (!r.ChatName.empty() && SameText(r.ChatName.view(), name)) {
            node = n;
            rec = r;
            return true;
        }
    }
    return false;
}

}  // namespace tv::chat
