// The chat areas: CHAT.DAT holds one ChannelRec per area (records 0 to 250 the nodes' own areas,
// free while zero; 251 and up the configured channels copied from CHANNELS.DAT, 251 the main
// channel). Every read-modify-write of a record runs under the lock of the whole of CHAT.DAT; the
// lock count guards that a channel update runs under exactly one such lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dosfs.h"
#include "platform/records.h"

namespace tv::chat {

class TChatFile;

// ChannelRec.ChannelType
enum : uint8_t {
    kAreaFree = 0,
    kAreaPublic = 1,
    kAreaPrivate = 2,
    kAreaModerated = 3,
    kAreaPrivateModerated = 4,
};

constexpr uint16_t kNodeAreas = 251;    // areas 0 to 250 belong to the nodes
constexpr uint16_t kMainChannel = 251;  // the channel every caller joins on entry
constexpr uint32_t kChannelRecSize = 245;

struct ChannelRec {
    PString<8>  FileName;       // base name of the area's chat file; "CHAN" + node for a node's area
    PString<8>  JoinFile;       // display file shown after a join; empty = none
    PString<25> Name;
    PString<25> Moderator;      // the user who may moderate the channel
    PString<8>  ActionSet;      // empty = none
    PString<30> Topic;
    uint8_t     ChannelType;    // kAreaFree ...
    le16        ModeratorNode;  // while the type is 3 or 4
    le16        UserCount;
    le16        UserLimit;      // 0 = no limit
    uint8_t     LogFlag;        // non-zero: keep a transcript
    uint8_t     ProfanityFlag;  // non-zero: filter lines with the word list
    uint8_t     SecuritySet[126];  // bit b set: callers of profile bit b may find and enter it
};
static_assert(sizeof(ChannelRec) == kChannelRecSize);
static_assert(offsetof(ChannelRec, JoinFile) == 9);
static_assert(offsetof(ChannelRec, Name) == 18);
static_assert(offsetof(ChannelRec, Moderator) == 44);
static_assert(offsetof(ChannelRec, ActionSet) == 70);
static_assert(offsetof(ChannelRec, Topic) == 79);
static_assert(offsetof(ChannelRec, ChannelType) == 110);
static_assert(offsetof(ChannelRec, ModeratorNode) == 111);
static_assert(offsetof(ChannelRec, UserCount) == 113);
static_assert(offsetof(ChannelRec, UserLimit) == 115);
static_assert(offsetof(ChannelRec, LogFlag) == 117);
static_assert(offsetof(ChannelRec, ProfanityFlag) == 118);
static_assert(offsetof(ChannelRec, SecuritySet) == 119);

// This node's hold on CHAT.DAT (part of the chat session).
struct ChannelFileState {
    dos::Handle handle = dos::kNoHandle;
    bool locked = false;
    uint16_t lockCount = 0;
    uint32_t lockedLength = 0;  // the range 0 .. length - 1 that the lock covers
};

// Makes CHAT.DAT: 251 free records followed by the records of CHANNELS.DAT, in one step (the file
// appears complete or not at all). True when it was made, or another node made it first. Without
// CHANNELS.DAT only the nodes' records are made; a CHANNELS.DAT that exists but cannot be read
// makes nothing (False), so that a later start can still copy it.
bool CreateChannelFile();
bool OpenChannelFile();
// Closes CHAT.DAT when it is open and not locked.
void CloseChannelFile();
// The lock of the whole file; locks do not nest (a second lock is True at once).
bool LockChannelFile();
bool UnlockChannelFile();
// UnlockChannelFile; "Area unlock failed." on the console when that fails.
void ReleaseChannelFile();

// Holds the lock of CHAT.DAT for a scope: every way out of the scope releases it, unless the lock
// was held already when the scope began (locks do not nest; its holder releases it).
class ChannelLock {
public:
    ChannelLock();
    ~ChannelLock() { Release(); }
    ChannelLock(const ChannelLock&) = delete;
    ChannelLock& operator=(const ChannelLock&) = delete;
    bool Held() const { return held_; }
    // Releases the lock before the end of the scope.
    void Release();

private:
    bool outer_;
    bool held_;
};

// The number of records in CHAT.DAT (0 while it is not open).
uint32_t ChannelRecCount();
// True when the caller's profile bit is set in rec.SecuritySet.
bool ProfileAllows(const ChannelRec& rec);

// Record Area at Area * 245; True when all 245 bytes were transferred.
bool ReadChannelRec(uint16_t area, ChannelRec& rec);
bool WriteChannelRec(uint16_t area, const ChannelRec& rec);

// After a node closed its handle on an area's chat file, with CHAT.DAT locked once: when the file
// at chatFilePath is gone (its last user erased it), the area's user count becomes 0.
void UpdateChannelRec(uint16_t area, std::string_view chatFilePath);

// The first area named Name (ignoring case; with partial, the first whose name contains Name):
// first the configured channels the caller's profile may enter, in record order, then the areas of
// the active nodes.
bool FindArea(std::string_view name, uint16_t& area, ChannelRec& rec, bool partial);
// True when the caller may enter area: any configured channel; a node's area only while it is
// private (type 2 or 4) and it is the caller's own or current one, or he is invited to it.
bool CanJoinChannel(uint16_t area, const ChannelRec& rec);

// Joins area: opens its chat file (handed out in chatFile), counts the user in, records the area in
// this node's name record and, unless quiet, announces the arrival. A free node's area is set up
// as this node's own area when it is this node's. Full is set when the channel's limit is reached
// (the caller stays where he was).
bool JoinArea(std::unique_ptr<TChatFile>& chatFile, uint16_t area, bool& full, bool quiet);
// Counts the user out of area (clearing a node's area whose last user leaves) and writes event 2
// to chatFile; fileName receives the area's chat file name.
bool LeaveArea(std::unique_ptr<TChatFile>& chatFile, std::string& fileName, uint16_t area);
// Moves the caller to area; with leaveOld the old area is left and its chat file closed.
bool ChangeArea(std::unique_ptr<TChatFile>& chatFile, uint16_t area, bool leaveOld, bool quiet);
// The end of the chat loop: leaves the current area with event 17.
void LeaveChat();

}  // namespace tv::chat
