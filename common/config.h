// The configuration record BOARDCFG.DAT (one 4561-byte BoardConfigRec), the older 4549-byte layout
// that the display-file editor reads, the ways each program finds the BBS home directory, and the
// loader with the variant of every program.
//
// A program keeps one record for its whole run: board().Config, read by LoadBoardConfig.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/records.h"

namespace tv {

// One archiver definition of the configuration (136 bytes). Only the key letter and the
// description are read.
struct PackerRec {
    char Key;                 // blank = not defined
    PString<30> Description;
    uint8_t rest[104];
};
static_assert(sizeof(PackerRec) == 136);

// BOARDCFG.DAT. Bytes between the named fields belong to the configuration program.
struct BoardConfigRec {
    PString<5> Version;               // "400"
    PString<57> SysopName;
    PString<8> SystemId;
    PString<25> BbsPhone;
    PString<30> BbsName;
    PString<67> FileDbPath;           // ALLFILES
    PString<67> UserDbPath;           // ALLUSERS, USERCONF.DAT
    PString<67> NodeInfoPath;         // NODEINFO.DAT
    uint8_t reserved334[204];
    PString<67> ChatPath;             // chat files
    PString<67> LanguagePath;         // base of the language-dependent files
    uint8_t reserved674[13];
    uint8_t NetworkType;              // 0 single user, 1 NetWare, 2 DOS SHARE
    uint8_t DbSaveMode;               // 2 = databases opened with the save flag
    uint8_t reserved689;
    le16 ScrollbackSize;
    char ExtProtocolKeys[10];         // blank = not defined
    uint8_t reserved702[260];
    PString<12> ExtProtocolNames[10];
    uint8_t reserved1092[11];
    uint8_t NodeNumber;               // 0 = automatic when automatic node ids are on; <= 250
    uint8_t reserved1104;
    le16 NumFileAreas;                // sizes CONFDESC.DAT and SECLEVEL.DAT records
    le16 NumConferences;              // sizes SECLEVEL.DAT records and USERCONF.DAT blocks
    uint8_t reserved1109[2];
    le32s OptionFlags;                // kOptAutoNodeIds, kOptExtDescKeywords
    PString<40> DateMask;
    PString<40> TimeMask;
    uint8_t reserved1197[58];
    PString<14> SysopPassword;        // never logged, dumped or shown by the tools
    uint8_t SysopCheckMode;           // 0 no check, 2 refuse, else ask for the password
    uint8_t reserved1271[4];
    PackerRec Packers[10];
    uint8_t reserved2635[268];
    le16 ChatRingKB;
    le16 ChatPollTicks;
    le16 PChatPollTicks;
    uint8_t KeyTimeoutSecs;
    uint8_t ModerateRule;             // 0 owner or moderator, 1 owner, 2 moderator, else nobody
    le32s ChatOptions;                // kChatAliases, kChatJoinToggle, kChatUserTopics
    uint8_t reserved2915[2];
    PString<30> ModemName;
    le32s PortBaud;
    uint8_t CommPort;                 // 1-based; 0 = local session
    uint8_t PortIrq;
    uint8_t reserved2954;
    uint8_t UartOption1;              // bit 02h: RTS/CTS flow control
    uint8_t UartOption2;              // FIFO trigger level of a 16550A
    le16 PortBase;
    uint8_t reserved2959[2];
    le16 HangUpDelay;
    uint8_t reserved2963[6];
    uint8_t RingDetect;               // 0 ring indicator, 1 ring text, 2 carrier
    uint8_t reserved2970;
    uint8_t PortDriver;               // 0 UART, 1 extended INT 14h, 2 FOSSIL
    PString<40> RingText;
    uint8_t reserved3013[1298];
    uint8_t UartOption3;              // transmit burst of a UART port
    uint8_t reserved4312[49];
    uint8_t OverlayCache;             // 1 expanded memory, 2 extended memory, else none
    uint8_t NoDupNameCheck;           // 2 = adding a user skips the duplicate-name test
    uint8_t reserved4363[198];
};
static_assert(sizeof(BoardConfigRec) == 4561);
static_assert(offsetof(BoardConfigRec, Version) == 0);
static_assert(offsetof(BoardConfigRec, SysopName) == 6);
static_assert(offsetof(BoardConfigRec, SystemId) == 64);
static_assert(offsetof(BoardConfigRec, BbsPhone) == 73);
static_assert(offsetof(BoardConfigRec, BbsName) == 99);
static_assert(offsetof(BoardConfigRec, FileDbPath) == 130);
static_assert(offsetof(BoardConfigRec, UserDbPath) == 198);
static_assert(offsetof(BoardConfigRec, NodeInfoPath) == 266);
static_assert(offsetof(BoardConfigRec, ChatPath) == 538);
static_assert(offsetof(BoardConfigRec, LanguagePath) == 606);
static_assert(offsetof(BoardConfigRec, NetworkType) == 687);
static_assert(offsetof(BoardConfigRec, DbSaveMode) == 688);
static_assert(offsetof(BoardConfigRec, ScrollbackSize) == 690);
static_assert(offsetof(BoardConfigRec, ExtProtocolKeys) == 692);
static_assert(offsetof(BoardConfigRec, ExtProtocolNames) == 962);
static_assert(offsetof(BoardConfigRec, NodeNumber) == 1103);
static_assert(offsetof(BoardConfigRec, NumFileAreas) == 1105);
static_assert(offsetof(BoardConfigRec, NumConferences) == 1107);
static_assert(offsetof(BoardConfigRec, OptionFlags) == 1111);
static_assert(offsetof(BoardConfigRec, DateMask) == 1115);
static_assert(offsetof(BoardConfigRec, TimeMask) == 1156);
static_assert(offsetof(BoardConfigRec, SysopPassword) == 1255);
static_assert(offsetof(BoardConfigRec, SysopCheckMode) == 1270);
static_assert(offsetof(BoardConfigRec, Packers) == 1275);
static_assert(offsetof(BoardConfigRec, ChatRingKB) == 2903);
static_assert(offsetof(BoardConfigRec, ChatPollTicks) == 2905);
static_assert(offsetof(BoardConfigRec, PChatPollTicks) == 2907);
static_assert(offsetof(BoardConfigRec, KeyTimeoutSecs) == 2909);
static_assert(offsetof(BoardConfigRec, ModerateRule) == 2910);
static_assert(offsetof(BoardConfigRec, ChatOptions) == 2911);
static_assert(offsetof(BoardConfigRec, ModemName) == 2917);
static_assert(offsetof(BoardConfigRec, PortBaud) == 2948);
static_assert(offsetof(BoardConfigRec, CommPort) == 2952);
static_assert(offsetof(BoardConfigRec, PortIrq) == 2953);
static_assert(offsetof(BoardConfigRec, UartOption1) == 2955);
static_assert(offsetof(BoardConfigRec, UartOption2) == 2956);
static_assert(offsetof(BoardConfigRec, PortBase) == 2957);
static_assert(offsetof(BoardConfigRec, HangUpDelay) == 2961);
static_assert(offsetof(BoardConfigRec, RingDetect) == 2969);
static_assert(offsetof(BoardConfigRec, PortDriver) == 2971);
static_assert(offsetof(BoardConfigRec, RingText) == 2972);
static_assert(offsetof(BoardConfigRec, UartOption3) == 4311);
static_assert(offsetof(BoardConfigRec, OverlayCache) == 4361);
static_assert(offsetof(BoardConfigRec, NoDupNameCheck) == 4362);

constexpr uint32_t kBoardConfigSize = sizeof(BoardConfigRec);

// BoardConfigRec.OptionFlags bits.
constexpr int32_t kOptAutoNodeIds = 0x00008000;      // door start-up assigns the node number
constexpr int32_t kOptExtDescKeywords = 0x00080000;  // extended descriptions go into the keyword index
// BoardConfigRec.ChatOptions bits.
constexpr int32_t kChatAliases = 0x00000001;      // callers with an alias chat under it
constexpr int32_t kChatJoinToggle = 0x00000008;   // JOIN alone toggles main channel / own area
constexpr int32_t kChatUserTopics = 0x00000010;   // callers may set topics of configured channels

// The older 4549-byte layout read by the display-file editor: identical below offset 1197, the
// modem text 12 bytes earlier.
struct OldBoardConfigRec {
    uint8_t same[1197];               // as BoardConfigRec up to TimeMask
    uint8_t reserved1197[1708];
    PString<30> ModemName;
    uint8_t reserved2936[1613];
};
static_assert(sizeof(OldBoardConfigRec) == 4549);
static_assert(offsetof(OldBoardConfigRec, ModemName) == 2905);

constexpr uint32_t kOldBoardConfigSize = sizeof(OldBoardConfigRec);

// The fields the display-file editor uses, taken from the older layout into a current record
// (everything else zero).
void FromOldBoardConfig(const OldBoardConfigRec& old, BoardConfigRec& cfg);

// --- Home directory ----------------------------------------------------------------------------

// How a program finds the BBS home.
enum class HomeRule : uint8_t {
    CurrentDir,    // BOARDCFG.DAT by its bare name (the sysop tools)
    Environment,   // TVHOME (the UTI drivers)
    NodeWorkDir,   // two levels above a "TVWORK\NODE..." directory (the door)
};

// Sets board().Home by `rule` and returns it: "" for CurrentDir, else a full path ending in a
// separator. NodeWorkDir changes back to the directory it started in unless `stayInHome`.
const std::string& FindBbsHome(HomeRule rule, bool stayInHome = false);

// --- The loader --------------------------------------------------------------------------------

// The programs whose loaders differ (messages, exit codes, file mode, bytes read).
enum class ConfigProgram : uint8_t {
    Chat,      // home from the node work directory; console message, exit code 0
    SurvEdit,  // fatal stop "Unable to load BOARDCFG.DAT."
    File,      // its own fatal stop, given to LoadBoardConfig
    Draw,      // read-only, the older layout; console message, exit code 1
    Prompt,    // read-only; goes on with an all-zero record
    Node,      // version test first; console stop, exit code 1
    Pack,      // fatal stop, logged
    Uti,       // home from TVHOME; console message, exit code 1
    Wait,      // home from the node work directory, stays there; console message, exit code 0
};

// What a load attempt found. `message` is the program's failure text, empty on success.
struct ConfigLoadResult {
    bool ok = false;
    uint16_t ioResult = 0;    // DOS error of the failing step; 100 for a short read
    std::string message;
    int exitCode = 0;         // the code the program ends with after `message`
};

// Reads BOARDCFG.DAT into `cfg` as `program` does (finding the home first), without stopping.
ConfigLoadResult ReadBoardConfig(ConfigProgram program, BoardConfigRec& cfg);

// A program's own fatal stop (tvFILE's); it does not return.
using ConfigStop = void (*)(const std::string& message);

// Reads board().Config as `program` does; on failure reports and ends the program as that
// program does (`stop` for tvFILE, or to override the stop). tvPROMPT does not stop: it keeps an
// all-zero record and gets the I/O result back. Returns 0 on success.
uint16_t LoadBoardConfig(ConfigProgram program, ConfigStop stop = nullptr);

// True when every bit of `mask` is set in board().Config.OptionFlags.
bool HasConfigOption(int32_t mask);
// Clears the bits in the program's record only (the file is never written).
void ClearConfigOption(int32_t mask);

// --- The program's instance --------------------------------------------------------------------

struct BoardSetup {
    BoardConfigRec Config{};
    std::string Home;         // "" when the home is the current directory
    bool loaded = false;
};
BoardSetup& board();

// "dir" with the separator its form needs ("\" for DOS paths, "/" for Linux paths) when missing.
std::string WithTrailingSeparator(const std::string& dir);

}  // namespace tv
