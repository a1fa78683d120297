// tvFILE's processing slots: FileOptionsRec (one file area and how its files and descriptions
// are found), the two ways a slot is set to its defaults, and the command line, which fills slot 1
// for a batch run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/records.h"

namespace tv::filedb {

constexpr int kMaxSlots = 50;

// FileOptionsRec.ProcessType
constexpr uint8_t kProcessUpdate = 0;
constexpr uint8_t kProcessAdd = 1;
// FileOptionsRec.DescType
constexpr uint8_t kDescNone = 0;
constexpr uint8_t kDescPrompt = 1;
constexpr uint8_t kDescFromFile = 2;

struct FileOptionsRec {
    uint8_t     ProcessType;      // kProcessAdd, kProcessUpdate
    PString<64> DescFile;         // description file (FILES.BBS)
    uint8_t     UpdateStoredPath; // the update pass takes the stored path as the directory
    PString<64> StoredPath;
    uint8_t     ScanSubdirs;      // the scan walks the stored path's subdirectories
    uint8_t     AreaAfterDesc;    // an area number follows the description columns
    le16        FileArea;
    PString<30> AreaName;         // set by the options screen
    PString<25> Uploader;         // empty: none
    uint8_t     DescType;         // kDescNone, kDescPrompt, kDescFromFile
    uint8_t     ExtDesc;          // extended descriptions from the description lines
    uint8_t     KeepDownloads;    // the download count of the description file is kept
    uint8_t     MarkOffline;      // files not on disk are added, flagged offline
    uint8_t     UseToday;         // today's date instead of the file's
    uint8_t     CdRom;            // files flagged as on CD-ROM
    uint8_t     GenKeywords;      // keywords from the short description
    uint8_t     PromptDesc;       // the sysop types each description
    le16        NameStart, NameEnd, DescStart, DescEnd;  // columns of a description line, from 1
    uint8_t     Unused209[4];
    uint8_t     InUse;
};
static_assert(sizeof(FileOptionsRec) == 214);
static_assert(offsetof(FileOptionsRec, DescFile) == 1);
static_assert(offsetof(FileOptionsRec, UpdateStoredPath) == 66);
static_assert(offsetof(FileOptionsRec, StoredPath) == 67);
static_assert(offsetof(FileOptionsRec, ScanSubdirs) == 132);
static_assert(offsetof(FileOptionsRec, AreaAfterDesc) == 133);
static_assert(offsetof(FileOptionsRec, FileArea) == 134);
static_assert(offsetof(FileOptionsRec, AreaName) == 136);
static_assert(offsetof(FileOptionsRec, Uploader) == 167);
static_assert(offsetof(FileOptionsRec, DescType) == 193);
static_assert(offsetof(FileOptionsRec, ExtDesc) == 194);
static_assert(offsetof(FileOptionsRec, KeepDownloads) == 195);
static_assert(offsetof(FileOptionsRec, MarkOffline) == 196);
static_assert(offsetof(FileOptionsRec, UseToday) == 197);
static_assert(offsetof(FileOptionsRec, CdRom) == 198);
static_assert(offsetof(FileOptionsRec, GenKeywords) == 199);
static_assert(offsetof(FileOptionsRec, PromptDesc) == 200);
static_assert(offsetof(FileOptionsRec, NameStart) == 201);
static_assert(offsetof(FileOptionsRec, NameEnd) == 203);
static_assert(offsetof(FileOptionsRec, DescStart) == 205);
static_assert(offsetof(FileOptionsRec, DescEnd) == 207);
static_assert(offsetof(FileOptionsRec, Unused209) == 209);
static_assert(offsetof(FileOptionsRec, InUse) == 213);

// The defaults of program start, of a batch run and of the slots after an interactive run: the
// area name and the prompt flag are kept.
void ResetOptions(FileOptionsRec& slot);
// A slot the sysop adds on screen: as ResetOptions, but the area-after-description and keyword
// flags are kept too, and the uploader is the sysop's name trimmed and in capitals.
void ClearOptions(FileOptionsRec& slot, std::string_view sysopName);

// What the command line asked for besides slot 1.
struct FileCommandLine {
    bool interactive = true;  // no processing switch
    bool usage = false;       // /?, /H, an unknown switch, a bad value, or no /F
    bool mono = false, colour = false, noMouse = false, tall = false;
    std::string bad;          // the parameter that made the usage show, when one did
    int32_t area = 0;         // the number /F gave, as typed (the slot holds 0 for one beyond a Word)
    // A /D: or /S: path longer than the slot holds (64 characters), as the console shows it: such a
    // path is refused, since cut it would name another file or folder.
    std::string overlong;
};

// Parses the parameters into `slot` (whose defaults ResetOptions set). A description file that
// exists (looked for as the DOS layer finds it) selects descriptions from the file.
FileCommandLine ParseCommandLine(const std::vector<std::string>& args, FileOptionsRec& slot);

// The usage screen, line by line.
const std::vector<std::string>& UsageLines();

}  // namespace tv::filedb
