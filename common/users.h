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
