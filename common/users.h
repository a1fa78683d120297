// The users database ALLUSERS (733-byte UsersRec, six keys), its object TUsersDatabase, and the
// per-user conference data of USERCONF.DAT with TUserWrapper.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/stamp.h"
#include "platform/records.h"

namespace tv {

// A user record of ALLUSERS; also the binary user record drop file. Bytes marked reserved belong
// to the BBS main program and are kept as read. Password and the balances are private: tools and
// logs never show them.
struct UsersRec {
    uint8_t     Reserved0[4];
    PString<25> UserName;
    PString<30> Location;       // FROM
    PString<14> Password;       // private
    le32s       UserNumber;     // the primary key (key 5)
    PString<15> Phone;          // PHONE
    PString<15> DataPhone;      // DATA
    PString<15> FaxPhone;
    PString<15> Computer;       // CPU
    PString<10> SecProfile;     // security profile name
    uint8_t     Reserved155[55];
    PString<30> Company;        // COMPANY
    PString<30> Address1;       // ADDR1
    PString<30> Address2;       // ADDR2
    PString<30> City;           // CITY
    PString<15> State;          // STATE
    PString<10> Zip;            // ZIP
    uint8_t     Reserved361[37];
    PString<25> Alias;          // empty = none (key 4)
    uint8_t     Reserved424[18];
    PString<30> Memo[5];        // MEMO1 .. MEMO5
    uint8_t     Gender;         // 1 male, 2 female
    uint8_t     Reserved598[3];
    uint8_t     Protocol;       // PROTOCOL
    uint8_t     ScreenDisplay;  // 0 none, 1 ANSI, 2 RIP, 3 automatic
    uint8_t     Reserved603[2];
    uint8_t     PageLength;
    Stamp       LastOn;         // LASTON
    le16        LastNewScan;    // LASTNEW (day number)
    uint8_t     Reserved614[4];
    le16        ExpiryDate;     // day number (key 3)
    le16        MemoDate;       // MEMO
    le16        MemberSince;    // SINCE
    le16        BirthDate;      // BDATE
    uint8_t     Reserved626[2];
    le16        MsgsLeft;       // MSGSLEFT
    le16        Uploads;        // UPS
    le16        Downloads;      // DOWNS
    le16        Calls;          // CALLS
    uint8_t     Reserved636[2];
    le32s       UserFlags;      // kUserNeverDelete ...
    le32s       DropLine17;     // line 17 of the old text drop file
    le32s       BytesToday;     // DAYBYTES
    le32s       UploadK;        // UPK
    le32s       DownloadK;      // DOWNK
    uint8_t     Reserved658[4];
    le32s       AccountBalance; // ACCBAL, private
    le32s       NetBalance;     // NETBAL, private
    uint8_t     Reserved670[9];
    le32s       UserConfPos;    // file position of the user's index record in USERCONF.DAT; 0 = none
    uint8_t     Reserved683[50];
};
static_assert(sizeof(UsersRec) == 733);
static_assert(offsetof(UsersRec, UserName) == 4);
static_assert(offsetof(UsersRec, Location) == 30);
static_assert(offsetof(UsersRec, UserNumber) == 76);
static_assert(offsetof(UsersRec, Phone) == 80);
static_assert(offsetof(UsersRec, DataPhone) == 96);
static_assert(offsetof(UsersRec, Computer) == 128);
static_assert(offsetof(UsersRec, SecProfile) == 144);
static_assert(offsetof(UsersRec, Company) == 210);
static_assert(offsetof(UsersRec, Address1) == 241);
static_assert(offsetof(UsersRec, Address2) == 272);
static_assert(offsetof(UsersRec, City) == 303);
static_assert(offsetof(UsersRec, State) == 334);
static_assert(offsetof(UsersRec, Zip) == 350);
static_assert(offsetof(UsersRec, Alias) == 398);
static_assert(offsetof(UsersRec, Memo) == 442);
static_assert(offsetof(UsersRec, Memo) + 4 * sizeof(PString<30>) == 566);
static_assert(offsetof(UsersRec, Gender) == 597);
static_assert(offsetof(UsersRec, Protocol) == 601);
static_assert(offsetof(UsersRec, ScreenDisplay) == 602);
static_assert(offsetof(UsersRec, PageLength) == 605);
static_assert(offsetof(UsersRec, LastOn) == 606);
static_assert(offsetof(UsersRec, LastNewScan) == 612);
static_assert(offsetof(UsersRec, ExpiryDate) == 618);
static_assert(offsetof(UsersRec, MemoDate) == 620);
static_assert(offsetof(UsersRec, MemberSince) == 622);
static_assert(offsetof(UsersRec, BirthDate) == 624);
static_assert(offsetof(UsersRec, MsgsLeft) == 628);
static_assert(offsetof(UsersRec, Uploads) == 630);
static_assert(offsetof(UsersRec, Downloads) == 632);
static_assert(offsetof(UsersRec, Calls) == 634);
static_assert(offsetof(UsersRec, UserFlags) == 638);
static_assert(offsetof(UsersRec, DropLine17) == 642);
static_assert(offsetof(UsersRec, BytesToday) == 646);
static_assert(offsetof(UsersRec, UploadK) == 650);
static_assert(offsetof(UsersRec, DownloadK) == 654);
static_assert(offsetof(UsersRec, AccountBalance) == 662);
static_assert(offsetof(UsersRec, NetBalance) == 666);
static_assert(offsetof(UsersRec, UserConfPos) == 679);

// UsersRec.UserFlags
enum : int32_t {
    kUserNeverDelete = 0x00000001,
    kUserChatPage = 0x00000002,
    kUserSingleKey = 0x00000004,
    kUserLockedOut = 0x00000008,
};

}  // namespace tv

#include <string>
#include <string_view>

#include "common/dbwrapper.h"

namespace tv {

// --- Keys of ALLUSERS ---------------------------------------------------------------------------

constexpr int kUserKeyName = 1;     // last-first name, padded to 25, + packed user number; unique
constexpr int kUserKeyProfile = 2;  // profile padded to 10 + last-first name; duplicates
constexpr int kUserKeyExpiry = 3;   // packed expiry day; duplicates
constexpr int kUserKeyAlias = 4;    // alias; unique; none when empty
constexpr int kUserKeyNumber = 5;   // packed user number; unique, the primary key
constexpr int kUserKeyUpName = 6;   // upper-cased name; duplicates
constexpr int kUserKeys = 6;

// "Ann Marie Lee" -> "Lee Ann Marie": the part after the last blank goes to the front.
std::string LastFirstName(std::string_view name);
// The upper-cased name (ASCII letters only, as the BBS compares them).
std::string UpperName(std::string_view name);
// Key 5: the 5-byte packed key of a user number.
std::string UserNumKey(int32_t number);
// Key 1 of a user.
std::string UserNameKey(std::string_view name, int32_t number);
// Key k of a user record.
std::string UserKey(const UsersRec& rec, int keyNr);

// --- USERCONF.DAT ---------------------------------------------------------------------------------

// The head of every record of USERCONF.DAT.
struct UserConfHead {
    le16 Length;   // the record's size in bytes
    uint8_t Type;  // 0 index record, 1 block record
};
static_assert(sizeof(UserConfHead) == 3);

constexpr int kMaxConfBlocks = 64;        // (65535 + 1023) / 1024
constexpr int kMaxConfsPerBlock = 1024;

// One per user: the file position of each of the user's block records (0 = not yet made). Only
// the first 3 + 4 * blocks bytes are stored.
struct UserConfIndexRec {
    UserConfHead Head;
    le32s BlockPos[kMaxConfBlocks];
};
static_assert(offsetof(UserConfIndexRec, BlockPos) == 3);

// A user's data for one conference.
struct UserConfEntry {
    uint8_t Flags;     // belongs to the BBS
    le16 LastRead;     // the last message the user read
    le16 MailChain;    // first message of the user's mail chain; 0 = none
};
static_assert(sizeof(UserConfEntry) == 5);

// A block of conferences of one user. Only the first 13 + 5 * conferences per block bytes are
// stored.
struct UserConfBlockRec {
    UserConfHead Head;
    le32s UserNumber;
    le16 BlockNumber;
    le32s OwnPos;  // its own file position
    UserConfEntry Entries[kMaxConfsPerBlock];
};
static_assert(offsetof(UserConfBlockRec, UserNumber) == 3);
static_assert(offsetof(UserConfBlockRec, BlockNumber) == 7);
static_assert(offsetof(UserConfBlockRec, OwnPos) == 9);
static_assert(offsetof(UserConfBlockRec, Entries) == 13);
static_assert(sizeof(UserConfBlockRec) == 5133);

// The sizes that follow from the number of conferences.
struct UserConfLayout {
    uint16_t blocks = 0;
    uint16_t confsPerBlock = 0;
    uint16_t indexSize = 3;
    uint16_t blockSize = 13;
};
UserConfLayout UserConfLayoutFor(uint16_t numConferences);

// The open USERCONF.DAT.
class TUserConfFile {
public:
    ~TUserConfFile();
    // Opens UserDbPath + "USERCONF.DAT", creating it only when it is missing. False with the engine
    // error 10075 (not created), 10070 (not reopened) or 9907 (made for another number of
    // conferences, or unreadable).
    bool Init(uint16_t numConferences);
    void Done();
    bool IsOpen() const { return handle_ != dos::kNoHandle; }
    const UserConfLayout& Layout() const { return layout_; }
    uint16_t NumConferences() const { return numConferences_; }
    dos::Handle Handle() const { return handle_; }

private:
    dos::Handle handle_ = dos::kNoHandle;
    UserConfLayout layout_;
    uint16_t numConferences_ = 0;
};

// --- The users database ---------------------------------------------------------------------------

class TUsersDatabase : public TDbWrapper {
public:
    ~TUsersDatabase() override;
    // Opens or creates ALLUSERS and USERCONF.DAT in BoardConfigRec.UserDbPath; a failed
    // USERCONF.DAT is fatal ("Error opening USERCONF.DAT").
    bool Init();
    void Done() override;

    void GetKeyDefs(uint16_t& RecSize, int& KeyCount, isam::KeyDescrSet& Keys) override;
    void BuildKey(std::string& Key, const void* Rec, int KeyNr) override;
    void Error(std::string_view Text) override;
    void Warning(std::string_view Text) override;

    // Adds a new user with the next user number (above the database's highest and the master
    // record's), and makes the user's conference data. False when the name is taken (unless the
    // configuration allows duplicate names) or a unique key collides.
    bool AddUser(int32_t& RefNr, UsersRec& Rec);
    // Rewrites the stored user with number N.
    bool UpdateUserByNumber(int32_t N, const UsersRec& Rec);

    // Block B of the user's conference data, made when missing (appended under the database lock;
    // a user without an index record gets one and is rewritten). False after a fatal error.
    bool ReadUserConfBlock(UsersRec& UserRec, int B, UserConfBlockRec& BlockRec);
    // Writes the block back at its own position when it is block B.
    bool WriteUserConfBlock(int B, const UserConfBlockRec& BlockRec);

    TUserConfFile& ConfFile() { return confFile_; }

private:
    bool AppendConfRecord(const void* rec, uint16_t size, int32_t& pos);
    TUserConfFile confFile_;
};

// True while the program's users database is open.
bool& UsersDatabaseOpen();

// Caches one block of a user's conference data.
class TUserWrapper {
public:
    bool Init(TUsersDatabase& db, UsersRec& user);
    void Done();
    // Makes the block of conference C current (reads or makes it) unless it already is and Force
    // is false. A conference beyond the configured number is refused.
    bool LoadBlock(int C, bool Force);
    bool FlushBlock();
    bool SetMailChainHead(int C, uint16_t MsgNumber);
    // The entry of conference C in the current block; nullptr when it is not in it.
    UserConfEntry* Entry(int C);
    int CurrentBlock() const { return current_; }
    const UserConfBlockRec& Block() const { return block_; }

private:
    bool Check();
    TUsersDatabase* db_ = nullptr;
    UsersRec* user_ = nullptr;
    uint16_t confsPerBlock_ = 0;
    int current_ = -1;
    UserConfBlockRec block_{};
};

}  // namespace tv
