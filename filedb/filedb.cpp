/*
 * Keeps the file records and their keyword index in step, and turns a typed uploader name into a
 * user number. Init opens the database before the index and Done closes them in the opposite
 * order; AddRecord and UpdateRecord hold the lock across both the record and its words. The
 * uploader functions work on the users database alone: UploaderNumber relies on FindUserByName,
 * which asks CountSameName whether the name is ambiguous.
 */
#include "filedb/filedb.h"

#include <cstring>

#include "common/config.h"
#include "filedb/filelog.h"
#include "filedb/words.h"
#include "isam/engine.h"
#include "isam/varrec.h"

namespace tv::filedb {

namespace {

const FileDataRec& Rec(const void* p) { return *static_cast<const FileDataRec*>(p); }

std::string Trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

bool SameText(std::string_view a, std::string_view b) { return UpperName(a) == UpperName(b); }

// A user number typed as a name: decimal, or hexadecimal with a trailing "H" or a leading "0X".
bool NumberOfName(std::string_view name, int32_t& number) {
    // "1FH" and "0X1F" both give 31. A name such as "BACH" also reads as a number, 2988, which is
    // why FindUserByName tries the name first.
    std::string s = UpperName(Trimmed(name));
    int base = 10;
    if (s.size() > 2 && s.compare(0, 2, "0X") == 0) {
        s.erase(0, 2);
        base = 16;
    } else if (s.size() > 1 && s.back() == 'H') {
        s.pop_back();
        base = 16;
    }
    // Eight digits at most keep the sum well inside 64 bits; hexadecimal FFFFFFFF gets this far
    // and is turned down by the INT32_MAX test.
    if (s.empty() || s.size() > 8) return false;
    int64_t v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * base + d;
    }
    if (v > INT32_MAX) return false;
    number = int32_t(v);
    return true;
}

}  // namespace

bool& FileDatabaseOpen() {
    // One flag for the whole program, handed out by reference so that Init and Done can set it.
    static bool open = false;
    return open;
}

FileDB::~FileDB() {
    // A half-open object is closed as well. During destruction the virtual call reaches this
    // class's Done, and qx_ still exists.
    if (fb_ || qx_.IsOpen()) Done();
}

bool FileDB::Init() {
    const BoardConfigRec& cfg = board().Config;
    uint8_t flags = 0;
    if (cfg.DbSaveMode == 2) flags |= kDbSaveMode;
    if (cfg.NetworkType != 0) flags |= kDbNetMode;
    // No separator is added, so the configured path must end with its own.
    const std::string dir = cfg.FileDbPath.str();
    if (!TDbWrapper::Init(dir + "ALLFILES", flags, kFileKeyAreaName, sizeof(FileDataRec))) return false;
    if (!qx_.Init(dir + "ALLFILES.QX")) {
        // The caller reports the engine's number: the DOS failure as the engine names it.
        const uint16_t dosError = qx_.LastDosError();
        TDbWrapper::Done();
        isam::Engine& e = isam::engine();
        // An earlier DOS error is kept. The engine's error is set only after the database is
        // closed, so that closing cannot replace it.
        if (e.firstDosError == 0) e.firstDosError = dosError;
        isam::IsamSetError(dosError == dos::kPathNotFound        ? isam::kErrInvalidPath
                           : dosError == dos::kTooManyOpenFiles ? isam::kErrTooManyFiles
                                                                : isam::kErrAccess);
        return false;
    }
    // The first word left out is reported; the others only go to the log, so that a damaged or
    // locked index does not stop the run at every word for a key.
    qx_.SetLostWordReport([this](std::string_view word, int32_t recNo, QxResult why) {
        std::string text = "Word " + std::string(word) + " of record " + std::to_string(recNo) + " not indexed (" +
                           QxResultText(why) + ")";
        if (qx_.LostWords() <= 1) Warning(text);
        else LogError("FILE DATABASE : " + text);
    });
    FileDatabaseOpen() = true;
    return true;
}

void FileDB::Done() {
    qx_.Done();
    TDbWrapper::Done();
    FileDatabaseOpen() = false;
}

void FileDB::GetKeyDefs(uint16_t& RecSize, int& KeyCount, isam::KeyDescrSet& Keys) {
    RecSize = kFileDbSection;
    KeyCount = kFileKeys;
    // Each pair is the key's length and whether several records may share its value: 0 for the two
    // keys that make AddRecord refuse a record, 1 for date and uploader.
    Keys[kFileKeyAreaName] = {15, 0};
    Keys[kFileKeyNameArea] = {15, 0};
    Keys[kFileKeyAreaDate] = {11, 1};
    Keys[kFileKeyUploader] = {30, 1};
}

void FileDB::BuildKey(std::string& Key, const void* Rec, int KeyNr) {
    if (KeyNr < 1 || KeyNr > kFileKeys) return;
    // The parameter Rec hides the helper of the same name, hence the qualified call. A key number
    // out of range leaves Key unchanged.
    Key = FileKey(filedb::Rec(Rec), KeyNr);
}

void FileDB::GetRec(int32_t RefNr, void* Rec) {
    // A stored record may be shorter than the structure; without the clearing, the tail would keep
    // what the buffer held before.
    std::memset(Rec, 0, sizeof(FileDataRec));
    uint16_t len = 0;
    GetVarRec(RefNr, Rec, len);
}

void FileDB::AddRec(int32_t& RefNr, const void* Rec) { AddVarRec(RefNr, Rec); }
void FileDB::PutRec(int32_t RefNr, const void* Rec) { PutVarRec(RefNr, Rec); }

void FileDB::DeleteRec(int32_t RefNr) {
    // The deletion is repeated until RetryDone reports that no further try is wanted.
    do {
        isam::DeleteVarRec(fb_, RefNr);
    } while (!RetryDone("write"));
}

uint16_t FileDB::VarRecLength(const void* Rec) { return RecordLength(filedb::Rec(Rec)); }

bool FileDB::IndexesExtDesc() const { return HasConfigOption(kOptExtDescKeywords); }

bool FileDB::AddRecord(int32_t& RefNr, const void* Rec) {
    Lock();
    bool added = TDbWrapper::AddRecord(RefNr, Rec);
    // Words are indexed only after the record is in: RefNr is known by then, and a refused
    // duplicate leaves no words behind.
    if (added) IndexRecordWords(qx_, filedb::Rec(Rec), RefNr, IndexesExtDesc());
    Unlock();
    return added;
}

void FileDB::UpdateRecord(int32_t RefNr, const void* Old, const void* New) {
    Lock();
    // The words go in before the record is rewritten, so an interruption between the two leaves
    // surplus index words rather than a record that its new words cannot find.
    IndexChangedWords(qx_, filedb::Rec(Old), filedb::Rec(New), RefNr, IndexesExtDesc());
    TDbWrapper::UpdateRecord(RefNr, Old, New);
    Unlock();
}

void FileDB::Error(std::string_view Text) { TDbWrapper::Error("FILE DATABASE : " + std::string(Text)); }
void FileDB::Warning(std::string_view Text) { TDbWrapper::Warning("FILE DATABASE : " + std::string(Text)); }

// --- Uploaders ------------------------------------------------------------------------------------

bool CountSameName(TUsersDatabase& users, const std::string& Key) {
    // The first 25 characters of the key are the name. The walk starts from the index position the
    // caller's search left, so no other search on this key may come between.
    const std::string name = Key.substr(0, 25);
    int32_t ref = 0;
    std::string key = Key;
    // The caller's own record counts as the first, and the walk stops at the second.
    int found = 1;
    while (found < 2 && users.NextKey(kUserKeyName, ref, key) && key.compare(0, 25, name) == 0) ++found;
    // Running off the end of the index is expected here, so the error it leaves must not reach the
    // caller.
    isam::IsamClearError();
    return found > 1;
}

bool FindUserByName(TUsersDatabase& users, std::string_view Name, int32_t& RefNr) {
    const std::string sought = UserNameKey(Name, 0);
    std::string key = sought;
    // The search may stop at the next higher name, so the names are compared. A shared name fails
    // at once, without being tried as a number.
    if (users.SeekKey(kUserKeyName, RefNr, key) && Trimmed(key.substr(0, 25)) == Trimmed(sought.substr(0, 25)))
        return !CountSameName(users, key);
    int32_t number = 0;
    return NumberOfName(Name, number) && users.FindKey(kUserKeyNumber, RefNr, UserNumKey(number));
}

int32_t UploaderNumber(TUsersDatabase& users, std::string& Name) {
    if (SameText(Name, "ALL")) return 0;
    // Name keeps the configured sysop name even when the lookup below finds nobody.
    if (SameText(Name, "SYSOP")) Name = board().Config.SysopName.str();
    int32_t ref = 0;
    if (!FindUserByName(users, Name, ref)) return 0;
    UsersRec u{};
    users.GetRec(ref, &u);
    // A record that could not be read would yield an empty name, so Name is replaced only after
    // this check.
    if (!isam::engine().IsamSucceeded) return 0;
    Name = u.UserName.str();
    return u.UserNumber;
}

}  // namespace tv::filedb
