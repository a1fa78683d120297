#include "uti/tmsgbase.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "isam/engine.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "uti/frame.h"

namespace tv::uti {

namespace {

constexpr uint32_t kIndexWindow = 64 * 1024;
constexpr uint32_t kDataWindow = 1024 * 1024;
constexpr uint8_t kShareMode = dos::kReadWrite | dos::kDenyNone;
constexpr uint16_t kRegionLockFailed = 10335;    // "Record lock attempt failed"
constexpr uint16_t kRegionUnlockFailed = 10340;

void SetStatus(bool found, uint16_t status) {
    uti().MsgFound = found;
    uti().MsgStatus = status;
}

// A status transfer's result as a reader status: DOS errors become 9500 + the code.
uint16_t TransferStatus(uint16_t e) {
    return e == msg::kMsgShortRead || e == msg::kMsgShortWrite ? e : uint16_t(kMsgDosBase + e);
}

}  // namespace

std::unique_ptr<TMsgBase> TMsgBase::Init(uint16_t conference) {
    SetStatus(true, 0);
    std::unique_ptr<TMsgBase> mb(new (std::nothrow) TMsgBase);
    if (!mb) {
        SetStatus(false, 8);
        return nullptr;
    }
    mb->conference_ = conference;
    ConfDescRec conf;
    ReadConfDesc(conference, conf);
    mb->base_ = msg::MsgBaseName(conf.MsgPath.view(), conference);

    // A new index is made with its status record already in it, so a node opening it at the same
    // moment never finds it empty.
    bool created = false;
    const msg::MsgStatusRec fresh = msg::NewMsgStatus();
    if (msg::OpenOrCreate(mb->base_ + ".IX", kShareMode, mb->index_, created,
                          std::string_view(reinterpret_cast<const char*>(&fresh), sizeof fresh)) != 0) {
        mb->index_ = dos::kNoHandle;
        SetStatus(false, kMsgNoFiles);
        return nullptr;
    }

    // The status record is read, checked and repaired under one hold of the lock, so that a node
    // adding a message meanwhile cannot have its new number overwritten.
    mb->LockMsgBase();
    msg::MsgStatusRec s;
    mb->ReadMsgStatusRec(s);
    if (s.EntrySize != msg::kMsgEntrySize) {
        mb->UnlockMsgBase();
        dos::Close(mb->index_);
        mb->index_ = dos::kNoHandle;
        SetStatus(false, kMsgBadEntrySize);
        return nullptr;
    }
    uint32_t size = 0;
    if (mb->IndexSize(size) == 0 && size / msg::kMsgEntrySize > 1) {
        msg::MsgIndexRec last;
        if (msg::ReadMsgEntry(mb->index_, size / msg::kMsgEntrySize - 1, last) == 0 &&
            last.Number > msg::HighestGiven(s)) {
            s.NextNumber = uint16_t(last.Number + 1);
            mb->WriteMsgStatusRec(s);
        }
    }
    mb->UnlockMsgBase();

    if (msg::OpenOrCreate(mb->base_ + ".DAT", kShareMode, mb->data_, created) != 0) {
        mb->data_ = dos::kNoHandle;
        dos::Close(mb->index_);
        mb->index_ = dos::kNoHandle;
        SetStatus(false, kMsgNoFiles);
        return nullptr;
    }
    mb->lockDepth_ = 0;
    mb->added_ = 0;
    return mb;
}

uint32_t TMsgBase::DataSize() const {
    uint32_t size = 0;
    dos::FileSize(data_, size);
    return size;
}

TMsgBase::~TMsgBase() {
    if (index_ != dos::kNoHandle) {
        if (lockDepth_ > 0) isam::IsamUnlockRegion(0, 1, index_);
        lockDepth_ = 0;
        dos::Close(index_);
    }
    if (data_ != dos::kNoHandle) dos::Close(data_);
}

void TMsgBase::MsgBaseError(const std::string& text) {
    UtiFatal(uti().MsgStatus,
             "MESSAGE DATABASE (Conference " + std::to_string(conference_) + ") : " + text);
}

void TMsgBase::LockMsgBase() {
    if (lockDepth_ == 0) {
        Screen& scr = screen();
        std::vector<Cell> saved;
        for (int attempt = 1; !isam::IsamLockRegion(0, 1, index_, isam::kLockTimeOut, isam::kLockRetryDelay);
             ++attempt) {
            if (attempt >= kMsgLockAttempts) {
                // The region lock leaves no error of its own: the report names the failed lock.
                uti().MsgStatus = kRegionLockFailed;
                MsgBaseError("Error locking message database");
            }
            clock().SleepMs(int64_t(uti().random() % 200));
            if (saved.empty()) saved = scr.Save(kLockRetryRow, kLockRetryCol, 1, kLockRetryCells);
            scr.PutText(kLockRetryRow, kLockRetryCol, "Lock retry #" + std::to_string(attempt),
                        kLockRetryAttr);
            scr.Flush();
        }
        if (!saved.empty()) {
            scr.Restore(kLockRetryRow, kLockRetryCol, 1, kLockRetryCells, saved);
            scr.Flush();
        }
    }
    ++lockDepth_;
}

void TMsgBase::UnlockMsgBase() {
    if (lockDepth_ <= 0) return;
    if (--lockDepth_ == 0 && !isam::IsamUnlockRegion(0, 1, index_)) {
        uti().MsgStatus = kRegionUnlockFailed;
        MsgBaseError("Error unlocking message database");
    }
}

void TMsgBase::ReadMsgStatusRec(msg::MsgStatusRec& s) {
    LockMsgBase();
    uint16_t e = msg::ReadMsgStatus(index_, s);
    UnlockMsgBase();
    if (e) {
        uti().MsgStatus = TransferStatus(e);
        MsgBaseError("Error reading index header");
    }
}

void TMsgBase::WriteMsgStatusRec(const msg::MsgStatusRec& s) {
    if (uint16_t e = msg::WriteMsgStatus(index_, s)) {
        uti().MsgStatus = TransferStatus(e);
        MsgBaseError("Error writing index header");
    }
}

uint16_t TMsgBase::IndexSize(uint32_t& size) {
    uint16_t e = dos::FileSize(index_, size);
    knownIndexSize_ = e ? 0 : size;
    return e;
}

const uint8_t* TMsgBase::InWindow(dos::Handle h, Window& w, uint32_t pos, uint32_t count) {
    uint32_t cap = h == index_ ? kIndexWindow : kDataWindow;
    w.pastEnd = false;
    if (pos >= w.start && uint64_t(pos) + count <= uint64_t(w.start) + w.len) return w.buf.data() + (pos - w.start);
    if (count > cap / 2) return nullptr;
    if (w.buf.size() != cap) w.buf.resize(cap);
    uint32_t done = 0;
    if (dos::ReadAt(h, pos, w.buf.data(), cap, done) != 0) {
        // A range of the window that another node holds locked: the caller reads just what it needs.
        w.len = 0;
        return nullptr;
    }
    w.start = pos;
    w.len = done;
    w.pastEnd = done < count;
    return w.pastEnd ? nullptr : w.buf.data();
}

uint16_t TMsgBase::ReadCached(dos::Handle h, Window& w, uint32_t pos, void* dest, uint32_t count) {
    if (count == 0) return 0;
    if (const uint8_t* p = InWindow(h, w, pos, count)) {
        std::memcpy(dest, p, count);
        return 0;
    }
    if (w.pastEnd) return msg::kMsgShortRead;
    uint32_t done = 0;
    uint16_t e = dos::ReadAt(h, pos, dest, count, done);
    // A node holds a message locked only while it changes it: the range is read again once it has
    // let go, so that the message is not left out of an export.
    for (int attempt = 1; e == dos::kLockViolation && attempt < kMsgLockAttempts; ++attempt) {
        clock().SleepMs(int64_t(uti().random() % 200));
        e = dos::ReadAt(h, pos, dest, count, done);
    }
    if (e && e != dos::kLockViolation && !readFault_) readFault_ = TransferStatus(e);
    if (e) return e;
    return done == count ? 0 : msg::kMsgShortRead;
}

void TMsgBase::StopOnReadFault() {
    if (!readFault_) return;
    uti().MsgStatus = readFault_;
    MsgBaseError("Error reading message base");
}

bool TMsgBase::ReadMsgHeader(int32_t position, msg::MsgHeaderRec& header) {
    msg::MsgIndexRec e;
    if (position > 0 &&
        ReadCached(index_, indexWin_, uint32_t(position) * msg::kMsgEntrySize, &e, sizeof e) == 0 &&
        ReadCached(data_, dataWin_, e.Offset, &header, sizeof header) == 0)
        return true;
    SetStatus(false, kMsgShort);
    return false;
}

int32_t TMsgBase::SearchMsgIndex(uint16_t number, msg::MsgHeaderRec& header) {
    SetStatus(true, 0);
    matched_ = false;
    uint32_t size = 0;
    if (uint16_t e = IndexSize(size)) {
        SetStatus(false, TransferStatus(e));
        return 0;
    }
    int32_t end = int32_t(size / msg::kMsgEntrySize);  // entries 1 .. end - 1
    int32_t lo = 1, hi = end - 1, answer = end;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        msg::MsgIndexRec e;
        if (ReadCached(index_, indexWin_, uint32_t(mid) * msg::kMsgEntrySize, &e, sizeof e) != 0) {
            SetStatus(false, kMsgShort);
            return mid;
        }
        // Number 0 is no message's (a zeroed entry, left by a write a power cut stopped): it is
        // taken as above every message, so that the messages before it are still found.
        if (e.Number == number && number != 0) {
            matched_ = true;
            ReadMsgHeader(mid, header);
            return mid;
        }
        if (e.Number == 0 || number < e.Number) {
            answer = mid;
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    SetStatus(false, uint32_t(answer) * msg::kMsgEntrySize < size ? kMsgLaterFound : kMsgNoneLater);
    return answer;
}

int32_t TMsgBase::SeekMsgNumber(uint16_t number) {
    msg::MsgHeaderRec h;
    int32_t pos = SearchMsgIndex(number, h);
    // A later message counts as found; so does the wanted one when only its header failed, which
    // the reader of the texts meets again and passes over.
    if (!uti().MsgFound && (uti().MsgStatus == kMsgLaterFound || matched_)) SetStatus(true, 0);
    return pos;
}

void TMsgBase::NextMsg(int32_t& position) {
    ++position;
    // The index only grows while the drivers have it open (the packer needs it all to itself), so
    // the size is asked again only when the position reaches the size last seen.
    uint64_t at = uint64_t(position) * msg::kMsgEntrySize;
    bool found = at < knownIndexSize_;
    if (!found) {
        uint32_t size = 0;
        found = IndexSize(size) == 0 && at < size;
    }
    SetStatus(found, found ? 0 : kMsgPastEnd);
}

bool TMsgBase::ReadEntryAndHeader(int32_t position, msg::MsgIndexRec& e, msg::MsgHeaderRec& header) {
    if (position <= 0) {
        SetStatus(false, kMsgNoCurrent);
        return false;
    }
    if (ReadCached(index_, indexWin_, uint32_t(position) * msg::kMsgEntrySize, &e, sizeof e) != 0 ||
        ReadCached(data_, dataWin_, e.Offset, &header, sizeof header) != 0) {
        SetStatus(false, kMsgShort);
        return false;
    }
    return true;
}

const uint8_t* TMsgBase::ReadMsgTextView(int32_t position, msg::MsgHeaderRec& header, uint8_t* buf,
                                         uint32_t maximum, uint32_t& got) {
    got = 0;
    msg::MsgIndexRec e;
    if (!ReadEntryAndHeader(position, e, header)) return nullptr;
    // An entry that does not lead to a live header of its own number (a stale or zeroed entry,
    // a dead message) leads to no message; nor does a header that claims more text than a
    // message can hold (a damaged length: what follows it is the next messages, headers and all).
    if (!msg::IsLiveHeader(header) || header.Number != e.Number || header.TextLength > msg::kMaxMsgText) {
        SetStatus(false, kMsgShort);
        return nullptr;
    }
    uint32_t count = std::min<uint32_t>(msg::TextLengthOf(header), maximum);
    if (count == 0) return buf;
    const uint32_t textAt = e.Offset + msg::kMsgHeaderSize;
    // Where the next entry's header lies, when that is inside this text: a damaged length that
    // reaches over it must not make the next message a part of this one.
    msg::MsgIndexRec next;
    const bool nextInside =
        ReadCached(index_, indexWin_, uint32_t(position + 1) * msg::kMsgEntrySize, &next, sizeof next) == 0 &&
        next.Offset >= textAt && uint64_t(next.Offset) + 4 <= uint64_t(textAt) + count;
    auto end = [&](const uint8_t* text) {
        got = count;
        bool live = false;
        if (nextInside && msg::FindFirstSignature(text + (next.Offset - textAt), 4, live) == 0 && live) {
            got = uint32_t(next.Offset) - textAt;
            header.TextLength = uint16_t(got);
        }
        return text;
    };
    if (const uint8_t* p = InWindow(data_, dataWin_, textAt, count)) return end(p);
    if (ReadCached(data_, dataWin_, textAt, buf, count) != 0) {
        SetStatus(false, kMsgShort);
        return nullptr;
    }
    return end(buf);
}

bool TMsgBase::ReadMsgText(int32_t position, msg::MsgHeaderRec& header, uint8_t* buf, uint32_t skip,
                           uint32_t maximum, uint32_t& got) {
    got = 0;
    msg::MsgIndexRec e;
    if (!ReadEntryAndHeader(position, e, header)) return false;
    uint32_t length = msg::TextLengthOf(header);
    if (skip < length) {
        uint32_t count = std::min(length - skip, maximum);
        if (ReadCached(data_, dataWin_, e.Offset + msg::kMsgHeaderSize + skip, buf, count) != 0) {
            SetStatus(false, kMsgShort);
            return false;
        }
        got = count;
    }
    return true;
}

}  // namespace tv::uti
