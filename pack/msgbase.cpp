/*
 * Moves message base records between memory and open DOS handles, and builds or reads whole bases
 * on top of that. Positioned transfers go through two helpers that turn a partial transfer into an
 * error code, so callers need to test only for nonzero. The builder must be used in the order
 * Create, Add, Finish: it gathers both files in memory and fills in the real status record last.
 * Reading goes the other way, from index entry to header to text.
 */
#include "pack/msgbase.h"

#include <algorithm>
#include <cstring>

namespace tv::msg {

namespace {

constexpr uint8_t kSig[3] = {0x1B, 0x1A, 0x1A};
constexpr size_t kBuilderFlush = 1 << 20;

// A DOS error takes precedence over a short count. After a short read the buffer may be partly
// filled and must not be used.
uint16_t ReadExact(dos::Handle h, uint32_t pos, void* buf, uint32_t count) {
    uint32_t done = 0;
    if (uint16_t e = dos::ReadAt(h, pos, buf, count, done)) return e;
    return done == count ? 0 : kMsgShortRead;
}

uint16_t WriteExact(dos::Handle h, uint32_t pos, const void* buf, uint32_t count) {
    uint32_t done = 0;
    if (uint16_t e = dos::WriteAt(h, pos, buf, count, done)) return e;
    return done == count ? 0 : kMsgShortWrite;
}

}  // namespace

std::string MsgBaseName(std::string_view dir, uint32_t n) {
    std::string base(dir);
    // Only a backslash counts as a separator, so "C:" with 3 gives "C:\MSG3".
    if (!base.empty() && base.back() != '\\') base += '\\';
    return base + "MSG" + std::to_string(n);
}

MsgStatusRec NewMsgStatus() {
    MsgStatusRec s;
    s.EntrySize = uint16_t(kMsgEntrySize);
    s.Count = 0;
    s.NextNumber = 1;
    return s;
}

uint32_t HighestGiven(const MsgStatusRec& s) { return s.NextNumber == 0 ? 65535 : uint32_t(s.NextNumber) - 1; }

void MarkLive(MsgHeaderRec& h) {
    std::memcpy(h.Signature, kSig, 3);
    h.Signature[3] = 0x00;
}

void MarkDead(MsgHeaderRec& h) {
    std::memcpy(h.Signature, kSig, 3);
    h.Signature[3] = 0x01;
}

bool IsLiveHeader(const MsgHeaderRec& h) {
    return std::memcmp(h.Signature, kSig, 3) == 0 && h.Signature[3] == 0x00;
}

bool IsDeadHeader(const MsgHeaderRec& h) {
    return std::memcmp(h.Signature, kSig, 3) == 0 && h.Signature[3] == 0x01;
}

// Jumps from one 1Bh to the next with memchr and stops early once both kinds are found. The search
// length n - 3 - i admits only starts with four bytes left: with n = 8 and i = 0 it covers offsets
// 0 to 4. The loop condition keeps that length at 1 or more.
void FindSignatures(const uint8_t* buf, size_t n, size_t& live, size_t& dead) {
    live = dead = std::string::npos;
    for (size_t i = 0; i + 4 <= n && (live == std::string::npos || dead == std::string::npos); ++i) {
        const void* p = std::memchr(buf + i, 0x1B, n - 3 - i);
        if (!p) break;
        i = size_t(static_cast<const uint8_t*>(p) - buf);
        // The search resumes one byte further on, so 1B 1B 1A 1A 01 is still found at offset 1.
        if (buf[i + 1] != 0x1A || buf[i + 2] != 0x1A) continue;
        if (buf[i + 3] == 0x00 && live == std::string::npos) live = i;
        if (buf[i + 3] == 0x01 && dead == std::string::npos) dead = i;
    }
}

size_t FindFirstSignature(const uint8_t* buf, size_t n, bool& live) {
    live = false;
    for (size_t i = 0; i + 4 <= n; ++i) {
        const void* p = std::memchr(buf + i, 0x1B, n - 3 - i);
        if (!p) break;
        i = size_t(static_cast<const uint8_t*>(p) - buf);
        // A fourth byte above 01h is no signature of either kind, and the scan goes on.
        if (buf[i + 1] != 0x1A || buf[i + 2] != 0x1A || buf[i + 3] > 0x01) continue;
        live = buf[i + 3] == 0x00;
        return i;
    }
    return std::string::npos;
}

uint16_t TextLengthOf(const MsgHeaderRec& h) {
    return std::min<uint16_t>(h.TextLength, kMaxMsgText);
}

bool InMailChain(const MsgHeaderRec& h) {
    return (h.Flags & kMsgAddressed) && !(h.Flags & kMsgReceived) && int32_t(h.ToUser) != 0;
}

// For 3, 8, 20 the first gets next 8 and previous 20. Adding n before subtracting 1 keeps the
// unsigned index from wrapping at i = 0. An empty list never reaches the modulo.
void LinkMailChain(const std::vector<MsgHeaderRec*>& headers) {
    size_t n = headers.size();
    for (size_t i = 0; i < n; ++i) {
        headers[i]->ChainNext = uint16_t(headers[(i + 1) % n]->Number);
        headers[i]->ChainPrev = uint16_t(headers[(i + n - 1) % n]->Number);
    }
}

uint16_t ReadMsgStatus(dos::Handle ix, MsgStatusRec& s) {
    return ReadExact(ix, 0, &s, sizeof s);
}

uint16_t WriteMsgStatus(dos::Handle ix, const MsgStatusRec& s) {
    return WriteExact(ix, 0, &s, sizeof s);
}

uint16_t MsgEntryCount(dos::Handle ix, uint32_t& count) {
    uint32_t size = 0;
    count = 0;
    if (uint16_t e = dos::FileSize(ix, size)) return e;
    // The status record is as long as an entry and takes slot 0: 18 bytes give 3 - 1 = 2 entries.
    // An incomplete entry at the end is not counted, so 20 bytes also give 2.
    count = size / kMsgEntrySize > 0 ? size / kMsgEntrySize - 1 : 0;
    return 0;
}

uint16_t ReadMsgEntry(dos::Handle ix, uint32_t k, MsgIndexRec& e) {
    return ReadExact(ix, k * kMsgEntrySize, &e, sizeof e);
}

uint16_t WriteMsgEntry(dos::Handle ix, uint32_t k, const MsgIndexRec& e) {
    return WriteExact(ix, k * kMsgEntrySize, &e, sizeof e);
}

uint16_t ReadMsgHeaderAt(dos::Handle dat, uint32_t offset, MsgHeaderRec& h) {
    return ReadExact(dat, offset, &h, sizeof h);
}

uint16_t WriteMsgHeaderAt(dos::Handle dat, uint32_t offset, const MsgHeaderRec& h) {
    return WriteExact(dat, offset, &h, sizeof h);
}

uint16_t ReadMsgTextAt(dos::Handle dat, uint32_t headerOffset, uint32_t skip, void* buf,
                       uint32_t count) {
    if (count == 0) return 0;
    return ReadExact(dat, headerOffset + kMsgHeaderSize + skip, buf, count);
}

// Opens first and creates only on "not found". CreateNew refuses an existing file, so when two
// nodes race, the loser opens the winner's file. The initial content is passed only to the create.
uint16_t OpenOrCreate(std::string_view path, uint8_t mode, dos::Handle& h, bool& created,
                      std::string_view initial) {
    created = false;
    uint16_t e = dos::Open(path, mode, h);
    if (e != dos::kFileNotFound) return e;
    e = dos::CreateNew(path, mode, h, initial);
    if (e == dos::kFileExists) return dos::Open(path, mode, h);  // another node made it meanwhile
    created = e == 0;
    return e;
}

// Closes what Finish has not closed, without writing the buffers; a base is complete only after
// Finish.
MsgBaseBuilder::~MsgBaseBuilder() {
    if (ix_ != dos::kNoHandle) dos::Close(ix_);
    if (dat_ != dos::kNoHandle) dos::Close(dat_);
}

uint16_t MsgBaseBuilder::Create(std::string_view base) {
    std::string b(base);
    if (uint16_t e = dos::Create(b + ".IX", 0, ix_)) return e;
    if (uint16_t e = dos::Create(b + ".DAT", 0, dat_)) return e;
    MsgStatusRec s = NewMsgStatus();
    // A placeholder status record goes first, so that the entries appended after it land at 6 * k.
    ixBuf_.assign(reinterpret_cast<const char*>(&s), sizeof s);
    datBuf_.clear();
    datPos_ = 0;
    count_ = highest_ = 0;
    return 0;
}

uint16_t MsgBaseBuilder::Add(const MsgHeaderRec& header, std::string_view text) {
    MsgHeaderRec h = header;
    if (!IsDeadHeader(h)) MarkLive(h);
    if (text.size() > kMaxMsgText) text = text.substr(0, kMaxMsgText);
    h.TextLength = uint16_t(text.size());
    if (IsLiveHeader(h)) {
        MsgIndexRec e;
        e.Number = h.Number;
        // Bytes already written plus bytes buffered give the header's place, so this must be taken
        // before the header is appended. After a first message with 10 bytes of text it is 348 +
        // 10 = 358.
        e.Offset = datPos_ + uint32_t(datBuf_.size());
        ixBuf_.append(reinterpret_cast<const char*>(&e), sizeof e);
        ++count_;
        // Only live messages raise the highest number; a dead header's number does not affect
        // NextNumber.
        highest_ = std::max<uint16_t>(highest_, h.Number);
    }
    datBuf_.append(reinterpret_cast<const char*>(&h), sizeof h);
    datBuf_.append(text);
    return datBuf_.size() >= kBuilderFlush ? Flush() : 0;
}

// Data goes out before the index entries that point into it. The position advances by exactly what
// leaves the buffer, so the offsets Add computes are the same whether or not a flush came between.
uint16_t MsgBaseBuilder::Flush() {
    uint32_t done = 0;
    if (!datBuf_.empty()) {
        if (uint16_t e = dos::Write(dat_, datBuf_.data(), uint32_t(datBuf_.size()), done)) return e;
        if (done != datBuf_.size()) return kMsgShortWrite;
        datPos_ += done;
        datBuf_.clear();
    }
    if (!ixBuf_.empty()) {
        if (uint16_t e = dos::Write(ix_, ixBuf_.data(), uint32_t(ixBuf_.size()), done)) return e;
        if (done != ixBuf_.size()) return kMsgShortWrite;
        ixBuf_.clear();
    }
    return 0;
}

uint16_t MsgBaseBuilder::Finish() {
    uint16_t e = Flush();
    if (!e) {
        MsgStatusRec s = NewMsgStatus();
        s.Count = count_;
        // After message 65535 this wraps to 0, which HighestGiven reads as 65535.
        s.NextNumber = uint16_t(highest_ + 1);
        e = WriteMsgStatus(ix_, s);
    }
    // Both files are closed even after a failure, and the earliest error is returned. Resetting
    // the handles keeps the destructor from closing them again.
    uint16_t c1 = dos::Close(ix_), c2 = dos::Close(dat_);
    ix_ = dat_ = dos::kNoHandle;
    return e ? e : c1 ? c1 : c2;
}

// Each step runs only while no error is set, and both handles are closed on every path. An entry
// is stored only together with its message, so the two vectors stay parallel and keep what was
// read before a failure.
uint16_t ReadMsgBase(std::string_view base, MsgStatusRec& status, std::vector<MsgIndexRec>& entries,
                     std::vector<Message>& messages) {
    entries.clear();
    messages.clear();
    std::string b(base);
    dos::Handle ix = dos::kNoHandle, dat = dos::kNoHandle;
    uint16_t e = dos::Open(b + ".IX", dos::kReadOnly | dos::kDenyNone, ix);
    if (!e) e = dos::Open(b + ".DAT", dos::kReadOnly | dos::kDenyNone, dat);
    uint32_t count = 0;
    if (!e) e = ReadMsgStatus(ix, status);
    if (!e) e = MsgEntryCount(ix, count);
    // The count comes from the index file's size, not from status.Count; entry 0 would be the
    // status record.
    for (uint32_t k = 1; !e && k <= count; ++k) {
        MsgIndexRec ent;
        Message m;
        e = ReadMsgEntry(ix, k, ent);
        if (!e) e = ReadMsgHeaderAt(dat, ent.Offset, m.header);
        if (!e) {
            m.text.resize(TextLengthOf(m.header));
            e = ReadMsgTextAt(dat, ent.Offset, 0, m.text.data(), uint32_t(m.text.size()));
        }
        if (!e) {
            entries.push_back(ent);
            messages.push_back(std::move(m));
        }
    }
    if (ix != dos::kNoHandle) dos::Close(ix);
    if (dat != dos::kNoHandle) dos::Close(dat);
    return e;
}

}  // namespace tv::msg
