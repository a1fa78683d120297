// FileDB: the file database ALLFILES (in BoardConfigRec.FileDbPath) through the database wrapper,
// with its keyword quick index ALLFILES.QX beside it. Records are variable-length (sections of 316
// bytes); every record added or rewritten through FileDB also puts its new words into the index.
//
//   FileDB db;
//   if (!db.Init()) ... "Unable to init File database.  IsamError: " + engine().IsamError
//   FileDataRec rec{};                       // zero-filled, then the fields
//   db.AddRecord(ref, &rec);                 // false: the name is already in the area
//   db.FindKey(kFileKeyNameArea, ref, NameAreaKey("FILE.ZIP", 5));
//   db.RewriteRecord(&old, &rec);            // old holds the key of the stored record
//
// And the uploader's user number for a name typed by the sysop (UploaderNumber).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/dbwrapper.h"
#include "common/users.h"
#include "filedb/filerec.h"
#include "filedb/quickindex.h"

namespace tv::filedb {

constexpr uint16_t kFileDbSection = 316;  // the record length of ALLFILES.DAT

class FileDB : public TDbWrapper {
public:
    ~FileDB() override;
    // Opens or creates BoardConfigRec.FileDbPath + "ALLFILES" (save flag with DbSaveMode 2,
    // network mode with a network type, primary key 1, records of up to 1511 bytes) and then
    // ALLFILES.QX. False, with nothing left open and the engine's error set, when either fails.
    bool Init();
    // Closes the quick index, then the database.
    void Done() override;

    void GetKeyDefs(uint16_t& RecSize, int& KeyCount, isam::KeyDescrSet& Keys) override;
    void BuildKey(std::string& Key, const void* Rec, int KeyNr) override;

    // Records are read whole into a FileDataRec (zero-filled first) and written with their
    // RecordLength.
    void GetRec(int32_t RefNr, void* Rec) override;
    void AddRec(int32_t& RefNr, const void* Rec) override;
    void PutRec(int32_t RefNr, const void* Rec) override;
    void DeleteRec(int32_t RefNr) override;
    uint16_t VarRecLength(const void* Rec) override;

    // Adds the record and every key (false when key 1 or key 2 is taken), then its words.
    bool AddRecord(int32_t& RefNr, const void* Rec) override;
    // Adds the words that New brings, then rewrites the record and the keys that changed.
    void UpdateRecord(int32_t RefNr, const void* Old, const void* New) override;

    // "FILE DATABASE : " + Text: Error is fatal, Warning goes to the program's error report.
    void Error(std::string_view Text) override;
    void Warning(std::string_view Text) override;

    TQuickIndex& QuickIndex() { return qx_; }
    // Extended descriptions go into the index (BoardConfigRec.OptionFlags bit 19).
    bool IndexesExtDesc() const;

private:
    TQuickIndex qx_;
};

// True while the program's file database is open.
bool& FileDatabaseOpen();

// The user number of an uploader typed as Name: 0 for ALL (Name as typed); SYSOP becomes the
// configured sysop name first; a name found in the users database becomes the name as stored
// there. 0 when the user is not found, or when two users have that name.
int32_t UploaderNumber(TUsersDatabase& users, std::string& Name);
// The user with key 1 name Name, when exactly one has it; a name that reads as a number (decimal,
// hexadecimal with a trailing "H" or a leading "0X") is looked up as a user number.
bool FindUserByName(TUsersDatabase& users, std::string_view Name, int32_t& RefNr);
// True when a second user follows the one at key 1 Key with the same name.
bool CountSameName(TUsersDatabase& users, const std::string& Key);

}  // namespace tv::filedb
