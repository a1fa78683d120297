#include "common/dbwrapper.h"

#include <cstring>

#include "common/checkedmem.h"
#include "common/typedfile.h"
#include "isam/btree.h"
#include "isam/locking.h"
#include "isam/records.h"
#include "isam/varrec.h"
#include "platform/clock.h"
#include "platform/dosfs.h"

namespace tv {

namespace {

void NoWarning(std::string_view, int) {}

DbBuild& dbBuild() {
    static DbBuild build = DbBuild::Standard;
    return build;
}

DbWarningFn& warningFn() {
    static DbWarningFn fn = NoWarning;
    return fn;
}

bool Succeeded() { return isam::engine().IsamSucceeded; }

std::string Cut(const std::string& key) { return key.size() > kDbMaxKeyLen ? key.substr(0, kDbMaxKeyLen) : key; }

constexpr int kCellsCol = 65, kCellsLen = 16;

}  // namespace

void SetDbWarningReport(DbWarningFn fn) { warningFn() = fn ? fn : NoWarning; }
void SetDbBuild(DbBuild build) { dbBuild() = build; }

TDbWrapper::~TDbWrapper() {
    if (fb_) isam::CloseFileBlock(fb_);
}

bool TDbWrapper::Init(std::string_view Name, uint8_t OpenFlags, uint16_t PrimaryKey, uint16_t RecSize) {
    lockCount_ = retryCount_ = 0;
    cellsSaved_ = false;
    savedCells_.clear();
    primaryKey_ = PrimaryKey;
    recSize_ = RecSize;
    std::string name(Name.substr(0, 192));
    bool created = false;
    // The data file as the engine names it (blanks removed, cut to its length), so that a database
    // whose names are cut is found and not made anew over its records.
    if (!dos::FileExists(isam::MakeFileblockNames(name).dat)) {
        uint16_t recSize = RecSize;
        int keyCount = 0;
        isam::KeyDescrSet keys{};
        GetKeyDefs(recSize, keyCount, keys);
        isam::CreateFileBlock(name, recSize, keyCount, keys);
        if (!Succeeded()) return false;  // the engine takes back what a failed make left
        created = true;
    }
    do {
        isam::OpenFileBlock(fb_, name, OpenFlags & kDbReadOnly, OpenFlags & kDbSharedReadOnly,
                            OpenFlags & kDbSaveMode, OpenFlags & kDbNetMode);
    } while (!RetryDone("open"));
    if (!fb_) return false;
    // Records are read into buffers of RecSize bytes: a file of longer records is not this
    // database (variable-length records keep shorter sections and are read to RecSize at most).
    if (fb_->RecLen() > RecSize) {
        isam::CloseFileBlock(fb_);
        fb_ = nullptr;
        isam::IsamSetError(isam::kErrDefect);
        return false;
    }
    if (created) AfterCreate();
    return true;
}

void TDbWrapper::Done() {
    if (!fb_) return;
    // The engine frees the fileblock also when the close fails; a lock conflict is retried while
    // it is still there.
    do {
        isam::CloseFileBlock(fb_);
    } while (!RetryDone("close") && fb_);
    fb_ = nullptr;
    lockCount_ = 0;
}

bool TDbWrapper::RetryDone(std::string_view Operation) {
    // The retries end: the count starts again and the cells under the counter come back.
    auto endRetries = [this] {
        retryCount_ = 0;
        if (cellsSaved_) {
            screen().Restore(1, kCellsCol, 1, kCellsLen, savedCells_);
            cellsSaved_ = false;
            savedCells_.clear();
        }
    };
    const int kind = Succeeded() ? 0 : isam::IsamErrorKind();
    // Any answer but a lock conflict ends the wait, also "not found": the counter leaves the
    // screen and the next wait counts from 0.
    if (kind != 2) endRetries();
    switch (kind) {
    case 0: return true;
    case 2:
        if (retryCount_ >= kLockRetries) {
            endRetries();
            Error("Unable lock database after 50 retries!");
            return true;
        }
        if (!cellsSaved_) {
            savedCells_ = screen().Save(1, kCellsCol, 1, kCellsLen);
            cellsSaved_ = true;
        }
        screen().PutText(1, kCellsCol, "Lock retry #" + std::to_string(retryCount_), kRetryAttr);
        screen().Flush();
        ++retryCount_;
        clock().SleepMs(500 + RetryRandom(500));
        return false;
    case 3:
    case 4:
        Error(dbBuild() == DbBuild::Packer ? std::string("Unable to lock database!")
                                           : "Unable to " + std::string(Operation) + " database!");
        return true;
    default:
        return true;
    }
}

void TDbWrapper::Error(std::string_view Text) { FatalReport(Text, isam::engine().IsamError); }

void TDbWrapper::Warning(std::string_view Text) { warningFn()(Text, isam::engine().IsamError); }

void TDbWrapper::Lock() {
    if (lockCount_ == 0) {
        do {
            isam::LockFileBlock(fb_);
        } while (!RetryDone("lock"));
    }
    ++lockCount_;
}

void TDbWrapper::Unlock() {
    if (lockCount_ == 0) return;
    if (--lockCount_ == 0) {
        do {
            isam::UnlockFileBlock(fb_);
        } while (!RetryDone("unlock"));
    }
}

void TDbWrapper::GetRec(int32_t RefNr, void* Rec) {
    do {
        isam::GetRec(fb_, RefNr, Rec);
    } while (!RetryDone("read"));
}

void TDbWrapper::AddRec(int32_t& RefNr, const void* Rec) {
    do {
        isam::AddRec(fb_, RefNr, Rec);
    } while (!RetryDone("write"));
}

void TDbWrapper::PutRec(int32_t RefNr, const void* Rec) {
    do {
        isam::PutRec(fb_, RefNr, Rec);
    } while (!RetryDone("write"));
}

void TDbWrapper::DeleteRec(int32_t RefNr) {
    do {
        isam::DeleteRec(fb_, RefNr);
    } while (!RetryDone("write"));
}

void TDbWrapper::GetVarRec(int32_t RefNr, void* Rec, uint16_t& Len) {
    do {
        isam::GetVarRec(fb_, RefNr, Rec, Len, recSize_);
    } while (!RetryDone("read"));
}

void TDbWrapper::AddVarRec(int32_t& RefNr, const void* Rec) {
    do {
        isam::AddVarRec(fb_, RefNr, Rec, VarRecLength(Rec));
    } while (!RetryDone("write"));
}

void TDbWrapper::PutVarRec(int32_t RefNr, const void* Rec) {
    do {
        isam::PutVarRec(fb_, RefNr, Rec, VarRecLength(Rec));
    } while (!RetryDone("write"));
}

bool TDbWrapper::AddKey(int KeyNr, int32_t RefNr, const std::string& Key) {
    std::string key = Cut(Key);
    do {
        isam::AddKey(fb_, KeyNr, RefNr, key);
    } while (!RetryDone("write"));
    return Succeeded();
}

bool TDbWrapper::DeleteKey(int KeyNr, int32_t RefNr, const std::string& Key) {
    std::string key = Cut(Key);
    do {
        isam::DeleteKey(fb_, KeyNr, RefNr, key);
    } while (!RetryDone("write"));
    return Succeeded();
}

bool TDbWrapper::FindKey(int KeyNr, int32_t& RefNr, const std::string& Key) {
    std::string key = Cut(Key);
    do {
        isam::FindKey(fb_, KeyNr, RefNr, key);
    } while (!RetryDone("read"));
    return Succeeded();
}

bool TDbWrapper::NextKey(int KeyNr, int32_t& RefNr, std::string& Key) {
    Key = Cut(Key);
    do {
        isam::NextKey(fb_, KeyNr, RefNr, Key);
    } while (!RetryDone("read"));
    return Succeeded();
}

bool TDbWrapper::PrevKey(int KeyNr, int32_t& RefNr, std::string& Key) {
    Key = Cut(Key);
    do {
        isam::PrevKey(fb_, KeyNr, RefNr, Key);
    } while (!RetryDone("read"));
    return Succeeded();
}

bool TDbWrapper::SeekKey(int KeyNr, int32_t& RefNr, std::string& Key) {
    Key = Cut(Key);
    do {
        isam::SeekKey(fb_, KeyNr, RefNr, Key);
    } while (!RetryDone("read"));
    return Succeeded();
}

void TDbWrapper::ResetKeyPosition(int KeyNr) {
    do {
        isam::ResetKeyPosition(fb_, KeyNr);
    } while (!RetryDone("read"));
}

int32_t TDbWrapper::KeyCount(int KeyNr) {
    int32_t n = 0;
    do {
        n = isam::KeyCount(fb_, KeyNr);
    } while (!RetryDone("read"));
    return n;
}

std::string TDbWrapper::KeyOf(const void* Rec, int KeyNr) {
    std::string key;
    BuildKey(key, Rec, KeyNr);
    return Cut(key);
}

// A record counts as whole once its last key is in: the highest unique key but the primary one
// (the primary key when there is none). Its other keys go in before it, in number order.
int TDbWrapper::LastKeyOf(const void* Rec) {
    for (int k = NumKeys(); k >= 1; --k)
        if (k != primaryKey_ && !fb_->Keys[k].AllowDups && !KeyOf(Rec, k).empty()) return k;
    return primaryKey_ >= 1 && primaryKey_ <= NumKeys() ? primaryKey_ : NumKeys();
}

bool TDbWrapper::IsWhole(int32_t RefNr, const void* Stored) {
    const int last = LastKeyOf(Stored);
    int32_t ref = 0;
    if (FindKey(last, ref, KeyOf(Stored, last))) return ref == RefNr;
    // only a key that is surely missing makes the record a part; any other failure leaves it be
    const bool missing = isam::engine().IsamError == isam::kErrNoKey;
    isam::IsamClearError();
    return !missing;
}

bool TDbWrapper::AddOwnKey(int KeyNr, int32_t RefNr, const std::string& Key) {
    if (AddKey(KeyNr, RefNr, Key)) return true;
    if (isam::engine().IsamError != isam::kErrDuplicateKey) return false;
    // In an index with duplicates the very entry is there; a unique one may hold it for another
    int32_t ref = 0;
    if (!fb_->Keys[KeyNr].AllowDups && (!FindKey(KeyNr, ref, Key) || ref != RefNr)) {
        isam::IsamSetError(isam::kErrDuplicateKey);
        return false;
    }
    isam::IsamClearError();
    return true;
}

bool TDbWrapper::DeleteOwnKey(int KeyNr, int32_t RefNr, const std::string& Key) {
    // a unique index removes the entry of the key whatever its record: only this record's goes
    int32_t ref = 0;
    if (!fb_->Keys[KeyNr].AllowDups && (!FindKey(KeyNr, ref, Key) || ref != RefNr)) {
        if (!Succeeded() && isam::engine().IsamError != isam::kErrNoKey) return false;
        isam::IsamClearError();
        return true;
    }
    if (DeleteKey(KeyNr, RefNr, Key)) return true;
    if (isam::engine().IsamError != isam::kErrDeleteKeyMissing) return false;
    isam::IsamClearError();
    return true;
}

bool TDbWrapper::RemovePart(int32_t RefNr, const void* Stored) {
    // Its keys go in the reverse order of their adding, so that a stop in the middle leaves the
    // first (a unique key) to find the part by again; the record goes last.
    const int last = LastKeyOf(Stored);
    std::vector<int> order;
    for (int k = 1; k <= NumKeys(); ++k)
        if (k != last) order.push_back(k);
    order.push_back(last);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const std::string key = KeyOf(Stored, *it);
        if (!key.empty() && !DeleteOwnKey(*it, RefNr, key)) {
            Error("Unable to delete key from index!");
            return false;
        }
    }
    DeleteRec(RefNr);
    if (!Succeeded()) {
        Error("Unable to delete record from database!");
        return false;
    }
    return true;
}

bool TDbWrapper::AddRecord(int32_t& RefNr, const void* Rec) {
    Lock();
    // Every unique key is tested before anything changes, so a collision leaves no half-indexed
    // record behind. A record an earlier add left without its last key (the program was stopped,
    // the disk was full) is that add's part: it goes, and the record is added anew in its place.
    void* stored = nullptr;
    bool taken = false;
    for (int k = 1; k <= NumKeys() && !taken; ++k) {
        if (k != primaryKey_ && fb_->Keys[k].AllowDups) continue;
        std::string key = KeyOf(Rec, k);
        if (key.empty() && k != primaryKey_) continue;
        int32_t ref = 0;
        taken = FindKey(k, ref, key);
        if (!taken) continue;
        if (!stored && !GetMemOrNil(stored, recSize_)) break;
        std::memset(stored, 0, recSize_);
        GetRec(ref, stored);
        if (!Succeeded() || IsWhole(ref, stored)) {
            isam::IsamClearError();
            break;
        }
        if (!RemovePart(ref, stored)) break;
        taken = false;
        k = 0;  // the test starts again
    }
    if (stored) FreeMemNil(stored, recSize_);
    if (taken) {
        Unlock();
        return false;
    }
    AddRec(RefNr, Rec);
    if (!Succeeded()) {
        Error("Unable to add record to database!");
        Unlock();
        return false;
    }
    const int last = LastKeyOf(Rec);
    for (int i = 1; i <= NumKeys(); ++i) {
        const int k = i < NumKeys() ? (i < last ? i : i + 1) : last;
        std::string key = KeyOf(Rec, k);
        if (key.empty()) continue;
        if (!AddKey(k, RefNr, key)) {
            Error("Unable to add key to index!");
            Unlock();
            return false;
        }
    }
    Unlock();
    return true;
}

void TDbWrapper::UpdateRecord(int32_t RefNr, const void* Old, const void* New) {
    Lock();
    std::vector<std::string> oldKeys(size_t(NumKeys()) + 1), newKeys(size_t(NumKeys()) + 1);
    for (int k = 1; k <= NumKeys(); ++k) {
        oldKeys[size_t(k)] = KeyOf(Old, k);
        newKeys[size_t(k)] = KeyOf(New, k);
    }
    // The stored record keeps its old contents until its keys are changed: the new keys go in
    // first, then the old ones out, then the record. A change cut short (the program was stopped,
    // the disk was full) leaves the old record with some keys of each, and the same change made
    // again finishes it: a new key already there or an old one already gone is what it did.
    bool ok = true;
    for (int k = 1; ok && k <= NumKeys(); ++k) {
        const std::string &o = oldKeys[size_t(k)], &n = newKeys[size_t(k)];
        if (!n.empty() && o != n && !AddOwnKey(k, RefNr, n)) {
            Error("Unable to add key to index!");
            ok = false;
        }
    }
    for (int k = 1; ok && k <= NumKeys(); ++k) {
        const std::string &o = oldKeys[size_t(k)], &n = newKeys[size_t(k)];
        if (!o.empty() && o != n && !DeleteOwnKey(k, RefNr, o)) {
            Error("Unable to delete key!");
            ok = false;
        }
    }
    if (ok) {
        PutRec(RefNr, New);
        if (!Succeeded()) Error("Unable to update record!");
    }
    Unlock();
}

void TDbWrapper::DeleteRecord(int32_t RefNr, const void* Rec) {
    Lock();
    bool ok = true;
    for (int k = 1; ok && k <= NumKeys(); ++k) {
        std::string key = KeyOf(Rec, k);
        if (!key.empty() && !DeleteKey(k, RefNr, key)) {
            Error("Unable to delete key from index!");
            ok = false;
        }
    }
    if (ok) {
        DeleteRec(RefNr);
        if (!Succeeded()) Error("Unable to delete record from database!");
    }
    Unlock();
}

bool TDbWrapper::RewriteRecord(void* Old, const void* New) {
    Lock();
    int32_t ref = 0;
    bool ok = FindKey(primaryKey_, ref, KeyOf(Old, primaryKey_));
    if (ok) {
        GetRec(ref, Old);
        ok = Succeeded();
    }
    if (ok) UpdateRecord(ref, Old, New);
    Unlock();
    return ok;
}

bool TDbWrapper::UpdateByKey(const std::string& Key, const void* New) {
    void* buf = nullptr;
    if (!GetMemOrNil(buf, recSize_)) return false;
    Lock();
    int32_t ref = 0;
    bool ok = FindKey(primaryKey_, ref, Key);
    if (ok) {
        GetRec(ref, buf);
        ok = Succeeded();
    }
    if (ok) UpdateRecord(ref, buf, New);
    Unlock();
    FreeMemNil(buf, recSize_);
    return ok;
}

}  // namespace tv
