#include "pack/packconf.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>

#include "isam/btree.h"
#include "isam/engine.h"
#include "pack/sort.h"
#include "platform/memory.h"

namespace tv::pack {
namespace {

using msg::MsgHeaderRec;
using msg::MsgIndexRec;
using msg::MsgStatusRec;

constexpr uint32_t kScanBlock = 256;      // the scan looks for a signature this far ahead
constexpr uint32_t kWriteBuffer = 1u << 20;

// A buffered writer that appends to a new file.
class Appender {
public:
    explicit Appender(dos::Handle h, uint32_t start = 0) : h_(h), flushed_(start) { buf_.reserve(kWriteBuffer); }
    uint32_t Pos() const { return flushed_ + uint32_t(buf_.size()); }
    bool Write(const void* p, uint32_t n) {
        if (buf_.size() + n > kWriteBuffer && !Flush()) return false;
        auto b = static_cast<const uint8_t*>(p);
        buf_.insert(buf_.end(), b, b + n);
        return true;
    }
    bool Flush() {
        if (buf_.empty()) return true;
        uint32_t done = 0;
        uint16_t e = dos::WriteAt(h_, flushed_, buf_.data(), uint32_t(buf_.size()), done);
        if (e || done != buf_.size()) {
            error_ = e ? e : uint16_t(msg::kMsgShortWrite);
            return false;
        }
        flushed_ += done;
        buf_.clear();
        return true;
    }
    uint16_t Error() const { return error_; }

private:
    dos::Handle h_;
    uint32_t flushed_;
    std::vector<uint8_t> buf_;
    uint16_t error_ = 0;
};

// The old data file as the keep pass reads it: headers here and there, found through the index
// from its end, through a large window. (Mapping the file instead, so that only the headers are
// touched, is slower: the page tables and the cache misses of one header per page cost more than
// streaming the pages in.)
constexpr uint32_t kWindow = 1u << 20;

class HeaderWindow {
public:
    HeaderWindow(dos::Handle h, uint32_t size) : h_(h), size_(size) {}
    // Makes [pos, pos + n) present as far as the file reaches; returns the bytes and their count.
    const uint8_t* At(uint32_t pos, uint32_t n, uint32_t& got, uint16_t& err) {
        err = 0;
        if (pos >= size_) {
            got = 0;
            return nullptr;
        }
        uint64_t want = std::min<uint64_t>(uint64_t(pos) + n, size_);
        if (pos < start_ || want > uint64_t(start_) + buf_.size()) {
            // A reader walking backwards (the old index from its end) gets the window below.
            uint32_t from = pos;
            if (pos < start_ && !buf_.empty() && want > kWindow) from = uint32_t(want - kWindow);
            else if (pos < start_ && !buf_.empty()) from = 0;
            uint32_t len = uint32_t(std::min<uint64_t>(std::max<uint64_t>(kWindow, want - from), size_ - from));
            buf_.resize(len);
            uint32_t done = 0;
            err = dos::ReadAt(h_, from, buf_.data(), len, done);
            buf_.resize(done);
            start_ = from;
            if (err) {
                got = 0;
                return nullptr;
            }
        }
        got = uint32_t(std::min<uint64_t>(want - pos, uint64_t(start_) + buf_.size() - pos));
        return buf_.data() + (pos - start_);
    }

private:
    dos::Handle h_;
    uint32_t size_;
    uint32_t start_ = 0;
    std::vector<uint8_t> buf_;
};

// The old data file as the copy reads it: forward, once, through one large buffer. A kept message
// is patched where it lies in the buffer and written to the new data file from there, the kept
// messages that follow each other as one piece, so its bytes are copied no more than a plain copy
// of the file copies them.
constexpr uint32_t kCopyBuffer = (1u << 20) + msg::kMsgHeaderSize + msg::kMaxMsgText;

class CopyScanner {
public:
    CopyScanner(dos::Handle in, uint32_t size, dos::Handle out, dos::ForgetBehind& forget)
        : in_(in), size_(size), out_(out), forget_(forget) {
        forget_.Start(in);
    }
    bool Ok() const { return buf_ != nullptr; }
    // Makes [pos, pos + n) of the old file present, as far as the file reaches, and returns the
    // bytes and their count. May move what the buffer holds, so the pieces queued so far are
    // written first.
    uint8_t* At(uint32_t pos, uint32_t n, uint32_t& got, uint16_t& err) {
        err = 0;
        got = 0;
        if (pos >= size_) return nullptr;
        uint64_t want = std::min<uint64_t>(uint64_t(pos) + n, size_);
        if (pos < start_ || want > uint64_t(start_) + len_) {
            if (!Flush()) {
                err = error_;
                return nullptr;
            }
            // What the copy has gone past is never read again, and the file goes once the new one
            // is complete: its cached pages are let go while that is cheap, on a second thread.
            forget_.Behind(pos & ~4095u);
            // Keep what is held from pos on, and read behind it as much as the buffer takes.
            uint32_t keep = pos >= start_ && pos < start_ + len_ ? start_ + len_ - pos : 0;
            if (keep) std::memmove(buf_.get(), buf_.get() + (pos - start_), keep);
            start_ = pos;
            len_ = keep;
            uint32_t room = std::min<uint32_t>(kCopyBuffer - len_, size_ - (start_ + len_));
            uint32_t done = 0;
            if ((err = dos::ReadAt(in_, start_ + len_, buf_.get() + len_, room, done)) != 0) return nullptr;
            len_ += done;
        }
        got = uint32_t(std::min<uint64_t>(want - pos, uint64_t(start_) + len_ - pos));
        return buf_.get() + (pos - start_);
    }
    // Queues bytes of the buffer for the new file; false once a write failed.
    bool Put(const uint8_t* p, uint32_t n) {
        if (error_) return false;
        if (!pieces_.empty() && static_cast<const uint8_t*>(pieces_.back().data) + pieces_.back().size == p)
            pieces_.back().size += n;
        else
            pieces_.push_back({p, n});
        queued_ += n;
        return true;
    }
    bool Flush() {
        if (error_) return false;
        if (pieces_.empty()) return true;
        uint32_t done = 0;
        uint16_t e = dos::WriteGatherAt(out_, written_, pieces_.data(), pieces_.size(), done);
        if (e || done != queued_) {
            error_ = e ? e : uint16_t(msg::kMsgShortWrite);
            return false;
        }
        written_ += done;
        queued_ = 0;
        pieces_.clear();
        return true;
    }
    // The copy has been through the whole file.
    void Done() { forget_.Finish(); }
    // The position in the new file behind what is queued.
    uint32_t OutPos() const { return written_ + queued_; }
    uint16_t Error() const { return error_; }

private:
    dos::Handle in_;
    uint32_t size_;
    dos::Handle out_;
    std::unique_ptr<uint8_t[]> buf_{new (std::nothrow) uint8_t[kCopyBuffer]};
    uint32_t start_ = 0, len_ = 0;
    dos::ForgetBehind& forget_;
    std::vector<dos::Piece> pieces_;
    uint32_t queued_ = 0, written_ = 0;
    uint16_t error_ = 0;
};

bool IsBareFileName(std::string_view name) {
    if (name.empty()) return false;
    if (name.find_first_of(":\\/") != std::string_view::npos) return false;
    return name.find("..") == std::string_view::npos;
}

// The messages of an old data file as the pack's scan finds them (live headers from offset 0 on,
// dead and damaged ones passed over, the first copy of a number taken), as index entries in
// ascending number order. False on a read error.
bool ScanHeaders(HeaderWindow& win, uint32_t size, std::vector<MsgIndexRec>& index) {
    std::map<uint16_t, uint32_t> found;
    uint32_t pos = 0;
    for (;;) {
        uint32_t got = 0;
        uint16_t err = 0;
        const uint8_t* p = win.At(pos, kScanBlock, got, err);
        if (err) return false;
        if (got == 0) break;
        bool isLive = false;
        size_t sig = msg::FindFirstSignature(p, got, isLive);
        bool lastBlock = got < kScanBlock;
        if (sig != std::string::npos && !isLive) {
            pos += uint32_t(sig) + msg::kMsgHeaderSize;
        } else if (sig == std::string::npos) {
            if (!lastBlock) pos += size - (pos + got) > 4 ? got - 4 : got;
        } else {
            uint32_t at = pos + uint32_t(sig), hg = 0;
            const uint8_t* hp = win.At(at, msg::kMsgHeaderSize, hg, err);
            if (err) return false;
            if (hg < msg::kMsgHeaderSize) break;
            MsgHeaderRec h;
            std::memcpy(&h, hp, sizeof h);
            uint32_t textAt = at + msg::kMsgHeaderSize;
            if (h.TextLength > msg::kMaxMsgText) {
                pos = textAt;
            } else {
                found.emplace(uint16_t(h.Number), at);
                pos = textAt + std::min<uint32_t>(h.TextLength, size - textAt);
            }
        }
        if (lastBlock) break;
    }
    index.clear();
    for (auto [number, offset] : found) {
        MsgIndexRec e;
        e.Number = number;
        e.Offset = offset;
        index.push_back(e);
    }
    return true;
}

// A block from MemAlloc, freed on every way out.
struct MemBlock {
    explicit MemBlock(size_t n) : size(n), p(MemAlloc(n)) {}
    ~MemBlock() {
        if (p) MemFree(p, size);
    }
    size_t size;
    void* p;
};

}  // namespace

std::string WordToKey(uint16_t w) { return std::string{char(w >> 8), char(w & 0xFF)}; }

uint16_t KeyToWord(std::string_view key) {
    uint8_t hi = key.size() > 0 ? uint8_t(key[0]) : 0;
    uint8_t lo = key.size() > 1 ? uint8_t(key[1]) : 0;
    return uint16_t(hi << 8 | lo);
}

namespace {
// RelinkKey into a buffer of kRelinkKeyLen bytes.
std::string_view PutRelinkKey(char* k, int32_t user, uint16_t number, uint16_t position) {
    char digits[12];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, user);
    size_t n = std::min<size_t>(size_t(end - digits), 10);
    std::memcpy(k, digits, n);
    std::memset(k + n, ' ', 10 - n);
    k[10] = char(number >> 8);
    k[11] = char(number & 0xFF);
    k[12] = char(position >> 8);
    k[13] = char(position & 0xFF);
    return std::string_view(k, kRelinkKeyLen);
}
}  // namespace

std::string RelinkKey(int32_t user, uint16_t number, uint16_t position) {
    char k[kRelinkKeyLen];
    return std::string(PutRelinkKey(k, user, number, position));
}

ConferencePacker::~ConferencePacker() { DropRebMsg(); }

bool ConferencePacker::Fail(std::string message) {
    if (fatal_.empty()) fatal_ = std::move(message);
    return false;
}

bool ConferencePacker::FailIsam(std::string message) {
    if (fatal_.empty()) {
        fatalCode_ = uint16_t(isam::engine().IsamError);
        fatalIsam_ = true;
    }
    return Fail(std::move(message));
}

bool ConferencePacker::OpenRebMsg() {
    // Files left by a run that stopped are removed first.
    for (const char* ext : {".DAT", ".IX"}) {
        std::string name = std::string(kRebMsgName) + ext;
        if (!dos::FileExists(name)) continue;
        if (uint16_t e = dos::Delete(name)) {
            fatalCode_ = e;
            return Fail("ERASE " + name + ".");
        }
    }
    isam::KeyDescrSet keys{};
    keys[1] = {kRebMsgKeyLen, 1};
    rebMade_ = true;
    isam::CreateFileBlock(kRebMsgName, kRebMsgRecLen, 1, keys);
    if (isam::engine().IsamSucceeded) isam::OpenFileBlock(reb_, kRebMsgName, false, false, false, false);
    if (!isam::engine().IsamSucceeded || !reb_) return FailIsam("Unable to create temporary REBUILD database.");
    keysAdded_ = 0;
    pendingKeys_.clear();
    return true;
}

bool ConferencePacker::AddRelinkKey(int32_t user, uint16_t number, uint16_t position) {
    // Gathered first and added in key order (AddRelinkKeys): REBMSG then grows at its end, in
    // the few page buffers the engine has, instead of reading and writing a page for each key.
    char k[16] = {};
    PutRelinkKey(k, user, number, position);
    uint64_t high, low;
    std::memcpy(&high, k, 8);
    std::memcpy(&low, k + 8, 8);
    pendingKeys_.push_back({__builtin_bswap64(high), __builtin_bswap64(low)});
    return true;
}

bool ConferencePacker::AddRelinkKeys() {
    std::sort(pendingKeys_.begin(), pendingKeys_.end());
    pendingKeys_.erase(std::unique(pendingKeys_.begin(), pendingKeys_.end()), pendingKeys_.end());
    for (const PendingKey& p : pendingKeys_) {
        char k[16];
        uint64_t high = __builtin_bswap64(p.first), low = __builtin_bswap64(p.second);
        std::memcpy(k, &high, 8);
        std::memcpy(k + 8, &low, 8);
        isam::AddKey(reb_, 1, 0, std::string_view(k, kRelinkKeyLen));
        if (isam::engine().IsamSucceeded) {
            ++keysAdded_;
            continue;
        }
        if (isam::engine().IsamError == isam::kErrDuplicateKey) continue;  // already there
        pendingKeys_.clear();
        return FailIsam("Unable to add index to REBUILD database.");
    }
    pendingKeys_.clear();
    return true;
}

void ConferencePacker::DropRebMsg() {
    // The keys are never read again, so the pages still in the pool are dropped unwritten.
    if (reb_) {
        isam::DropPages(reb_);
        isam::CloseFileBlock(reb_);
    }
    if (rebMade_) {
        for (const char* ext : {".DAT", ".IX"}) dos::Delete(std::string(kRebMsgName) + ext);
        rebMade_ = false;
    }
}

void ConferencePacker::EraseAttachment(const MsgHeaderRec& h, const PackConfInfo& conf) {
    // Only a plain name inside the attachment directory is ever erased: a drive, a path or ".."
    // in the header would reach files that are not the message's.
    std::string name = h.AttachName.str();
    if (!IsBareFileName(name)) return;
    // Without an attachment directory the name would be taken in the home, among the BBS's own
    // files: nothing is erased.
    if (conf.attachPath.empty()) return;
    std::string path = conf.attachPath;
    if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
    dos::Delete(path + name);
}

bool ConferencePacker::KeepMessage(const MsgHeaderRec& h, const PackConfInfo& conf) {
    uint16_t flags = h.Flags;
    if (flags & msg::kMsgDeleted) {
        if (!h.AttachName.empty()) EraseAttachment(h, conf);
        return false;
    }
    if (opts_.daysOld > 0 && int32_t(uint16_t(h.Date)) < opts_.cutoff) return false;
    if ((flags & msg::kMsgPrivate) && (flags & msg::kMsgReceived)) {
        if (opts_.killReceivedAttachments && !h.AttachName.empty()) EraseAttachment(h, conf);
        if (opts_.killReceivedPrivate) return false;
    }
    return true;
}

bool ConferencePacker::BuildOldNumberTables(const PackConfInfo& conf) {
    // The tables and the header window are had as the scan goes; one that cannot be had (a low
    // memory limit) ends the run as the tables' own allocation would, before the base is touched.
    dos::Handle ix = dos::kNoHandle, dat = dos::kNoHandle;
    try {
        return ScanOldNumbers(conf, ix, dat);
    } catch (const std::bad_alloc&) {
        ui_.CloseMsgBar();
        if (ix != dos::kNoHandle) dos::Close(ix);
        if (dat != dos::kNoHandle) dos::Close(dat);
        return Fail("Unable to allocate old message indexes");
    }
}

bool ConferencePacker::ScanOldNumbers(const PackConfInfo& conf, dos::Handle& ix, dos::Handle& dat) {
    uint32_t keepLimit = opts_.keepGiven ? opts_.keepCount : (conf.keepCount ? conf.keepCount : kMaxKeep);
    keepLimit = std::min(keepLimit, kMaxKeep);
    kept_ = examined_ = lastNumber_ = 0;
    firstKept_ = 0x10000;
    std::string base = msg::MsgBaseName(conf.msgPath, conf.baseNumber);
    // A .SAV left by a run that stopped is the old data, which the pack will scan; the index and
    // data file beside it are that run's partial new ones and say nothing of the old messages, so
    // the .SAV is scanned for them here too.
    const bool resume = dos::FileExists(base + ".SAV");
    resumed_ = resume;
    const std::string dataName = base + (resume ? ".SAV" : ".DAT");
    if (!resume && dos::Open(base + ".IX", dos::kReadOnly | dos::kDenyNone, ix)) return false;
    if (dos::Open(dataName, dos::kReadOnly | dos::kDenyNone, dat)) {
        if (ix != dos::kNoHandle) dos::Close(ix);
        return false;
    }
    ui_.Status("Building pointer tables for old indexes");
    uint32_t entries = 0;
    if (!resume) msg::MsgEntryCount(ix, entries);
    entries = std::min<uint32_t>(entries, 65535);
    bool ok = true;
    // The whole index at once; the headers through a window of the data file.
    std::vector<MsgIndexRec> index(entries);
    uint32_t got = 0, datSize = 0;
    if (entries && (dos::ReadAt(ix, msg::kMsgEntrySize, index.data(), entries * msg::kMsgEntrySize, got) ||
                    got != entries * msg::kMsgEntrySize))
        ok = Fail("Error reading " + base + ".IX");
    dos::FileSize(dat, datSize);
    if (!resume && entries == 0 && datSize > 0) {
        // An index that lists nothing (emptied, or made anew beside its data file) tells nothing of
        // which messages to keep: packing would drop every message of the data file.
        dos::Close(ix);
        dos::Close(dat);
        return false;
    }
    HeaderWindow win(dat, datSize);
    if (resume) {
        if (!ScanHeaders(win, datSize, index)) ok = Fail("Error reading " + dataName);
        entries = uint32_t(std::min<size_t>(index.size(), 65535));
    }
    MsgHeaderRec h;
    auto header = [&](uint32_t k) {
        uint16_t err = 0;
        uint32_t n = 0;
        const uint8_t* p = win.At(index[k - 1].Offset, sizeof h, n, err);
        if (err || n != sizeof h) return Fail("Error reading " + dataName);
        std::memcpy(&h, p, sizeof h);
        return true;
    };
    if (ok && entries > 0) {
        ok = header(entries);
        if (ok) lastNumber_ = h.Number;
        ui_.OldHigh(lastNumber_);
    }
    // Kept numbers are recorded from the top of the table down, then moved to 1..kept.
    uint32_t top = kNumberTableSize;
    for (uint32_t k = entries; ok && k >= 1 && kept_ < keepLimit; --k) {
        if (!(ok = header(k))) break;
        ++examined_;
        ui_.MsgBar(examined_, keepLimit);
        if (!msg::IsLiveHeader(h) || h.TextLength > msg::kMaxMsgText) continue;  // dead or damaged
        if (!KeepMessage(h, conf)) continue;
        if (kept_ > 0 && uint16_t(h.Number) >= oldNumbers_[top]) {
            ok = Fail("Duplicate message numbers found, please run Tvrepair before packing this conference");
            break;
        }
        oldNumbers_[--top] = h.Number;
        keptUsers_[top] = msg::InMailChain(h) ? int32_t(h.ToUser) : 0;
        ++kept_;
    }
    ui_.CloseMsgBar();
    if (ix != dos::kNoHandle) dos::Close(ix);
    dos::Close(dat);
    ix = dat = dos::kNoHandle;
    if (!ok) return false;
    std::memmove(&oldNumbers_[1], &oldNumbers_[top], kept_ * sizeof(uint16_t));
    std::memmove(&keptUsers_[1], &keptUsers_[top], kept_ * sizeof(int32_t));
    if (kept_ > 0) firstKept_ = oldNumbers_[1];
    // The old data of a run that stopped is always packed: the base is not whole until it is.
    return resume || (lastNumber_ != examined_ && kept_ > 0) || lastNumber_ != kept_ || opts_.renumber;
}

void ConferencePacker::BuildRenumberMap(PackPointerSlot& slot) {
    ui_.Status("Building new index table");
    std::memset(slot.low, 0, kNumberTableSize);
    std::memset(slot.high, 0, kNumberTableSize);
    if (kept_ == 0) return;
    // Old numbers from one kept message up to the next one's map to the first one's new number,
    // so a last-read number between two kept messages still means "read up to here"; numbers from
    // the last kept message to the end of the table map to the new highest.
    for (uint32_t i = 1; i <= kept_; ++i) {
        uint32_t from = oldNumbers_[i];
        uint32_t to = i < kept_ ? uint32_t(oldNumbers_[i + 1]) : kNumberTableSize;
        for (uint32_t o = from; o < to && o < kNumberTableSize; ++o) slot.Set(o, uint16_t(i));
        if (i % 16 == 0) ui_.NewHigh(i);
    }
    ui_.NewHigh(kept_);
}

bool ConferencePacker::PackConference(const PackConfInfo& conf, const std::function<bool()>& beforeOldDataGoes) {
    fatal_.clear();
    fatalCode_ = 0;
    fatalIsam_ = false;
    // An allocation that fails before the files are touched (the pack's own steps put the base
    // back themselves) ends the pack as its buffers' would.
    try {
        return PackFiles(conf, beforeOldDataGoes);
    } catch (const std::bad_alloc&) {
        return Fail("Insufficient memory to allocate buffers.");
    }
}

bool ConferencePacker::PackFiles(const PackConfInfo& conf, const std::function<bool()>& beforeOldDataGoes) {
    const std::string base = msg::MsgBaseName(conf.msgPath, conf.baseNumber);
    const std::string datName = base + ".DAT", ixName = base + ".IX", savName = base + ".SAV";
    // The text buffer is claimed as a message's room although the texts go from the copy's buffer
    // of the old data file straight to the new one; without it the pack does not start.
    MemBlock text(msg::kMaxMsgText), written(8192);
    if (!text.p || !written.p) return Fail("Insufficient memory to allocate buffers.");
    auto* seen = static_cast<uint8_t*>(written.p);
    std::memset(seen, 0, 8192);

    // The old index is kept in memory, so that a failure can put the base back as it was. When a
    // .SAV is left by a run that stopped, the index beside it belongs to that run's partial new
    // data file: put back beside the old data it would point into the wrong messages.
    // Until it is deleted the old index lies in place, whole (its delete fails while another
    // program holds it open, and so would writing it again), also when it could not be read
    // into memory.
    std::string oldIndex;
    bool oldIndexInPlace = !dos::FileExists(savName) && dos::FileExists(ixName);
    bool hadIndex = oldIndexInPlace && dos::ReadWholeFile(ixName, oldIndex) == 0;

    dos::Handle sav = dos::kNoHandle, dat = dos::kNoHandle, ix = dos::kNoHandle;
    dos::ForgetBehind forget;  // of the old data, behind the copy
    auto restore = [&] {
        forget.Stop();
        DropRebMsg();
        if (dat != dos::kNoHandle) dos::Close(dat);
        if (ix != dos::kNoHandle) dos::Close(ix);
        dat = ix = dos::kNoHandle;
        dos::Delete(datName);
        if (!oldIndexInPlace) dos::Delete(ixName);
        if (sav != dos::kNoHandle) dos::Close(sav);
        sav = dos::kNoHandle;
        // The old data is put back only beside its whole index: without one (a full disk, or an
        // index that went with a run that stopped) it stays the .SAV, which the next run packs
        // from, as after a stop; a data file without its index would show no message.
        if (oldIndexInPlace) {
            dos::Rename(savName, datName);
        } else if (hadIndex && dos::WriteWholeFile(ixName, oldIndex) == 0) {
            if (dos::Rename(savName, datName) != 0) dos::Delete(ixName);
        } else if (dos::FileExists(savName)) {
            dos::Delete(ixName);
        }
    };
    auto failIo = [&](const char* op, uint16_t code) {
        restore();
        fatalCode_ = code;
        return Fail(std::string("FATAL ERROR: Unable to ") + op + " file.  DATABASE: " + base + ".");
    };
    auto failHere = [&](std::string message, uint16_t code = 0) {
        restore();
        fatalCode_ = code;
        return Fail(std::move(message));
    };

    // Every step may fail; so may an allocation of the tables that grow with the base (a low
    // memory limit), which puts the base back as any other failure does.
    bool oldDataMoved = false;  // the old data is the .SAV: a failure puts it back
    auto steps = [&]() -> bool {
        // 1. Files.
        if (dos::FileExists(savName)) {
            if (dos::FileExists(datName))
                if (uint16_t e = dos::Delete(datName)) return failIo("DELETE", e);
        } else {
            if (uint16_t e = dos::Rename(datName, savName)) {
                fatalCode_ = e;
                return Fail("FATAL ERROR: Unable to RENAME file.  DATABASE: " + base + ".");
            }
        }
        oldDataMoved = true;
        if (uint16_t e = dos::Open(savName, dos::kReadOnly | dos::kDenyAll, sav)) return failIo("OPEN", e);
        if (dos::FileExists(ixName))
            if (uint16_t e = dos::Delete(ixName)) return failIo("DELETE", e);
        oldIndexInPlace = false;
        if (uint16_t e = dos::CreateNew(datName, dos::kReadWrite | dos::kDenyAll, dat)) return failIo("CREATE", e);
        if (uint16_t e = dos::CreateNew(ixName, dos::kReadWrite | dos::kDenyAll, ix)) return failIo("CREATE", e);
        // the new base is reachable for the same users as the old one
        dos::TakeAccessOf(dat, savName);
        dos::TakeAccessOf(ix, savName);

        // 2. The relink keys of this conference, in a fresh REBMSG.
        if (!OpenRebMsg()) return failHere(fatal_, fatalCode_);

        // 3. A zero status record until the count is known.
        Appender ixOut(ix);
        uint8_t zero[6] = {};
        if (!ixOut.Write(zero, 6)) return failHere("Unable to WRITE to the IX file.", ixOut.Error());

        // 4. Scan the old data file for headers; the old index is not used. The kept messages go to
        // the new data file with their final chain links, as worked out from the keep pass; the
        // relink afterwards only corrects what that could not foresee.
        ui_.Status("Repacking message database");
        PredictChains();
        lastRank_ = 0;
        uint32_t size = 0;
        dos::FileSize(sav, size);
        // The new data file is at most the old one: its room is set aside at once, and what the kept
        // messages leave of it is given back when they are all written.
        dos::ReserveRoom(dat, size);
        CopyScanner scan(sav, size, dat, forget);
        if (!scan.Ok()) return failHere("Insufficient memory to allocate buffers.");
        auto failScan = [&](uint16_t err) { return failHere("Unable to read the DAT file.", err); };
        auto failWrite = [&]() { return failHere("Unable to WRITE to the DAT file.", scan.Error()); };
        std::vector<MsgIndexRec> entries;
        writtenLinks_.clear();
        uint32_t highest = 0;
        // The highest number the old data file gave out, its deleted and dead messages too: without
        // renumbering a new message must not get the number of one packed away.
        uint32_t highestOld = 0;
        // ... and the numbers the old index says were given out, which a pack before this one may have
        // packed away from the data file.
        if (hadIndex && oldIndex.size() >= sizeof(MsgStatusRec)) {
            MsgStatusRec old;
            std::memcpy(&old, oldIndex.data(), sizeof old);
            if (old.EntrySize == msg::kMsgEntrySize) highestOld = msg::HighestGiven(old);
        }
        // Where the old index says the headers lie, in ascending order: a text whose length reaches
        // over one of them (a damaged length) ends there.
        std::vector<uint32_t> listed;
        if (hadIndex) {
            for (size_t p = msg::kMsgEntrySize; p + msg::kMsgEntrySize <= oldIndex.size(); p += msg::kMsgEntrySize)
                listed.push_back(GetLE32(&oldIndex[p + offsetof(MsgIndexRec, Offset)]));
            std::sort(listed.begin(), listed.end());
        }
        size_t nextListed = 0;
        bool outOfOrder = false;
        uint32_t pos = 0;
        // Renumbering: the new numbers of the messages the keep pass did not find in the index.
        std::unordered_map<uint16_t, uint16_t> unlisted;
        uint32_t nextUnlisted = kept_ + 1;
        for (;;) {
            uint32_t got = 0;
            uint16_t err = 0;
            const uint8_t* p = scan.At(pos, kScanBlock, got, err);
            if (err) return scan.Error() ? failWrite() : failScan(err);
            if (got == 0) break;
            ui_.MsgBar(pos, size);
            bool isLive = false;
            size_t sig = msg::FindFirstSignature(p, got, isLive);
            bool lastBlock = got < kScanBlock;
            if (sig != std::string::npos && !isLive) {  // a dead message before any live one
                uint32_t ng = 0;
                const uint8_t* np = scan.At(pos + uint32_t(sig) + offsetof(MsgHeaderRec, Number), 2, ng, err);
                if (!err && ng == 2) highestOld = std::max<uint32_t>(highestOld, GetLE16(np));
                pos += uint32_t(sig) + msg::kMsgHeaderSize;
                if (lastBlock) break;
                continue;
            }
            if (sig == std::string::npos) {
                if (lastBlock) break;
                // a signature may straddle two blocks
                pos += size - (pos + got) > 4 ? got - 4 : got;
                continue;
            }
            uint32_t at = pos + uint32_t(sig), hg = 0;
            const uint8_t* hp = scan.At(at, msg::kMsgHeaderSize, hg, err);
            if (err) return scan.Error() ? failWrite() : failScan(err);
            if (hg < msg::kMsgHeaderSize) {  // a header cut off by the end of the file
                ++damaged_;
                break;
            }
            uint32_t textAt = at + msg::kMsgHeaderSize;
            uint32_t len = GetLE16(hp + offsetof(MsgHeaderRec, TextLength));
            if (len > msg::kMaxMsgText) {
                // A damaged header: its text cannot be a message's; look for the next header after it.
                ++damaged_;
                ++dropped_;
                pos = textAt;
                if (lastBlock) break;
                continue;
            }
            // The header and its text together in the buffer, the header patched where it lies.
            uint32_t mg = 0;
            uint8_t* mp = scan.At(at, msg::kMsgHeaderSize + len, mg, err);
            if (err) return scan.Error() ? failWrite() : failScan(err);
            uint32_t tg = mg - msg::kMsgHeaderSize;
            // A listed header that begins inside the text is a message of its own, not text of this
            // one: the text ends there and the scan goes on with it.
            while (nextListed < listed.size() && listed[nextListed] < textAt) ++nextListed;
            for (size_t i = nextListed; i < listed.size() && uint64_t(listed[i]) + 4 <= uint64_t(textAt) + tg; ++i) {
                bool live = false;
                if (msg::FindFirstSignature(mp + (listed[i] - at), 4, live) == 0 && live) {
                    tg = listed[i] - textAt;
                    break;
                }
            }
            MsgHeaderRec& h = *reinterpret_cast<MsgHeaderRec*>(mp);
            if (tg < len) h.TextLength = uint16_t(tg);
            pos = textAt + tg;

            // Process the message.
            uint16_t flags = h.Flags;
            if ((flags & msg::kMsgDeleted) && !AddRelinkKey(h.ToUser, 0, 0)) return failHere(fatal_, fatalCode_);
            uint32_t number = h.Number;
            highestOld = std::max(highestOld, number);
            if (number < firstKept_ || !KeepMessage(h, conf)) {
                // Unread mail that goes may be its addressee's chain head: the head is cleared as
                // for a deleted message, and the relink sets it again from the mail that stays.
                if (!(flags & msg::kMsgDeleted) && msg::InMailChain(h) && !AddRelinkKey(h.ToUser, 0, 0))
                    return failHere(fatal_, fatalCode_);
                ++dropped_;
            } else {
                // The new number is the message's place among the numbers to keep, the same the
                // renumbering map gives its old number. A message that is not among them (one the
                // index did not list: a node added it after the keep pass, or the index lost it) is
                // kept as without renumbering, numbered after the kept ones.
                uint32_t rank = KeptRank(uint16_t(number));
                bool keep = true;
                if (opts_.renumber && rank) {
                    number = rank;
                } else if (opts_.renumber) {
                    auto [it, added] = unlisted.try_emplace(uint16_t(number), uint16_t(0));
                    if (added && nextUnlisted <= 0xFFFF) it->second = uint16_t(nextUnlisted++);
                    if (it->second) {
                        number = it->second;  // a second copy gets the same number and is passed over
                    } else {
                        keep = false;
                        ++dropped_;
                    }
                }
                if (keep && !(seen[number >> 3] & (1u << (number & 7)))) {
                    // The links the keep pass foresaw for this very message; any other gets none.
                    uint32_t links = 0;
                    bool chained = msg::InMailChain(h);
                    if (chained && rank && keptUsers_[rank] == int32_t(h.ToUser)) links = predictedLinks_[rank];
                    h.Number = uint16_t(number);
                    // The message a reply refers to is renumbered with it; one that is not kept
                    // leaves no reference, since its old number now belongs to another message.
                    if (opts_.renumber && h.ReplyTo != 0) {
                        uint32_t to = RankOf(h.ReplyTo);
                        if (auto u = unlisted.find(h.ReplyTo); !to && u != unlisted.end()) to = u->second;
                        h.ReplyTo = uint16_t(to);
                    }
                    h.ChainPrev = uint16_t(links >> 16);
                    h.ChainNext = uint16_t(links);
                    MsgIndexRec e;
                    e.Number = uint16_t(number);
                    e.Offset = scan.OutPos();
                    if (!ixOut.Write(&e, sizeof e)) return failHere("Unable to WRITE to the IX file.", ixOut.Error());
                    if (!scan.Put(mp, msg::kMsgHeaderSize + tg)) return failWrite();
                    if (number < highest) outOfOrder = true;
                    highest = std::max(highest, number);
                    if (chained && !AddRelinkKey(h.ToUser, uint16_t(number), uint16_t(entries.size())))
                        return failHere(fatal_, fatalCode_);
                    seen[number >> 3] |= uint8_t(1u << (number & 7));
                    entries.push_back(e);
                    writtenLinks_.push_back(links);
                }
            }
            if (lastBlock) break;
        }
        ui_.CloseMsgBar();
        if (!ixOut.Flush()) return failHere("Unable to WRITE to the IX file.", ixOut.Error());
        if (!scan.Flush()) return failWrite();
        scan.Done();
        dos::ReserveRoom(dat, 0);

        // 5. The status record.
        MsgStatusRec st;
        st.EntrySize = 6;
        st.Count = uint16_t(entries.size());
        st.NextNumber = uint16_t((opts_.renumber ? highest : std::max(highest, highestOld)) + 1);
        if (uint16_t e = msg::WriteMsgStatus(ix, st))
            return failHere("Unable to write Message Status Record to IX file.", e);
        ui_.NewHigh(highest);

        // 6. Relink the addressees' chains, then 7. sort the index when it is out of order.
        if (!AddRelinkKeys() || !Relink(conf, dat, entries)) return failHere(fatal_, fatalCode_);
        if (outOfOrder && !SortIndex(ix, entries)) return failHere(fatal_, fatalCode_);

        // 8. The new files are complete and closed (on a network share the last of their data may
        // fail only at the close): what must outlive the old data is written. A close that fails
        // keeps the old data as the .SAV, which the next run packs from, as after a stop at this
        // point; nothing that outlives the old data (a renumbered base's map) is written for new
        // files that may not be whole, since that would have the old data taken for a finished
        // pack's and erased.
        const uint16_t datClosed = dos::Close(dat), ixClosed = dos::Close(ix);
        dat = ix = dos::kNoHandle;
        if (datClosed || ixClosed) {
            forget.Stop();
            dos::Close(sav);
            sav = dos::kNoHandle;
            DropRebMsg();
            fatalCode_ = datClosed ? datClosed : ixClosed;
            return Fail(datClosed ? "Unable to WRITE to the DAT file." : "Unable to WRITE to the IX file.");
        }
        if (beforeOldDataGoes && !beforeOldDataGoes()) return failHere("Unable to WRITE to the REB file.");
        return true;
    };
    try {
        if (!steps()) return false;
    } catch (const std::bad_alloc&) {
        if (!oldDataMoved) return Fail("Insufficient memory to allocate buffers.");
        return failHere("Insufficient memory to allocate buffers.");
    }
    // ... then the old data goes.
    dos::Close(sav);
    sav = dos::kNoHandle;
    if (uint16_t e = dos::Delete(savName)) ui_.LogDos("Uanble to ERASE file.  DATABASE: " + base + ".", e);
    DropRebMsg();
    return true;
}

bool ConferencePacker::IsUser(int32_t user) {
    auto [it, added] = isUser_.try_emplace(user, false);
    if (added) it->second = heads_ && heads_->UserExists(user);
    return it->second;
}

uint32_t ConferencePacker::KeptRank(uint16_t number) {
    // The copy meets the kept numbers in ascending order as a rule: the one after the last found
    // is tried first.
    uint32_t next = lastRank_ + 1;
    if (next <= kept_ && oldNumbers_[next] == number) return lastRank_ = next;
    const uint32_t rank = RankOf(number);
    if (rank) lastRank_ = rank;
    return rank;
}

uint32_t ConferencePacker::RankOf(uint16_t number) const {
    auto first = oldNumbers_.begin() + 1, last = first + kept_;
    auto it = std::lower_bound(first, last, number);
    return it == last || *it != number ? 0 : uint32_t(it - first) + 1;
}

void ConferencePacker::PredictChains() {
    // Every kept message in an addressee's chain, grouped by addressee in ascending order: each
    // user's ring, as the relink will find it when the copy writes what the keep pass saw.
    isUser_.clear();
    predictedLinks_.assign(kept_ + 1, 0);
    std::vector<std::pair<int32_t, uint16_t>> chained;  // addressee, rank
    for (uint32_t i = 1; i <= kept_; ++i)
        if (keptUsers_[i]) chained.push_back({keptUsers_[i], uint16_t(i)});
    std::sort(chained.begin(), chained.end());
    auto newNumber = [&](uint32_t rank) { return opts_.renumber ? uint16_t(rank) : oldNumbers_[rank]; };
    for (size_t from = 0; from < chained.size();) {
        size_t to = from;
        while (to < chained.size() && chained[to].first == chained[from].first) ++to;
        if (IsUser(chained[from].first)) {
            size_t n = to - from;
            for (size_t i = 0; i < n; ++i) {
                uint16_t prev = newNumber(chained[from + (i + n - 1) % n].second);
                uint16_t next = newNumber(chained[from + (i + 1) % n].second);
                predictedLinks_[chained[from + i].second] = uint32_t(prev) << 16 | next;
            }
        }
        from = to;
    }
}

bool ConferencePacker::Relink(const PackConfInfo& conf, dos::Handle dat, const std::vector<MsgIndexRec>& entries) {
    if (keysAdded_ == 0) return true;
    // The keys give every chained message's number and place, in ascending number order per
    // addressee, so the ring of each addressee is known before a header is touched: each header
    // gets ChainPrev and ChainNext written in place, and the lowest number becomes the head.
    uint32_t walked = 0, total = keysAdded_;
    std::string user;
    int32_t userNumber = 0;
    std::vector<std::pair<uint16_t, uint16_t>> ring;  // number, position
    auto finish = [&]() {
        size_t n = ring.size();
        for (size_t i = 0; i < n; ++i) {
            uint16_t position = ring[i].second;
            if (position >= entries.size()) return Fail("Unable to read from IX file.");
            uint16_t prev = ring[(i + n - 1) % n].first, next = ring[(i + 1) % n].first;
            uint32_t want = uint32_t(prev) << 16 | next;
            if (writtenLinks_[position] == want) continue;  // the copy wrote them so
            writtenLinks_[position] = want;
            uint8_t links[4];
            PutLE16(links, prev);
            PutLE16(links + 2, next);
            uint32_t done = 0;
            uint16_t e = dos::WriteAt(dat, entries[position].Offset + offsetof(MsgHeaderRec, ChainPrev), links, 4, done);
            if (e || done != 4) {
                fatalCode_ = e;
                return Fail("Unable to write to DAT file.");
            }
        }
        if (n && heads_) heads_->SetChainHead(userNumber, conf.baseNumber, ring[0].first);
        ring.clear();
        return true;
    };
    isam::ResetKeyPosition(reb_, 1);
    if (!isam::engine().IsamSucceeded) return FailIsam("Unable to lock database!");
    std::string key;
    int32_t ref = 0;
    for (;;) {
        isam::NextKey(reb_, 1, ref, key);
        if (!isam::engine().IsamSucceeded) {
            if (isam::engine().IsamError == isam::kErrNoLarger) break;  // the last key was walked
            return FailIsam("Unable to lock database!");
        }
        ui_.UserBar(++walked, total);
        key.resize(kRelinkKeyLen, ' ');
        std::string_view k(key);
        uint16_t number = KeyToWord(k.substr(10, 2));
        uint16_t position = KeyToWord(k.substr(12, 2));
        if (k.substr(0, 10) != user) {
            if (!finish()) return false;
            user = std::string(k.substr(0, 10));
            userNumber = std::atoi(user.c_str());
            exists_ = IsUser(userNumber);
        }
        if (!exists_) continue;  // not in the users database: passed over
        if (number == 0) {
            // A deleted message's key only clears the head; it never joins a chain.
            heads_->SetChainHead(userNumber, conf.baseNumber, 0);
            continue;
        }
        ring.push_back({number, position});
    }
    if (!finish()) return false;
    ui_.CloseUserBar();
    return true;
}

bool ConferencePacker::SortIndex(dos::Handle ix, std::vector<MsgIndexRec>& entries) {
    size_t avail = MemAvail() / 10;
    int64_t memory = std::min<int64_t>(int64_t(avail), std::numeric_limits<int32_t>::max());
    memory = std::max<int64_t>(memory, 4 * int64_t(SortMinMemory(4)));
    std::string why;
    size_t out = 0;
    int code = ExternalSort(
        int32_t(memory), sizeof(MsgIndexRec),
        [&] {
            for (const MsgIndexRec& e : entries)
                if (!SortPutElement(&e)) {
                    why = "Unable to put element into SORT.";
                    return;
                }
        },
        [](const void* a, const void* b) {
            return GetLE16(a) < GetLE16(b);
        },
        [&] {
            MsgIndexRec e;
            while (out < entries.size() && SortGetElement(&e)) entries[out++] = e;
        });
    if (code == 0 && out == entries.size()) {
        uint32_t done = 0;
        uint32_t bytes = uint32_t(entries.size() * sizeof(MsgIndexRec));
        uint16_t e = dos::WriteAt(ix, msg::kMsgEntrySize, entries.data(), bytes, done);
        if (e || done != bytes) {
            fatalCode_ = e;
            return Fail("Unable to write to IX file.");
        }
        return true;
    }
    if (!why.empty()) return Fail(why);
    switch (code) {
    case kSortNoMemory: return Fail("Insufficient memory for SORT.");
    case kSortBadParameter: return Fail("Invalid input parameter in SORT.");
    case 204: return Fail("Invalid pointer returned by GlobalLock.");
    case kSortNoElements: return Fail("No elements available to sort.");
    case kSortTooManyRuns: return Fail("More than 65535 merge files.");
    default: return Fail("Unknown error occurred. Error: " + std::to_string(code));
    }
}

}  // namespace tv::pack
