/*
 * Builds the index keys of the user records, gives new users their numbers and keeps their
 * per-conference data in USERCONF.DAT. A user's UserConfPos leads to an index record there, and
 * its BlockPos entries lead to blocks of conference entries; both kinds are appended when first
 * needed, under the database lock. TUserWrapper holds one block of one user in memory and finds a
 * conference's entry in it. The database must be initialised before the wrapper, which copies the
 * block layout from it.
 */
#include "common/users.h"

#include <algorithm>
#include <cstring>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "isam/engine.h"
#include "isam/keys.h"

namespace tv {

namespace {

constexpr int16_t kErrConfFile = 9907;  // USERCONF.DAT made for another number of conferences

// Lengthens but does not cut, so the key builders add their own substr.
std::string Padded(std::string s, size_t n) {
    if (s.size() < n) s.append(n - s.size(), ' ');
    return s;
}

bool Fatal(std::string_view text, int code) {
    FatalReport(text, code);
    return false;
}

}  // namespace

// --- Keys -----------------------------------------------------------------------------------------

std::string LastFirstName(std::string_view name) {
    // Splits at the last blank: "ANN MAY LEE" becomes "LEE ANN MAY". A name without a blank stays
    // as it is.
    size_t blank = name.rfind(' ');
    if (blank == std::string_view::npos) return std::string(name);
    std::string s(name.substr(blank + 1));
    s += ' ';
    s += name.substr(0, blank);
    return s;
}

std::string UpperName(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// AddUser takes the last key of this index for the highest number, so these keys have to sort as
// the numbers do.
std::string UserNumKey(int32_t number) { return isam::PackStrKey(isam::LongToKey(number)); }

std::string UserNameKey(std::string_view name, int32_t number) {
    // The name is brought to exactly 25 characters, so the number starts at the same place in
    // every key and tells equal names apart.
    return Padded(UpperName(LastFirstName(name)), 25).substr(0, 25) + UserNumKey(number);
}

std::string UserKey(const UsersRec& rec, int keyNr) {
    switch (keyNr) {
    case kUserKeyName: return UserNameKey(rec.UserName.view(), rec.UserNumber);
    case kUserKeyProfile:
        // The profile is padded to 10 characters so that the names behind it line up; 25
        // characters of the name remain within the 35.
        return (Padded(rec.SecProfile.str(), 10) + UpperName(LastFirstName(rec.UserName.view()))).substr(0, 35);
    case kUserKeyExpiry: return isam::PackStrKey(isam::WordToKey(rec.ExpiryDate));
    case kUserKeyAlias: return UpperName(rec.Alias.view());
    case kUserKeyNumber: return UserNumKey(rec.UserNumber);
    case kUserKeyUpName: return UpperName(rec.UserName.view());
    default: return {};
    }
}

// --- USERCONF.DAT ---------------------------------------------------------------------------------

UserConfLayout UserConfLayoutFor(uint16_t numConferences) {
    UserConfLayout l;
    // Blocks hold at most 1024 conferences, spread evenly. For 2500 conferences: (2500 + 1023) /
    // 1024 = 3 blocks, (2500 + 2) / 3 = 834 conferences in each, an index of 3 + 4 * 3 = 15 bytes
    // and blocks of 13 + 5 * 834 = 4183 bytes. For none, both counts are 0, and users of the
    // layout must test for that before they divide.
    l.blocks = uint16_t((uint32_t(numConferences) + 1023) / 1024);
    l.confsPerBlock = l.blocks ? uint16_t((uint32_t(numConferences) + l.blocks - 1) / l.blocks) : 0;
    l.indexSize = uint16_t(3 + 4 * l.blocks);
    l.blockSize = uint16_t(13 + 5 * l.confsPerBlock);
    return l;
}

TUserConfFile::~TUserConfFile() { Done(); }

bool TUserConfFile::Init(uint16_t numConferences) {
    numConferences_ = numConferences;
    layout_ = UserConfLayoutFor(numConferences);
    std::string name = board().Config.UserDbPath.str() + "USERCONF.DAT";
    uint16_t e;
    do {
        e = dos::Open(name, kFileModeShared, handle_);
    } while (!DosLockRetryDone(e, name));
    if (e == dos::kFileNotFound) {
        // Made only when missing, exclusively and with its head in one step, so that a second
        // node starting at the same moment finds it whole, and a stop leaves none or a whole one.
        dos::Handle h = dos::kNoHandle;
        uint8_t head[2];
        PutLE16(head, numConferences);
        e = dos::CreateNew(name, dos::kReadWrite | dos::kDenyAll, h,
                           std::string_view(reinterpret_cast<const char*>(head), sizeof head));
        // kFileExists is no failure here: another node made the file after the first open, and the
        // open below takes that one.
        if (e == 0) {
            if (dos::Close(h) != 0) {
                dos::Delete(name);
                isam::IsamSetError(isam::kErrWrite);
                return false;
            }
        } else if (e != dos::kFileExists) {
            isam::IsamSetError(isam::kErrWrite);
            return false;
        }
        do {
            e = dos::Open(name, kFileModeShared, handle_);
        } while (!DosLockRetryDone(e, name));
        if (e) {
            handle_ = dos::kNoHandle;
            isam::IsamSetError(isam::kErrRead);
            return false;
        }
    } else if (e) {
        // Any other failure is an error: the file is never made again over an existing one.
        handle_ = dos::kNoHandle;
        isam::IsamSetError(isam::kErrRead);
        return false;
    }
    uint8_t head[2];
    uint32_t done = 0;
    // Record sizes follow from the number of conferences, so a file made for another number would
    // be read at the wrong lengths. It is refused before any record is touched.
    if (dos::ReadAt(handle_, 0, head, 2, done) != 0 || done != 2 || GetLE16(head) != numConferences) {
        Done();
        isam::IsamSetError(kErrConfFile);
        return false;
    }
    return true;
}

void TUserConfFile::Done() {
    // Clearing the handle makes a second call harmless, as when the destructor follows an explicit
    // Done.
    if (handle_ != dos::kNoHandle) dos::Close(handle_);
    handle_ = dos::kNoHandle;
}

// --- The users database ---------------------------------------------------------------------------

bool& UsersDatabaseOpen() {
    static bool open = false;
    return open;
}

TUsersDatabase::~TUsersDatabase() {
    if (fb_) Done();
}

bool TUsersDatabase::Init() {
    const BoardConfigRec& cfg = board().Config;
    uint8_t flags = 0;
    if (cfg.DbSaveMode == 2) flags |= kDbSaveMode;
    if (cfg.NetworkType != 0) flags |= kDbNetMode;
    if (!TDbWrapper::Init(cfg.UserDbPath.str() + "ALLUSERS", flags, kUserKeyNumber, sizeof(UsersRec)))
        return false;
    if (!confFile_.Init(cfg.NumConferences)) {
        // Taken before Done, which may change the engine's error number.
        int16_t error = isam::engine().IsamError;
        TDbWrapper::Done();
        FatalReport("Error opening USERCONF.DAT", error);
        return false;
    }
    UsersDatabaseOpen() = true;
    return true;
}

void TUsersDatabase::Done() {
    confFile_.Done();
    TDbWrapper::Done();
    UsersDatabaseOpen() = false;
}

void TUsersDatabase::GetKeyDefs(uint16_t& RecSize, int& KeyCount, isam::KeyDescrSet& Keys) {
    RecSize = sizeof(UsersRec);
    KeyCount = kUserKeys;
    // The lengths must match what UserKey builds: 25 + 5 = 30 here, 10 + 25 = 35 for the profile
    // key.
    Keys[kUserKeyName] = {30, 0};
    Keys[kUserKeyProfile] = {35, 1};
    Keys[kUserKeyExpiry] = {3, 1};
    Keys[kUserKeyAlias] = {25, 0};
    Keys[kUserKeyNumber] = {5, 0};
    Keys[kUserKeyUpName] = {25, 1};
}

void TUsersDatabase::BuildKey(std::string& Key, const void* Rec, int KeyNr) {
    Key = UserKey(*static_cast<const UsersRec*>(Rec), KeyNr);
}

void TUsersDatabase::Error(std::string_view Text) { TDbWrapper::Error("USERS DATABASE : " + std::string(Text)); }
void TUsersDatabase::Warning(std::string_view Text) {
    TDbWrapper::Warning("USERS DATABASE : " + std::string(Text));
}

// The name is tested twice. The first test keeps a taken name from using up a number; the second
// runs under the lock that also covers the adding, since another node may have added the name in
// between. A number whose user is then refused stays used, because the master record is already
// written.
bool TUsersDatabase::AddUser(int32_t& RefNr, UsersRec& Rec) {
    const bool dupTest = board().Config.NoDupNameCheck != 2;
    auto nameTaken = [&] {
        int32_t ref = 0;
        return dupTest && FindKey(kUserKeyUpName, ref, UserKey(Rec, kUserKeyUpName));
    };
    Lock();
    bool taken = nameTaken();
    Unlock();
    if (taken) return false;

    // The next number, under the lock of the master record, so that two nodes never give out the
    // same one.
    NodeInfoState& ni = nodeInfo();
    if (!ni.file.IsOpen() && OpenNodeInfoExisting() != NodeInfoOpen::Ok) return false;
    if (!ReadNodeInfoMaster(true)) return false;
    int32_t highest = 0, ref = 0;
    std::string key;
    // From the reset position, PrevKey gives the last key, that of the highest number.
    ResetKeyPosition(kUserKeyNumber);
    if (PrevKey(kUserKeyNumber, ref, key)) {
        UsersRec last{};
        GetRec(ref, &last);
        if (isam::engine().IsamSucceeded) highest = last.UserNumber;
    }
    // The larger of the two counts, so neither a master record that lags behind nor a deleted last
    // user brings a number back. With 41 in the index and 57 in the master record the new number
    // is 58.
    int32_t number = std::max(highest, int32_t(ni.master.HighUserNumber)) + 1;
    ni.master.HighUserNumber = number;
    if (!WriteNodeInfoMaster()) return false;

    Lock();
    bool added = false;
    if (!nameTaken()) {
        Rec.UserNumber = number;
        // 0 means that the user has no index record yet.
        Rec.UserConfPos = 0;
        added = AddRecord(RefNr, &Rec);
        // The user is added whatever follows: the conference data's failures are fatal on their
        // own, and a board without conferences has no block to make.
        if (added && confFile_.Layout().blocks > 0) {
            UserConfBlockRec block;
            // Called for what it creates: the index record and block 0. It also sets
            // Rec.UserConfPos, so the caller's record agrees with the stored one.
            ReadUserConfBlock(Rec, 0, block);
        }
    }
    Unlock();
    return added;
}

bool TUsersDatabase::UpdateUserByNumber(int32_t N, const UsersRec& Rec) { return UpdateByKey(UserNumKey(N), &Rec); }

// The caller must hold the database lock, since the end of the file is read first and written to
// afterwards. `pos` is set on success alone.
bool TUsersDatabase::AppendConfRecord(const void* rec, uint16_t size, int32_t& pos) {
    uint32_t end = 0, done = 0;
    uint16_t e = dos::FileSize(confFile_.Handle(), end);
    if (e == 0) {
        e = dos::WriteAt(confFile_.Handle(), end, rec, size, done);
        if (e == 0 && done != size) e = dos::kWriteFault;
        // The part the disk took goes again: the next record would follow it, and a reader of
        // the file would meet a record cut short where a whole one should stand.
        if (e) dos::Truncate(confFile_.Handle(), end);
    }
    if (e) return Fatal("I/O Error writing USERCONF.DAT", e);
    pos = int32_t(end);
    return true;
}

// Finds or makes the user's index record, then finds or makes block B. AddUser and LoadBlock
// already hold the database lock when they call, so Lock and Unlock must nest: the inner Unlock
// must not give up the outer lock. A block number out of range returns false without a fatal
// report.
bool TUsersDatabase::ReadUserConfBlock(UsersRec& UserRec, int B, UserConfBlockRec& BlockRec) {
    const UserConfLayout& l = confFile_.Layout();
    if (B < 0 || B >= l.blocks) return false;
    dos::Handle h = confFile_.Handle();
    // Records are appended under the database lock, so two nodes never append at one position.
    Lock();
    bool ok = true;
    // Zeroed, so each BlockPos starts as "not made". Position 0 can stand for that because the
    // file's head lies there and no record does.
    UserConfIndexRec index{};
    uint32_t done = 0;
    if (UserRec.UserConfPos > 0) {
        uint16_t e = dos::ReadAt(h, uint32_t(int32_t(UserRec.UserConfPos)), &index, l.indexSize, done);
        if (e == 0 && done != l.indexSize) e = 100;
        if (e)
            ok = Fatal("I/O Error reading USERCONF.DAT", e);
        else if (index.Head.Length != l.indexSize || index.Head.Type != 0)
            // Not an index record: writing it back with a new block would go over whatever lies
            // there, the file's head included.
            ok = Fatal("USERCONF.DAT needs repair - run TVREPAIR", 0);
    } else {
        index.Head.Length = l.indexSize;
        index.Head.Type = 0;
        int32_t pos = 0;
        // The index record is written before the user record points at it, so a stop in between
        // leaves an unused record and not a pointer to nothing.
        ok = AppendConfRecord(&index, l.indexSize, pos);
        if (ok) {
            UsersRec stored = UserRec;
            UserRec.UserConfPos = pos;
            if (!RewriteRecord(&stored, &UserRec)) ok = Fatal("I/O Error writing USERCONF.DAT", 0);
        }
    }
    if (ok && index.BlockPos[B] > 0) {
        uint16_t e = dos::ReadAt(h, uint32_t(int32_t(index.BlockPos[B])), &BlockRec, l.blockSize, done);
        if (e == 0 && done != l.blockSize) e = 100;
        if (e)
            ok = Fatal("I/O Error reading USERCONF.DAT", e);
        else if (BlockRec.BlockNumber != B || BlockRec.OwnPos != index.BlockPos[B])
            // A block that names another position would later be written back over another
            // record (or the file's head): the file is damaged like one stored under another number.
            ok = Fatal("USERCONF.DAT needs repair - run TVREPAIR", 0);
    } else if (ok) {
        // The block goes to the end of the file; it is complete before the index points at it.
        std::memset(&BlockRec, 0, sizeof BlockRec);
        BlockRec.Head.Length = l.blockSize;
        BlockRec.Head.Type = 1;
        BlockRec.UserNumber = UserRec.UserNumber;
        BlockRec.BlockNumber = uint16_t(B);
        uint32_t end = 0;
        uint16_t e = dos::FileSize(h, end);
        // The block carries its own position, which WriteUserConfBlock later writes to.
        // AppendConfRecord reads the file size again, and the lock keeps it equal to this one.
        BlockRec.OwnPos = int32_t(end);
        int32_t pos = 0;
        ok = e == 0 ? AppendConfRecord(&BlockRec, l.blockSize, pos) : Fatal("I/O Error writing USERCONF.DAT", e);
        if (ok) {
            index.BlockPos[B] = pos;
            e = dos::WriteAt(h, uint32_t(int32_t(UserRec.UserConfPos)), &index, l.indexSize, done);
            if (e == 0 && done != l.indexSize) e = dos::kWriteFault;
            if (e) ok = Fatal("I/O Error writing USERCONF.DAT", e);
        }
    }
    Unlock();
    return ok;
}

bool TUsersDatabase::WriteUserConfBlock(int B, const UserConfBlockRec& BlockRec) {
    // OwnPos is used as it stands, so the block must come from ReadUserConfBlock, which compares
    // it with the index. This test stops a block that was loaded under another number.
    if (B < 0 || BlockRec.BlockNumber != B) return false;
    uint32_t done = 0;
    uint16_t size = confFile_.Layout().blockSize;
    uint16_t e = dos::WriteAt(confFile_.Handle(), uint32_t(int32_t(BlockRec.OwnPos)), &BlockRec, size, done);
    if (e == 0 && done != size) e = dos::kWriteFault;
    if (e) return Fatal("I/O Error writing USERCONF.DAT", e);
    return true;
}

// --- TUserWrapper ---------------------------------------------------------------------------------

bool TUserWrapper::Init(TUsersDatabase& db, UsersRec& user) {
    // Both pointers are kept, not copies, so the database and the user record must outlive the
    // wrapper or its Done. Loading a block may also change the user's UserConfPos.
    db_ = &db;
    user_ = &user;
    confsPerBlock_ = db.ConfFile().Layout().confsPerBlock;
    current_ = -1;
    return true;
}

void TUserWrapper::Done() {
    db_ = nullptr;
    user_ = nullptr;
    current_ = -1;
}

bool TUserWrapper::Check() {
    if (db_ && user_) return true;
    return Fatal("TUserWrapper routine called for nil object", 0);
}

bool TUserWrapper::LoadBlock(int C, bool Force) {
    if (!Check()) return false;
    // A conference beyond the configured number belongs to no block of this user.
    if (C < 0 || C >= db_->ConfFile().NumConferences() || confsPerBlock_ == 0) return false;
    // With 834 conferences per block, conference 1700 lies in block 2, at entry 1700 - 2 * 834 =
    // 32.
    int block = C / confsPerBlock_;
    // Without Force the copy in memory serves, even if another node has written the block since.
    if (block == current_ && !Force) return true;
    db_->Lock();
    current_ = block;
    bool ok = db_->ReadUserConfBlock(*user_, block, block_);
    // A failed read may have overwritten part of block_, so it no longer counts as loaded.
    if (!ok) current_ = -1;
    db_->Unlock();
    return ok;
}

bool TUserWrapper::FlushBlock() {
    if (!Check()) return false;
    if (current_ < 0) return true;
    db_->Lock();
    bool ok = db_->WriteUserConfBlock(current_, block_);
    db_->Unlock();
    return ok;
}

bool TUserWrapper::SetMailChainHead(int C, uint16_t MsgNumber) {
    if (!Check()) return false;
    db_->Lock();
    // Forced, and under one lock with the write: FlushBlock writes the whole block, so an older
    // copy would undo what other nodes stored in its other entries. The reload also discards
    // changes made through Entry that were not flushed.
    bool ok = LoadBlock(C, true);
    if (ok) {
        block_.Entries[C % confsPerBlock_].MailChain = MsgNumber;
        ok = FlushBlock();
    }
    db_->Unlock();
    return ok;
}

UserConfEntry* TUserWrapper::Entry(int C) {
    // Loads nothing itself: LoadBlock must have brought in the block of C, otherwise the result is
    // null. The pointer leads into block_, so after a load of another block it shows a different
    // conference's entry.
    if (current_ < 0 || confsPerBlock_ == 0 || C < 0 || C >= db_->ConfFile().NumConferences() ||
        C / confsPerBlock_ != current_)
        return nullptr;
    return &block_.Entries[C % confsPerBlock_];
}

}  // namespace tv
