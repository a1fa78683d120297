// NODEINFO.DAT, the shared blackboard of node states: 241-byte records, record 0 the master record
// with the system totals, record n + 1 the state of node n (nodes 0 to 250, 252 records in all).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/stamp.h"
#include "platform/records.h"

namespace tv {

constexpr int kNodeInfoRecSize = 241;
constexpr int kNodeInfoRecords = 252;
constexpr int kMaxNode = 250;

// Record 0 of NODEINFO.DAT. Bytes not named are left as the BBS wrote them.
struct NodeInfoMasterRec {
    PString<5> Version;          // "4.00"
    uint8_t    ActiveNodes[32];  // bit n set while node n is in use
    le32s      TotalCalls;
    le32s      TotalUsers;
    le32s      TotalFiles;
    le32s      TotalMessages;
    uint8_t    Reserved54[2];
    le16       BbsCounter;       // used by the BBS
    uint8_t    Reserved58[12];
    Stamp      Created;
    le32s      HighUserNumber;   // the next user gets a number above it
    uint8_t    ChatUsers;        // users in group chat
    uint8_t    Reserved81[160];
};
static_assert(sizeof(NodeInfoMasterRec) == 241);
static_assert(offsetof(NodeInfoMasterRec, ActiveNodes) == 6);
static_assert(offsetof(NodeInfoMasterRec, TotalCalls) == 38);
static_assert(offsetof(NodeInfoMasterRec, TotalUsers) == 42);
static_assert(offsetof(NodeInfoMasterRec, TotalFiles) == 46);
static_assert(offsetof(NodeInfoMasterRec, TotalMessages) == 50);
static_assert(offsetof(NodeInfoMasterRec, BbsCounter) == 56);
static_assert(offsetof(NodeInfoMasterRec, Created) == 70);
static_assert(offsetof(NodeInfoMasterRec, HighUserNumber) == 76);
static_assert(offsetof(NodeInfoMasterRec, ChatUsers) == 80);

// NodeInfoRec.Status
enum : uint8_t {
    kNodeDown = 0,
    kNodeUp = 1,
    kNodeSigningOn = 2,
    kNodeLoggedIn = 3,
    kNodeEvent = 4,
    kNodeMaintenance = 5,
    kNodeFax = 6,
};

// NodeInfoRec.Activity
enum : uint8_t {
    kActNone = 0,
    kActFileTransfer = 1,
    kActMessage = 2,
    kActDoor = 3,
    kActDos = 4,
    kActPrivateChat = 5,
    kActGroupChat = 6,
};

// NodeInfoRec.Flags
enum : int32_t {
    kNodePrinterLog = 0x00000001,
    kNodeSysopPages = 0x00000002,
    kNodeSystemBell = 0x00000004,
    kNodeKeyboard = 0x00000008,
    kNodeLocalNext = 0x00000010,
    kNodeScreenWrites = 0x00000020,
    kNodeEventNext = 0x00000040,
    kNodeDownNext = 0x00000080,
    kNodeDropCaller = 0x00000100,
    kNodePagingSysop = 0x00000200,
    kNodeOnlineLocal = 0x00000400,
    kNodeSysopNext = 0x00001000,
    kNodeEgaVga = 0x00002000,
    kNodeCapture = 0x00004000,
    kNodeMaintNext = 0x00008000,
};

// One node's entry in NODEINFO.DAT.
struct NodeInfoRec {
    PString<10> Security;
    uint8_t     Status;          // kNodeDown ...
    uint8_t     Activity;        // kActNone ...
    uint8_t     WindowState;     // 0 none, 1 one-line, 2 two-line status, 3 caller panel
    PString<25> CallerName;
    PString<30> CallerLocation;
    PString<50> LastCaller;      // "Initialized" in a fresh record
    le32s       UserNumber;      // compared with the chat's name record
    le32s       ConnectSpeed;    // at most 230400
    Stamp       TimeCalled;      // start of the current call
    Stamp       LastLogOff;
    Stamp       LogOffTime;
    le16        NodePages;       // pages waiting, at most 999
    uint8_t     Reserved150[4];
    le32s       Flags;           // kNodePrinterLog ...
    le32s       QuoteIndex;
    le32s       LowestSpeed;
    PString<20> ActivityText;
    le32s       TotalCalls;
    uint8_t     Reserved191[50];
};
static_assert(sizeof(NodeInfoRec) == 241);
static_assert(offsetof(NodeInfoRec, Status) == 11);
static_assert(offsetof(NodeInfoRec, Activity) == 12);
static_assert(offsetof(NodeInfoRec, WindowState) == 13);
static_assert(offsetof(NodeInfoRec, CallerName) == 14);
static_assert(offsetof(NodeInfoRec, CallerLocation) == 40);
static_assert(offsetof(NodeInfoRec, LastCaller) == 71);
static_assert(offsetof(NodeInfoRec, UserNumber) == 122);
static_assert(offsetof(NodeInfoRec, ConnectSpeed) == 126);
static_assert(offsetof(NodeInfoRec, TimeCalled) == 130);
static_assert(offsetof(NodeInfoRec, LastLogOff) == 136);
static_assert(offsetof(NodeInfoRec, LogOffTime) == 142);
static_assert(offsetof(NodeInfoRec, NodePages) == 148);
static_assert(offsetof(NodeInfoRec, Flags) == 154);
static_assert(offsetof(NodeInfoRec, QuoteIndex) == 158);
static_assert(offsetof(NodeInfoRec, LowestSpeed) == 162);
static_assert(offsetof(NodeInfoRec, ActivityText) == 166);
static_assert(offsetof(NodeInfoRec, TotalCalls) == 187);

}  // namespace tv

#include <string>

#include "common/typedfile.h"

namespace tv {

// The program's open NODEINFO.DAT with its master and own-node buffers.
struct NodeInfoState {
    TypedFile file;
    NodeInfoMasterRec master{};
    NodeInfoRec own{};
};
NodeInfoState& nodeInfo();

// The file's path: BoardConfigRec.NodeInfoPath + "NODEINFO.DAT", cut to 79.
std::string NodeInfoFileName();

// The door's opening: creates a missing file (252 records), opens it, and re-initialises the node
// records of a file with fewer than 252 records (result 0); otherwise the result is the number of
// records. Failures are fatal.
uint16_t OpenNodeInfo();
void CloseNodeInfo();

// The other programs' openings, which need the file to exist. They do not stop the program: the
// caller shows its own message (the texts below) and ends.
enum class NodeInfoOpen : uint8_t { Ok, Missing, Corrupt };
constexpr const char* kNodeInfoMissingNode = "Could not find NODEINFO.DAT file";
constexpr const char* kNodeInfoMissingPack = "Could not find NODEINFO.DAT";
constexpr const char* kNodeInfoCorrupt = "Corrupt NODEINFO.DAT file";
// The node manager's: node count := records - 1, accepted from 2 to 251.
NodeInfoOpen OpenNodeInfoForManager(int& nodeCount);
// The packer's: the file must exist.
NodeInfoOpen OpenNodeInfoExisting();
// The display-file editor's: read-only from `dir`, node count := records - 2, record 0 read into
// the master buffer. Missing, or without a whole master record (Corrupt), never a fatal stop: the
// editor prints "Could not find " + dir + "NODEINFO.DAT".
NodeInfoOpen OpenNodeInfoReadOnly(const std::string& dir, int& nodeCount);

// Record 0 into the master buffer; with lock it stays locked until WriteNodeInfoMaster.
bool ReadNodeInfoMaster(bool lock);
bool WriteNodeInfoMaster();
// Record node + 1; false, with nothing read or written, for a node outside 0 to 250.
bool ReadNodeRec(int node, NodeInfoRec& rec, bool lock);
bool WriteNodeRec(int node, const NodeInfoRec& rec);
// The record of BoardConfigRec.NodeNumber in the own-node buffer.
bool ReadOwnNodeRec(bool lock);
bool WriteOwnNodeRec();

// Rewrites records 1 to 251 as fresh node records; the master record is kept.
void InitNodeRecords();
// The current date and time; the date is read again until it is the same before and after the
// time, so that a stamp taken at midnight is consistent.
void NowStamp(Stamp& stamp);

}  // namespace tv
