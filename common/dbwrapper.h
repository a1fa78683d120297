// TDbWrapper: an ISAM database shared with other nodes. It opens or creates the database, nests
// its locks, retries every engine call while another node holds a lock (showing "Lock retry #" at
// row 1, column 65), keeps the keys of a record consistent when records are added, changed or
// deleted, and turns hard failures into the program's fatal stop (Error). Descendants give the
// record layout and build the keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "isam/fileblock.h"
#include "platform/screen.h"

namespace tv {

// TDbWrapper::Init's open flags.
enum : uint8_t {
    kDbReadOnly = 0x01,
    kDbSharedReadOnly = 0x02,
    kDbSaveMode = 0x04,
    kDbNetMode = 0x08,
};

constexpr size_t kDbMaxKeyLen = 35;  // keys are cut to this before they reach the engine

// The packer's build reports every hard engine failure as "Unable to lock database!"; the others
// name the operation ("Unable to read database!").
enum class DbBuild : uint8_t { Standard, Packer };
void SetDbBuild(DbBuild build);

// The warning of a database: the door logs it; the packer and the tools ignore it (the default).
using DbWarningFn = void (*)(std::string_view text, int isamError);
void SetDbWarningReport(DbWarningFn fn);

class TDbWrapper {
public:
    TDbWrapper() = default;
    virtual ~TDbWrapper();
    TDbWrapper(const TDbWrapper&) = delete;
    TDbWrapper& operator=(const TDbWrapper&) = delete;

    // Opens Name (cut to 192), creating it first when Name + ".DAT" does not exist. False when
    // the database could neither be created nor opened.
    bool Init(std::string_view Name, uint8_t OpenFlags, uint16_t PrimaryKey, uint16_t RecSize);
    // Closes the fileblock (retried).
    virtual void Done();

    // The record size and, per key 1..KeyCount, its length and whether duplicates are allowed.
    virtual void GetKeyDefs(uint16_t& RecSize, int& KeyCount, isam::KeyDescrSet& Keys) = 0;
    // Called once after the data and index files were created.
    virtual void AfterCreate() {}
    // Key KeyNr of Rec; empty when the record has none.
    virtual void BuildKey(std::string& Key, const void* Rec, int KeyNr) = 0;

    // The engine's record operations, retried.
    virtual void GetRec(int32_t RefNr, void* Rec);
    virtual void AddRec(int32_t& RefNr, const void* Rec);
    virtual void PutRec(int32_t RefNr, const void* Rec);
    virtual void DeleteRec(int32_t RefNr);

    // Adds Rec with all its keys, its last key (LastKeyOf) after the others. Every unique key is
    // checked first, under the same lock: false (nothing added) when one of them is taken. A
    // record found there without its last key is what an add cut short left, and goes.
    virtual bool AddRecord(int32_t& RefNr, const void* Rec);
    // Rewrites record RefNr from Old to New, adding and deleting only the keys that changed, and
    // then the record: a change cut short is finished by the same change made again.
    virtual void UpdateRecord(int32_t RefNr, const void* Old, const void* New);
    // Deletes every key of Rec and the record.
    virtual void DeleteRecord(int32_t RefNr, const void* Rec);

    // Variable-length records (the file database): the length of a record, and the engine's
    // calls retried.
    virtual uint16_t VarRecLength(const void* Rec) { (void)Rec; return recSize_; }
    void GetVarRec(int32_t RefNr, void* Rec, uint16_t& Len);
    void AddVarRec(int32_t& RefNr, const void* Rec);
    void PutVarRec(int32_t RefNr, const void* Rec);

    // Fatal: the text and the engine's error number go to the program's fatal stop.
    virtual void Error(std::string_view Text);
    virtual void Warning(std::string_view Text);

    void Lock();
    void Unlock();
    bool AddKey(int KeyNr, int32_t RefNr, const std::string& Key);
    bool DeleteKey(int KeyNr, int32_t RefNr, const std::string& Key);
    bool FindKey(int KeyNr, int32_t& RefNr, const std::string& Key);
    bool NextKey(int KeyNr, int32_t& RefNr, std::string& Key);
    bool PrevKey(int KeyNr, int32_t& RefNr, std::string& Key);
    // The first key not below Key.
    bool SeekKey(int KeyNr, int32_t& RefNr, std::string& Key);
    void ResetKeyPosition(int KeyNr);
    int32_t KeyCount(int KeyNr);
    // Finds the stored record by Old's primary key, reads it into Old and updates it to New.
    bool RewriteRecord(void* Old, const void* New);
    // The same for the stored record with primary key Key; false when there is no memory or no
    // such record.
    bool UpdateByKey(const std::string& Key, const void* New);

    // The decision after an engine call: true when the caller is done.
    bool RetryDone(std::string_view Operation);

    isam::Fileblock* Fileblock() const { return fb_; }
    uint16_t RecSize() const { return recSize_; }
    uint16_t PrimaryKey() const { return primaryKey_; }
    uint16_t LockCount() const { return lockCount_; }
    int NumKeys() const { return fb_ ? fb_->NumKeys : 0; }

protected:
    std::string KeyOf(const void* Rec, int KeyNr);
    // The key that goes in last when Rec is added: the highest unique key of it but the primary
    // one, else the primary key.
    int LastKeyOf(const void* Rec);
    // True unless record RefNr, stored as Stored, surely lacks its last key.
    bool IsWhole(int32_t RefNr, const void* Stored);
    // Adds (Key, RefNr) unless it is there already; deletes it when it is there.
    bool AddOwnKey(int KeyNr, int32_t RefNr, const std::string& Key);
    bool DeleteOwnKey(int KeyNr, int32_t RefNr, const std::string& Key);
    // Removes what an add cut short left of record RefNr: its keys that lead to it, and the record.
    bool RemovePart(int32_t RefNr, const void* Stored);

    isam::Fileblock* fb_ = nullptr;
    uint16_t lockCount_ = 0;
    uint16_t retryCount_ = 0;
    uint16_t primaryKey_ = 0;
    uint16_t recSize_ = 0;
    bool cellsSaved_ = false;
    std::vector<Cell> savedCells_;
};

}  // namespace tv
