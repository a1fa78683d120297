// The work of tvFILE for one processing slot: find a file area's files on disk, take their
// descriptions from a description file or from the sysop, and add or update their records in the
// file database, one log line per file and a summary per pass.
//
//   add pass (processing type Add, or a description file named): the drive scan into the
//     temporary ISAM file SCANFILE (ScanRec, key the file name), then every file the description
//     file lists, or the scan found, or the directory holds; then the NODEINFO.DAT file total;
//   update pass (otherwise): every file of the area's directory is updated when it has a record
//     and added when it has none.
//
// Each pass shows its window with its progress; Esc (or a click on the window's bottom line
// under its key text) stops it. Errors of single files go to the error report and the pass goes
// on; a failed NODEINFO.DAT and a full path list stop the program (filelog.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/descfiles.h"
#include "common/users.h"
#include "filedb/entry.h"
#include "filedb/filedb.h"
#include "filedb/options.h"
#include "isam/fileblock.h"
#include "platform/kit/window.h"
#include "platform/records.h"

namespace tv::filedb {

// SCANFILE.DAT: one file found by the scan.
struct ScanRec {
    le32s       Status;    // 0 (the engine's free chain)
    le32s       Size;
    le32        DosTime;   // packed DOS date (high word) and time of the file
    PString<12> Name;      // as the directory search returns it
    le32s       PathNode;  // the scan's directory of the file: its number in the scan's path list
};
static_assert(sizeof(ScanRec) == 29);
static_assert(offsetof(ScanRec, Size) == 4);
static_assert(offsetof(ScanRec, DosTime) == 8);
static_assert(offsetof(ScanRec, Name) == 12);
static_assert(offsetof(ScanRec, PathNode) == 25);

constexpr const char* kScanFileName = "SCANFILE";
constexpr size_t kPathNodeSize = 72;  // what one directory of the path list takes

struct FileCounters {
    int32_t Added = 0, Skipped = 0, Updated = 0;
};

// The description prompt: the sysop edits Desc and KeywordLine; false (Esc) leaves both as given.
using PromptFn = std::function<bool(const std::string& Name, const std::string& AreaName, uint16_t AreaNo,
                                    std::string& Desc, std::string& KeywordLine)>;

class TFileProcessor {
public:
    // The open databases and FILEAREA.DAT (mode 66) of the program.
    TFileProcessor(FileDB& db, TUsersDatabase& users, dos::Handle areaFile);
    ~TFileProcessor();
    TFileProcessor(const TFileProcessor&) = delete;
    TFileProcessor& operator=(const TFileProcessor&) = delete;

    FileCounters run;   // over the program's run (or since the last ResetRun)
    FileCounters pass;  // of the last pass
    PromptFn PromptDescription;
    void ResetRun() { run = {}; }

    // Runs the slot: the add pass or the update pass. False, with the error reported, when its
    // area is not one of the configuration's areas or its stored path could not be scanned.
    bool ProcessSlot(const FileOptionsRec& slot);

    // The steps, for the program and for tests; they work on the slot ProcessSlot (or UseSlot)
    // took.
    void UseSlot(const FileOptionsRec& slot) { opt_ = slot; }
    // Scans Path (with its subdirectories when Recurse) into SCANFILE; true when it found a file,
    // and the add pass then takes its files from the scan.
    bool ScanDrive(const std::string& Path, bool Recurse);
    void AddFiles(const FileAreaRec& AreaRec, uint16_t AreaNo);
    void UpdateFileArea(uint16_t AreaNo);
    // Adds Count to the file total of NODEINFO.DAT's master record, under its lock.
    void AddNodeInfoFiles(int32_t Count);
    // Erases SCANFILE.DAT and SCANFILE.IX and frees the path list.
    void DeleteScanFile();

    bool ScanMode() const { return scanMode_; }
    int32_t ScannedDirs() const { return scanDirs_; }
    int32_t ScannedFiles() const { return scanFiles_; }
    // The scan's directories in scan order; an area's own directory reads "#" + its number.
    std::vector<std::string> PathList() const;

private:
    struct PathNode;
    class PassWindow;

    bool ReadArea(uint16_t n, FileAreaRec& rec);
    std::string AreaName(uint16_t n);
    bool ValidArea(int32_t n) const;
    void ProcessFileEntry(bool LookUp);
    bool LocateFile(FileDataRec& rec, bool LookUp);
    void StoreFile(FileDataRec& rec);
    void ReadDescriptionFile(dos::TextReader& file);
    void AddScannedFiles();
    void AddDirectoryFiles(const FileAreaRec& AreaRec);
    void UpdateAreaFiles(const FileAreaRec& AreaRec, uint16_t AreaNo);
    void UpdateOneFile(const dos::SearchRec& s, uint16_t AreaNo);
    void FindUploader();
    void SetUploader(FileDataRec& rec) const;
    void Count(int32_t FileCounters::*which);
    void Status(const std::string& text);
    void LogFile(const char* head, const std::string& name, const char* what, uint16_t area);
    bool OpenScanFile(const char* failText);
    void CloseScanFile();
    void FreePaths();
    bool AddPathNode(const std::string& dir);
    void MarkAreaPaths();
    bool PollAbort(bool rightButton);

    FileDB& db_;
    TUsersDatabase& users_;
    dos::Handle areaFile_;
    FileOptionsRec opt_{};
    uint16_t currentArea_ = 0;
    FileAreaRec currentAreaRec_{};
    std::map<uint16_t, FileAreaRec> areas_;  // read once a run
    PendingEntry entry_;
    bool ownDescriptions_ = false;           // the add pass reads descriptions (file or prompt)
    std::string uploader_;                   // the slot's uploader as the users database has it
    int32_t uploaderNumber_ = 0;

    isam::Fileblock* scan_ = nullptr;
    bool scanMode_ = false;
    bool scanFileFailed_ = false;            // the last scan could not make or open SCANFILE
    int32_t scanDirs_ = 0, scanFiles_ = 0;
    std::vector<PathNode*> paths_;
    ScanRec scanRec_{};

    PassWindow* window_ = nullptr;           // the pass's window while it runs
};

}  // namespace tv::filedb
