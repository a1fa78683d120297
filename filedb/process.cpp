/*
 * Brings the file database into line with the files on disk, one processing slot at a time.
 * ProcessSlot chooses between two routes. On the first, ScanDrive indexes a directory tree in a
 * temporary ISAM file, and AddFiles takes names from a description file, that index or a directory
 * and passes each through ProcessFileEntry, LocateFile and StoreFile. On the second,
 * UpdateFileArea walks one directory and UpdateOneFile rewrites or adds a record for each file.
 * The routes share the slot copy opt_, the current window and the counters; the scan file and path
 * list live from ScanDrive to the end of AddFiles.
 */
#include "filedb/process.h"

#include <algorithm>
#include <cstring>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/ticktimer.h"
#include "common/typedfile.h"
#include "filedb/filelog.h"
#include "filedb/text.h"
#include "filedb/walker.h"
#include "filedb/words.h"
#include "isam/btree.h"
#include "isam/engine.h"
#include "isam/records.h"
#include "platform/clock.h"
#include "platform/kit/commands.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "platform/sigcleanup.h"
#include "toolui/status.h"

namespace tv::filedb {

namespace {

constexpr uint16_t kScanRecSize = sizeof(ScanRec);
constexpr uint8_t kScanKeyLen = 13;
constexpr int kAbortZone = 12;  // the columns of the bottom line whose click stops a pass

// Reads the engine's error number at the moment of the call, so it has to be called before another
// ISAM operation replaces that number.
std::string IsamText(const char* text) { return text + std::to_string(isam::engine().IsamError); }

// "C:\FILES" becomes "C:\FILES\", but a bare "C:" is left alone, since a backslash would turn the
// drive's current directory into its root. An empty path stays empty for the same kind of reason:
// a lone backslash would mean the root.
std::string WithBackslash(std::string p) {
    if (!p.empty() && p.back() != '\\' && p.back() != ':') p += '\\';
    return p;
}

// Upper case and with a trailing backslash: how two directories are compared.
std::string DirKey(std::string_view p) { return Upper(WithBackslash(std::string(Trim(p)))); }

// Joins the keywords that are set with single blanks, skipping empty places: "UTILITY", "" and
// "BEST" give "UTILITY BEST". SetKeywordLine takes such a line apart again.
std::string KeywordLine(const FileDataRec& rec) {
    std::string line;
    for (const auto& k : rec.Keywords) {
        if (k.empty()) continue;
        if (!line.empty()) line += ' ';
        line += k.str();
    }
    return line;
}

// All keywords are cleared first, so that a shorter line leaves none of the old words behind.
void SetKeywordLine(FileDataRec& rec, const std::string& line) {
    for (auto& k : rec.Keywords) k = "";
    GenerateKeywords(line, rec);
}

}  // namespace

// One directory of the scan's path list, in the heap as the scan makes it.
struct TFileProcessor::PathNode {
    PString<67> Dir;
    // Fills the node up to kPathNodeSize, the size with which nodes are both allocated and freed.
    uint8_t rest[kPathNodeSize - sizeof(PString<67>)];
};
static_assert(sizeof(PString<67>) <= kPathNodeSize);

// The window of a pass: its texts go into the screen at once; a terminal is refreshed at most
// every 50 ms, so that a pass over many files spends its time on the files.
class TFileProcessor::PassWindow : public kit::Window {
public:
    // Centres the window: width 71 on 80 columns runs from column 5 to 75. On failure the caller
    // goes on without a window and leaves window_ null, which is why users of window_ test it
    // first.
    bool Open(int width, int height, const std::string& title, const std::string& abortText) {
        int x1 = (screen().Cols() - width) / 2 + 1, y1 = (screen().Rows() - height) / 2 + 1;
        if (Init(x1, y1, x1 + width - 1, y1 + height - 1, kit::DefaultColors(), kit::wStandard | kit::wDoubleFrame) !=
            kit::kErrNone)
            return false;
        SetTitle(title);
        if (!abortText.empty()) AddHeader(abortText, kit::HeaderEdge::BottomCentre);
        Draw();
        Refresh(true);
        return true;
    }
    // Doesn't refresh the terminal itself, unlike Value; labels appear with the next flush.
    void Label(int row, int col, const std::string& text) { WriteAt(row, col, text, Attr(&kit::ColorSet::Text)); }
    void Value(int row, int col, const std::string& text) {
        WriteAt(row, col, text, Attr(&kit::ColorSet::Highlight));
        Refresh(false);
    }
    void Refresh(bool now) {
        if (!screen().HasTerminal()) return;
        // the tick counter's time: the local time can go back an hour
        int64_t t = clock().TickMs();
        // If the counter has gone backwards, the last condition forces a flush, as waiting for it
        // to catch up could freeze the display.
        if (!now && t - lastFlush_ < 50 && t >= lastFlush_) return;
        lastFlush_ = t;
        screen().Flush();
    }
    // Where the pass shows what it does with the file in hand.
    int statusRow = 4, statusCol = 33;
    // The click that stops a pass: the left button on the bottom frame line, in the 12 columns
    // around the middle.
    bool AbortClick(const MouseEvent& m) const {
        // With outer columns 5 to 75 the middle is 5 + 71 / 2 = 40, and clicks count from column
        // 34 to 45, which is 12 columns.
        int middle = OuterX1() + (OuterX2() - OuterX1() + 1) / 2;
        return m.button == 0 && m.row == OuterY2() && m.col >= middle - kAbortZone / 2 &&
               m.col <= middle + kAbortZone / 2 - 1;
    }

private:
    // Far enough in the past that an unforced refresh is due even when the tick counter stands at
    // 0.
    int64_t lastFlush_ = -1000;
};

// The database, the user base and the area file handle are borrowed: they must outlive this
// object, and the destructor doesn't close the handle.
TFileProcessor::TFileProcessor(FileDB& db, TUsersDatabase& users, dos::Handle areaFile)
    : db_(db), users_(users), areaFile_(areaFile) {}

// Closes the scan file but doesn't delete it from disk. The path nodes are raw memory and have to
// be freed by hand.
TFileProcessor::~TFileProcessor() {
    CloseScanFile();
    FreePaths();
}

// --- Areas, counters and the window ---------------------------------------------------------------

bool TFileProcessor::ValidArea(int32_t n) const { return n >= 1 && n <= int32_t(board().Config.NumFileAreas); }

bool TFileProcessor::ReadArea(uint16_t n, FileAreaRec& rec) {
    // Records are read once and then served from the map, since AreaName asks for one with each
    // line LogFile writes. A failed read stops the program and isn't remembered.
    auto it = areas_.find(n);
    if (it != areas_.end()) {
        rec = it->second;
        return true;
    }
    if (IoFailed(ReadFileAreaRec(areaFile_, n, rec))) {
        StopProgramIo(kFileAreaReadError);
        return false;
    }
    areas_[n] = rec;
    return true;
}

std::string TFileProcessor::AreaName(uint16_t n) {
    FileAreaRec rec{};
    return ReadArea(n, rec) ? rec.Name.str() : std::string();
}

// Takes a pointer to the counter's member so that one call raises the same counter for the pass
// and for the whole run. ProcessSlot and the passes clear only pass.
void TFileProcessor::Count(int32_t FileCounters::*which) {
    ++(pass.*which);
    ++(run.*which);
}

void TFileProcessor::Status(const std::string& text) {
    // Padding to 10 wipes what a longer text left behind, as when "Adding" follows "Skipping".
    if (window_) window_->Value(window_->statusRow, window_->statusCol, PadTo(text, 10));
}

void TFileProcessor::LogFile(const char* head, const std::string& name, const char* what, uint16_t area) {
    LogLine(std::string(head) + PadTo(name, 12) + what + Picture(area, 5) + " - " + AreaName(area));
}

// Empties the event queue until it meets something that stops the pass. Other keys and clicks are
// thrown away, so typing during a pass doesn't reach the next screen from here.
bool TFileProcessor::PollAbort(bool rightButton) {
    if (EndingSignal()) return true;  // the program is asked to end: the pass stops as with Esc
    InputEvent e;
    while (keyboard().EventPending() && keyboard().ReadEvent(e)) {
        if (!e.isMouse) {
            // Esc is accepted as the whole key code or as the character 0x1B in its low byte.
            if (e.key == kit::kKeyEsc || (e.key & 0xFF) == 0x1B) return true;
            continue;
        }
        if (e.mouse.kind != MouseEvent::Press) continue;
        if (rightButton && e.mouse.button == 2) return true;
        if (window_ && window_->AbortClick(e.mouse)) return true;
    }
    return false;
}

// Looks the user number up once per pass; SetUploader then copies it into each record without
// another search.
void TFileProcessor::FindUploader() {
    uploader_.clear();
    uploaderNumber_ = 0;
    if (opt_.Uploader.empty()) return;
    uploader_ = opt_.Uploader.str();
    uploaderNumber_ = UploaderNumber(users_, uploader_);
}

void TFileProcessor::SetUploader(FileDataRec& rec) const {
    // Without an uploader in the slot the record is left as it is, and the code that rewrites a
    // stored record fills in the old uploader instead.
    if (opt_.Uploader.empty()) return;
    rec.Uploader = uploader_;
    rec.UploaderNumber = uploaderNumber_;
}

// --- The slot ---------------------------------------------------------------------------------------

bool TFileProcessor::ProcessSlot(const FileOptionsRec& slot) {
    // The slot is copied because AddDirectoryFiles may fill in an empty StoredPath; the caller's
    // slot doesn't change.
    opt_ = slot;
    uint16_t area = opt_.FileArea;
    if (!ValidArea(area)) {
        ReportError("File area " + std::to_string(area) + " is not one of the " +
                    std::to_string(board().Config.NumFileAreas) + " file areas of the configuration.");
        return false;
    }
    pass = {};
    // An update slot that names a description file also takes the add route. StoreFile looks at
    // ProcessType later to decide whether a known file is rewritten or skipped.
    if (opt_.ProcessType == kProcessAdd || !opt_.DescFile.empty()) {
        FileAreaRec rec{};
        if (!ReadArea(area, rec)) return false;
        if (!opt_.StoredPath.empty()) {
            ScanDrive(opt_.StoredPath.str(), opt_.ScanSubdirs != 0);
            // without its scan the files of a stored path cannot be found: none is taken as missing
            if (scanFileFailed_) {
                LogLine("Area " + Picture(area, 5) + " - " + rec.Name.str() + "  not processed: " +
                        std::string(Trim(opt_.StoredPath.view())) + " could not be scanned");
                return false;
            }
        } else {
            // The result isn't needed: if the scan finds no files, scanMode_ is false and the add
            // pass looks in the directory itself.
            ScanDrive(rec.Path.str(), false);
        }
        AddFiles(rec, area);
    } else {
        UpdateFileArea(area);
    }
    return true;
}

// --- The scan ---------------------------------------------------------------------------------------

bool TFileProcessor::OpenScanFile(const char* failText) {
    isam::OpenFileBlock(scan_, kScanFileName, false, false, false, false);
    // Both the engine's result and the pointer are checked. On failure scan_ is set to null,
    // because the other methods take a non-null scan_ as an open file.
    if (isam::engine().IsamSucceeded && scan_) return true;
    ReportError(IsamText(failText));
    scan_ = nullptr;
    return false;
}

void TFileProcessor::CloseScanFile() {
    if (scan_) isam::CloseFileBlock(scan_);
    scan_ = nullptr;
}

void TFileProcessor::FreePaths() {
    // MemFree is given the same size that AddPathNode allocated.
    for (PathNode* p : paths_) MemFree(p, kPathNodeSize);
    paths_.clear();
}

void TFileProcessor::DeleteScanFile() {
    // The file is closed before its data and index parts are deleted, as an open file may not be
    // removable. Clearing scanMode_ keeps later lookups away from the index that is gone.
    CloseScanFile();
    dos::Delete(std::string(kScanFileName) + ".DAT");
    dos::Delete(std::string(kScanFileName) + ".IX");
    FreePaths();
    scanMode_ = false;
}

// Returns copies of the directories in scan order. After MarkAreaPaths an entry may read "#" and
// an area number instead of a path.
std::vector<std::string> TFileProcessor::PathList() const {
    std::vector<std::string> list;
    for (const PathNode* p : paths_) list.push_back(p->Dir.str());
    return list;
}

bool TFileProcessor::AddPathNode(const std::string& dir) {
    auto* node = static_cast<PathNode*>(MemAlloc(kPathNodeSize));
    if (!node) {
        StopProgram("Unable to allocate memory for path.  (Too many paths on drive)");
        return false;
    }
    // MemAlloc runs no constructor, so the node is zeroed before its string is assigned.
    std::memset(node, 0, kPathNodeSize);
    node->Dir = dir;
    paths_.push_back(node);
    return true;
}

// A directory that is some area's own directory reads "#" + the area's number: its files belong
// to that area and need no stored path. Where several areas share a directory, the slot's own
// area takes it, else the first of them.
void TFileProcessor::MarkAreaPaths() {
    std::map<std::string, uint16_t> areaDirs;
    // The counter is wider than 16 bits so that it can pass 65535; a uint16_t would wrap to 0
    // there and the loop would not end.
    for (uint32_t n = 1; n <= board().Config.NumFileAreas; ++n) {
        FileAreaRec rec{};
        // Read directly, not through ReadArea, so that a failed read only ends the list early and
        // doesn't stop the program. Areas read up to then still count.
        if (ReadFileAreaRec(areaFile_, n, rec) != 0) break;
        if (Trim(rec.Path.view()).empty()) continue;
        // emplace doesn't replace an entry, which lets the first area win. If areas 3 and 7 share
        // a directory, it reads "#3", but "#7" when the slot is for area 7.
        auto [it, added] = areaDirs.emplace(DirKey(rec.Path.view()), uint16_t(n));
        if (!added && n == opt_.FileArea) it->second = uint16_t(n);
    }
    for (PathNode* p : paths_) {
        auto it = areaDirs.find(DirKey(p->Dir.view()));
        if (it != areaDirs.end()) p->Dir = "#" + std::to_string(it->second);
    }
}

bool TFileProcessor::ScanDrive(const std::string& Path, bool Recurse) {
    // Everything an earlier scan left is dropped first. A false result can mean a bad path, no
    // files, a stop by the user or a failed scan file; only the last sets scanFileFailed_, which
    // ProcessSlot uses to tell it from the others.
    CloseScanFile();
    FreePaths();
    scanMode_ = false;
    scanFileFailed_ = false;
    scanDirs_ = scanFiles_ = 0;
    std::string path(Trim(Path));
    if (path.size() > kMaxDosDir) {
        LogLine("Directory " + path + " not scanned: its path is longer than DOS allows");
        return false;
    }
    // a trailing backslash goes, except after a drive ("C:\" is the root)
    if (path.size() >= 3 && path.back() == '\\' && !(path.size() == 3 && path[1] == ':')) path.pop_back();
    if (path.empty() || !dos::DirExists(path)) return false;

    PassWindow w;
    bool shown = w.Open(71, 7, " Scanning Drive ", " ESC Cancel ");
    if (shown) {
        w.Label(2, 2, "Path:");
        w.Label(4, 2, "File:");
        w.Label(4, 27, "Directories:");
        w.Label(4, 49, "Files:");
        w.Value(4, 40, Picture(0, 6));
        w.Value(4, 56, Picture(0, 6));
    }
    // The window is a local variable, so each way out from here on has to put the former pointer
    // back, or window_ would point to a window that no longer exists.
    PassWindow* outer = window_;
    window_ = shown ? &w : nullptr;

    isam::KeyDescrSet keys{};
    // Key descriptions count from 1. Duplicates are allowed because the same file name can occur
    // in several directories of one tree.
    keys[1].KeyLen = kScanKeyLen;
    keys[1].AllowDups = 1;
    isam::CreateFileBlock(kScanFileName, kScanRecSize, 1, keys);
    if (!isam::engine().IsamSucceeded) {
        ReportError(IsamText("BTree: Creating ScanFile.  IsamError: "));
        scanFileFailed_ = true;
        window_ = outer;
        return false;
    }
    if (!OpenScanFile("BTree: Opening ScanFile.  IsamError: ")) {
        scanFileFailed_ = true;
        window_ = outer;
        return false;
    }

    TDirWalker walker;
    walker.Mask = dos::kAttrDirectory | dos::kAttrArchive;
    walker.Log = [](std::string_view line) { LogLine(line); };
    walker.VisitProc = [&](const dos::SearchRec& s, const std::string& dir) {
        if (PollAbort(false)) walker.Abort = 1;
        if (s.Attr & dos::kAttrDirectory) {
            ++scanDirs_;
            if (window_) {
                window_->Value(2, 8, PadTo(dir + s.Name, 64));
                window_->Value(4, 40, Picture(scanDirs_, 6));
            }
            return;
        }
        // Empty files aren't indexed; LocateFile treats them as missing too when it looks on disk
        // without a scan.
        if (s.Size == 0) return;
        ++scanFiles_;
        if (window_) {
            window_->Value(4, 8, PadTo(s.Name, 12));
            window_->Value(4, 56, Picture(scanFiles_, 6));
        }
        // Only the last node is compared, so files that follow one another in one directory share
        // a node. Coming back to an earlier directory makes a second node for it, which does no
        // harm.
        if (paths_.empty() || paths_.back()->Dir.view() != dir) {
            if (!AddPathNode(dir)) {
                walker.Abort = 1;
                return;
            }
        }
        ScanRec rec{};
        // The record holds a signed 32-bit size, so a file of 3,000,000,000 bytes is stored as
        // 2,147,483,647 and not as a negative number.
        rec.Size = int32_t(std::min<uint32_t>(s.Size, INT32_MAX));
        rec.DosTime = s.Time;
        rec.Name = s.Name;
        // An index into paths_ counted from 0, so nodes must keep their order as long as the scan
        // file is in use.
        rec.PathNode = int32_t(paths_.size() - 1);
        int32_t ref = 0;
        // AddRec sets ref to the new record's place, which the key added below must carry.
        isam::AddRec(scan_, ref, &rec);
        if (!isam::engine().IsamSucceeded) {
            ReportError(IsamText("BTError: Adding Record to ScanFile.  IsamError: "));
            return;
        }
        isam::AddKey(scan_, 1, ref, s.Name);
        if (!isam::engine().IsamSucceeded) ReportError(IsamText("BTError: Adding Key to ScanFile.  IsamError: "));
    };
    walker.Walk(path, Recurse);
    // Has to wait until the walk is over: the visitor compares real directory names with the last
    // node, and a node already changed to "#5" would not match.
    MarkAreaPaths();
    window_ = outer;
    // A partial index would make files the scan never reached look missing, so a stopped scan is
    // deleted whole.
    if (walker.Abort == 1) {
        DeleteScanFile();
        return false;
    }
    scanMode_ = scanFiles_ > 0;
    // a scan with files stays open for the add pass: held, no other run can make its own in its
    // place
    if (!scanMode_) CloseScanFile();
    return scanMode_;
}

// --- The add pass -----------------------------------------------------------------------------------

void TFileProcessor::AddFiles(const FileAreaRec& AreaRec, uint16_t AreaNo) {
    // These start as the slot's area, but a number in the description file can change them during
    // the pass.
    currentArea_ = AreaNo;
    currentAreaRec_ = AreaRec;
    entry_.Reset();
    FindUploader();
    // Normally the scan file is still open from ScanDrive; it is opened again only if it has been
    // closed in between.
    if (scanMode_ && !scan_ && !OpenScanFile("BTree: Opening ScanFile.  IsamError: ")) {
        FreePaths();
        scanMode_ = false;
        return;
    }
    dos::TextReader descFile;
    bool fromFile = false;
    if (!opt_.DescFile.empty()) {
        uint16_t e = descFile.Open(opt_.DescFile.view());
        if (e == 0) {
            fromFile = true;
        } else {
            // A description file that can't be opened doesn't end the pass: fromFile stays false
            // and the files found on disk are added without it.
            IoFailed(e);
            ReportError("Unable to open description file " + opt_.DescFile.str() + ".  IoError: " + std::to_string(e) +
                        (scanMode_ ? "  The files found on disk are added." : "  The files of the directory are added."));
        }
    }

    PassWindow w;
    bool shown = w.Open(67, 6, " Adding Files ", "");
    if (shown) {
        w.Label(2, 1, "  Area:");
        w.Value(2, 9, Picture(AreaNo, 5) + " - " + PadTo(AreaRec.Name.view(), 40));
        w.Label(4, 1, "  File:");
        w.Label(4, 25, "Status:");
    }
    PassWindow* outer = window_;
    window_ = shown ? &w : nullptr;
    pass = {};
    TickTimerRec timer;
    StartTimer(timer, kMaxTimerTicks);

    // Tells StoreFile whether this pass brings descriptions. If not, an update keeps the stored
    // text and doesn't replace it with an empty one.
    ownDescriptions_ = fromFile || opt_.PromptDesc;
    // The description file comes first, then the scan index. With prompting on and no description
    // file, the directory is walked even if a scan exists.
    if (fromFile) ReadDescriptionFile(descFile);
    else if (scanMode_ && !opt_.PromptDesc) AddScannedFiles();
    else AddDirectoryFiles(AreaRec);
    descFile.Close();

    int32_t total = pass.Added + pass.Skipped + pass.Updated;
    LogLine("   Added: " + std::to_string(pass.Added));
    LogLine(" Skipped: " + std::to_string(pass.Skipped));
    LogLine(" Updated: " + std::to_string(pass.Updated));
    // The added second avoids a division by zero in a very short pass: 30 files in 59 seconds give
    // 30 * 60 / 60 = 30 a minute. The 64-bit product can't overflow.
    LogLine("    Rate: " + std::to_string(int64_t(total) * 60 / (TimerElapsedSecs(timer) + 1)) + "/min.");
    // Only new records raise the total; updated and skipped files are in it already or never were.
    AddNodeInfoFiles(pass.Added);
    window_ = outer;
    w.Done();
    if (screen().HasTerminal()) screen().Flush();
    // The scan belongs to this one pass. Its file, nodes and flag go together, so the next slot
    // can't look up names in the old index.
    CloseScanFile();
    FreePaths();
    scanMode_ = false;
}

void TFileProcessor::ReadDescriptionFile(dos::TextReader& file) {
    // The size serves only the progress bar.
    const uint32_t size = uint32_t(FileSizeByName(opt_.DescFile.view()));
    toolui::TProgressBar bar;
    if (window_) bar.Init(window_->X1() + 3, window_->Y1() + 5, 61);
    const int nameStart = opt_.NameStart, nameEnd = opt_.NameEnd;
    const int descStart = opt_.DescStart, descEnd = opt_.DescEnd;
    std::string line;
    bool aborted = false;
    while (!aborted) {
        if (!file.ReadLine(line)) {
            if (file.Failed()) {
                // If the DOS layer has no code for the failure, a general read fault is reported
                // so that the error doesn't show as 0.
                IoFailed(dos::LastError().code ? dos::LastError().code : dos::kReadFault);
                ReportError("DOS ERROR - Reading Description File - IoError:" + std::to_string(LastIoError()));
                aborted = true;
            }
            break;
        }
        if (window_) {
            bar.Update(size, file.Position());
            window_->Refresh(false);
        }
        if (PollAbort(false)) {
            aborted = true;
            break;
        }
        if (Trim(line).empty()) {
            // A blank line closes the entry in hand. If none is open, ProcessFileEntry finds no
            // name and only clears the entry.
            ProcessFileEntry(true);
            continue;
        }
        // Columns come from the slot; with the defaults the name is taken from 1 to 12 and the
        // description from 36 to 77.
        std::string name = Columns(line, nameStart, nameEnd);
        std::string desc(Trim(Columns(line, descStart, descEnd)));
        // One leading bar is removed. A second one stays and is recognised further down.
        if (!desc.empty() && desc[0] == '|') desc.erase(0, 1);
        if (IsFileName(name)) {
            // A new name is what ends the previous file's description, so that file is stored
            // first. Setting the name before this call would store the old text under the new
            // name.
            ProcessFileEntry(true);
            entry_.Name = name;
            // Most simply, a name line ends here with its description taken. One that contains
            // "Dls:" goes on to the area and download checks below.
            if (desc.find("Dls:") == std::string::npos) {
                entry_.AppendDescription(desc);
                continue;
            }
        }
        // The area is looked for right after the last description column: with an end of 77 it
        // starts at index 77, which is column 78. A shorter line has none.
        if (opt_.AreaAfterDesc && line.size() > size_t(std::max(descEnd, 0))) {
            std::string after(Trim(std::string_view(line).substr(size_t(std::max(descEnd, 0)))));
            if (!after.empty()) {
                int32_t n = DigitsValue(after);
                if (ValidArea(n)) {
                    FileAreaRec rec{};
                    if (!ReadArea(uint16_t(n), rec)) return;
                    // The change applies to the entry in hand, which isn't stored until later, and
                    // to those after it until another number is read.
                    currentArea_ = uint16_t(n);
                    currentAreaRec_ = rec;
                } else {
                    ReportError("File area " + dos::PrintableName(after) + " after the description is not one of the " +
                                std::to_string(board().Config.NumFileAreas) + " file areas; area " +
                                std::to_string(currentArea_) + " is kept.");
                }
            }
        }
        size_t dl = desc.find("DWNLDS:");
        if (dl != std::string::npos) {
            // Skips the 7 characters of the marker and reads at most 5 more: "DWNLDS: 123" gives
            // 123. Five digits can't overflow std::stol, and a count above 65535 is held at 65535.
            // Anything but digits counts as 0.
            std::string count(Trim(std::string_view(desc).substr(dl + 7, 5)));
            bool digits = !count.empty() && std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; });
            entry_.Downloads = digits ? uint16_t(std::min<long>(std::stol(count), 65535)) : 0;
            entry_.AppendDescription(desc);
            continue;
        }
        // Text belongs to the open entry. If no name has been read, ordinary text has nowhere to
        // go and the call below only clears the entry.
        if (desc.empty() || desc[0] == '|' || !entry_.Name.empty()) entry_.AppendDescription(desc);
        else ProcessFileEntry(true);
    }
    // The last file has no later line to close it, so it is stored here. After a stop or a read
    // error its description may be incomplete and it is dropped.
    if (!aborted) ProcessFileEntry(true);
    entry_.Reset();
    if (window_) bar.Done();
}

void TFileProcessor::AddScannedFiles() {
    // Puts the key position at the start, so NextKey goes through all files in name order.
    isam::ResetKeyPosition(scan_, 1);
    for (;;) {
        if (PollAbort(false)) break;
        int32_t ref = 0;
        std::string key;
        isam::NextKey(scan_, 1, ref, key);
        if (!isam::engine().IsamSucceeded) {
            // Running out of larger keys is the normal end of the index; any other error is
            // reported.
            if (isam::engine().IsamError != isam::kErrNoLarger)
                ReportError(IsamText("B-Tree: NextKey on ScanFile.  IsamError: "));
            break;
        }
        isam::GetRec(scan_, ref, &scanRec_);
        if (!isam::engine().IsamSucceeded) {
            ReportError(IsamText("B-Tree: GetRec on ScanFile.  IsamError: "));
            continue;
        }
        entry_.Name = scanRec_.Name.str();
        // The record is already in scanRec_, so no lookup is asked for. A search by name could
        // return a different file where two directories hold the same name.
        ProcessFileEntry(false);
    }
}

void TFileProcessor::AddDirectoryFiles(const FileAreaRec& AreaRec) {
    // Fills in the slot copy only, so that the walk below has one place to take its directory
    // from.
    if (opt_.StoredPath.empty()) opt_.StoredPath = WithBackslash(AreaRec.Path.str());
    TDirWalker walker;
    walker.Mask = dos::kAttrArchive;
    walker.Log = [](std::string_view line) { LogLine(line); };
    walker.VisitProc = [&](const dos::SearchRec& s, const std::string&) {
        if (PollAbort(false)) {
            walker.Abort = 1;
            return;
        }
        int32_t ref = 0;
        // Files the slot's area already holds are passed over silently, without a log line or a
        // count.
        if (db_.FindKey(kFileKeyNameArea, ref, NameAreaKey(s.Name, opt_.FileArea))) return;
        entry_.Name = s.Name;
        ProcessFileEntry(true);
    };
    walker.Walk(opt_.StoredPath.str(), false);
}

// --- One file ---------------------------------------------------------------------------------------

bool TFileProcessor::LocateFile(FileDataRec& rec, bool LookUp) {
    // With a scan the file is sought in its index; otherwise directly in the current area's
    // directory. A false result means the file isn't there or couldn't be looked up, and
    // ProcessFileEntry then skips it or marks it offline.
    if (scanMode_) {
        if (LookUp) {
            int32_t ref = 0;
            isam::FindKey(scan_, 1, ref, rec.Name.view());
            if (!isam::engine().IsamSucceeded) {
                // a name the scan did not find is not on disk, whatever the last file was
                if (isam::IsamErrorKind() != 1) ReportError(IsamText("B-Tree: FindKey on ScanFile.  IsamError: "));
                return false;
            }
            isam::GetRec(scan_, ref, &scanRec_);
            if (!isam::engine().IsamSucceeded) {
                ReportError(IsamText("B-Tree: GetRec on ScanFile.  IsamError: "));
                return false;
            }
        }
        // When today's date is wanted, the stamp ProcessFileEntry has already set is left in
        // place.
        if (!opt_.UseToday) rec.FileDate = StampFromDos(scanRec_.DosTime);
        rec.Size = scanRec_.Size;
        int32_t node = scanRec_.PathNode;
        if (node >= 0 && size_t(node) < paths_.size()) {
            std::string dir = paths_[size_t(node)]->Dir.str();
            // "#12" sends the file to area 12 and leaves its stored path empty; any other text is
            // a directory and becomes the stored path, with the area unchanged.
            if (!dir.empty() && dir[0] == '#') rec.Area = uint16_t(DigitsValue(Trim(dir.substr(1, 5))));
            else rec.StoredPath = dir;
        }
        return true;
    }
    std::string dir(Trim(currentAreaRec_.Path.view()));
    if (dir.empty()) return false;
    std::string full = WithBackslash(dir) + rec.Name.str();
    if (full.size() > kMaxDosPath) {
        LogLine("File  " + full + "  not looked for: its path is longer than DOS allows");
        return false;
    }
    dos::SearchRec s;
    if (dos::FindFirst(full, dos::kAttrHidden, s) != 0 || s.Size == 0) return false;
    rec.Size = int32_t(std::min<uint32_t>(s.Size, INT32_MAX));
    if (!opt_.UseToday) rec.FileDate = StampFromDos(s.Time);
    return true;
}

void TFileProcessor::ProcessFileEntry(bool LookUp) {
    if (entry_.Name.empty()) {
        entry_.Reset();
        return;
    }
    if (window_) window_->Value(4, 10, PadTo(entry_.Name, 12));
    FileDataRec rec{};
    // Both stamps start as the present moment; LocateFile replaces the file date unless the slot
    // asks for today's.
    rec.FileDate = rec.UploadDate = StampNow();
    rec.Name = entry_.Name;
    rec.ShortDesc = entry_.BuildShortDesc();
    if (opt_.GenKeywords) GenerateKeywords(rec.ShortDesc.view(), rec);
    rec.Downloads = opt_.KeepDownloads ? entry_.Downloads : 0;
    SetUploader(rec);
    if (opt_.CdRom) rec.Flags = kFileOnCdRom;
    rec.Area = currentArea_;
    rec.Reserved160 = 0;
    if (opt_.PromptDesc && PromptDescription) {
        std::string desc = rec.ShortDesc.str(), keywords = KeywordLine(rec);
        // Only an accepted prompt changes the record; otherwise the description and keywords built
        // above stay.
        if (PromptDescription(rec.Name.str(), currentAreaRec_.Name.str(), currentArea_, desc, keywords)) {
            rec.ShortDesc = desc;
            SetKeywordLine(rec, keywords);
        }
    }
    // One line of up to 70 characters needs no extended text, as the short description serves for
    // it.
    if (opt_.ExtDesc && (entry_.LineCount > 1 || entry_.Lines[0].size() > 70)) {
        std::string text = entry_.ExtendedText();
        // A text beyond the limit is left out whole, not cut, because SetExtDesc would refuse it.
        SetExtDesc(rec, text.size() > kMaxExtDesc ? std::string() : text);
    }

    if (!LocateFile(rec, LookUp)) {
        if (!opt_.MarkOffline) {
            LogFile("File  ", rec.Name.str(), "  skipped  ", rec.Area);
            Count(&FileCounters::Skipped);
            Status("Skipping");
            entry_.Reset();
            return;
        }
        // Added to the flags already set, so a missing file can be marked as on CD-ROM and offline
        // at once.
        rec.Flags = uint16_t(rec.Flags | kFileOffline);
    }
    StoreFile(rec);
    entry_.Reset();
}

void TFileProcessor::StoreFile(FileDataRec& rec) {
    int32_t ref = 0;
    // The search uses the record's area, which LocateFile may have changed; StoreFile therefore
    // has to come after it.
    if (!db_.FindKey(kFileKeyNameArea, ref, NameAreaKey(rec.Name.view(), rec.Area))) {
        Status("Adding");
        if (!db_.AddRecord(ref, &rec)) {
            ReportError(IsamText("BTree: Adding File to FileDB.  IsamError: "));
            return;
        }
        Count(&FileCounters::Added);
        LogFile("File  ", rec.Name.str(), "  added to ", rec.Area);
        return;
    }
    if (opt_.ProcessType != kProcessUpdate) {
        LogFile("File  ", rec.Name.str(), "  skipped  ", rec.Area);
        Count(&FileCounters::Skipped);
        Status("Skipping");
        return;
    }
    Status("Updating");
    FileDataRec old{};
    db_.GetRec(ref, &old);
    if (!isam::engine().IsamSucceeded) {
        ReportError(IsamText("BTree: GetRec OldFileData on FileDB.  IsamError: "));
        return;
    }
    if (!old.StoredPath.empty() && old.StoredPath.view() == rec.StoredPath.view()) rec.Area = old.Area;
    // The stored count is kept for a known file whatever the slot says, so KeepDownloads matters
    // only for new records.
    rec.Downloads = old.Downloads;
    // the file was uploaded once: its date and uploader stay
    rec.UploadDate = old.UploadDate;
    // without a description of its own (no description file could be read) the stored one stays
    if (!ownDescriptions_) {
        rec.ShortDesc = old.ShortDesc.str();
        std::memcpy(rec.Keywords, old.Keywords, sizeof rec.Keywords);
        SetExtDesc(rec, ExtDescText(old));
    }
    if (opt_.Uploader.empty()) {
        rec.Uploader = old.Uploader.str();
        rec.UploaderNumber = old.UploaderNumber;
    }
    if (!db_.RewriteRecord(&old, &rec)) {
        ReportError(IsamText("BTree: Updating Record in FileDB.  IsamError: "));
        return;
    }
    Count(&FileCounters::Updated);
    LogFile("File: ", rec.Name.str(), "  updated  ", rec.Area);
}

// --- The update pass --------------------------------------------------------------------------------

void TFileProcessor::UpdateFileArea(uint16_t AreaNo) {
    FileAreaRec area{};
    if (!ReadArea(AreaNo, area)) return;
    currentArea_ = AreaNo;
    currentAreaRec_ = area;
    FindUploader();
    PassWindow w;
    bool shown = w.Open(60, 8, " Updating File Area ", " ESC Cancel ");
    if (shown) {
        w.Label(2, 1, "  Area:");
        w.Value(2, 9, Picture(AreaNo, 5) + " - " + PadTo(area.Name.view(), 30));
        w.Label(4, 1, "  File:");
        w.Label(6, 1, "Status:");
        // Status is shown on row 6 here, below the file name, where the other windows' default
        // place would not fit the layout.
        w.statusRow = 6;
        w.statusCol = 10;
        if (fileLog().InteractiveMode) toolui::ShowKeyLine("[ESC] Cancel");
    }
    PassWindow* outer = window_;
    window_ = shown ? &w : nullptr;
    pass = {};
    TickTimerRec timer;
    StartTimer(timer, kMaxTimerTicks);
    UpdateAreaFiles(area, AreaNo);
    LogLine(" Updated: " + std::to_string(pass.Updated));
    LogLine("    Rate: " + std::to_string(int64_t(pass.Updated) * 60 / (TimerElapsedSecs(timer) + 1)));
    window_ = outer;
    w.Done();
    if (screen().HasTerminal()) screen().Flush();
}

void TFileProcessor::UpdateAreaFiles(const FileAreaRec& AreaRec, uint16_t AreaNo) {
    // The stored path replaces the area's directory only if it is both named and switched on.
    std::string dir(Trim(opt_.UpdateStoredPath && !opt_.StoredPath.empty() ? opt_.StoredPath.view() : AreaRec.Path.view()));
    if (dir.empty()) return;
    TDirWalker walker;
    walker.Mask = 0;
    walker.Log = [](std::string_view line) { LogLine(line); };
    walker.VisitProc = [&](const dos::SearchRec& s, const std::string&) {
        // Unlike the other passes, this one is also stopped by the right mouse button.
        if (PollAbort(true)) {
            walker.Abort = 1;
            return;
        }
        UpdateOneFile(s, AreaNo);
        if (fileLog().InteractiveMode) toolui::ShowClock();
    };
    walker.Walk(dir, false);
}

void TFileProcessor::UpdateOneFile(const dos::SearchRec& s, uint16_t AreaNo) {
    if (window_) window_->Value(4, 10, PadTo(s.Name, 12));
    FileDataRec old{};
    int32_t ref = 0;
    bool found = db_.FindKey(kFileKeyNameArea, ref, NameAreaKey(s.Name, AreaNo));
    // Not finding the name is the normal case for a new file. After any other error the file is
    // left alone, since adding it might make a second record for it.
    if (!found && isam::IsamErrorKind() != 1) {
        ReportError(IsamText("BTree: FindKey  IsamError: "));
        return;
    }
    if (found) {
        db_.GetRec(ref, &old);
        if (!isam::engine().IsamSucceeded) {
            ReportError(IsamText("BTree: GetRec OldFileData on FileDB.  IsamError: "));
            return;
        }
    }
    FileDataRec rec{};
    rec.Name = s.Name;
    rec.Area = AreaNo;
    rec.Size = int32_t(std::min<uint32_t>(s.Size, INT32_MAX));
    // as a directory, with its backslash, as the scan and the add pass write it
    if (opt_.UpdateStoredPath && !opt_.StoredPath.empty())
        rec.StoredPath = WithBackslash(std::string(Trim(opt_.StoredPath.view())));
    SetUploader(rec);
    rec.FileDate = opt_.UseToday ? StampNow() : StampFromDos(s.Time);
    // Kept only for files without a record: they get the empty stamp, six 0xFF bytes, while known
    // files take their old upload date below.
    rec.UploadDate = EmptyStamp();
    bool prompted = false;
    if (opt_.PromptDesc && PromptDescription) {
        std::string desc = found ? old.ShortDesc.str() : std::string();
        std::string keywords = found ? KeywordLine(old) : std::string();
        // The result isn't looked at; whatever the description and keywords hold afterwards goes
        // into the record.
        PromptDescription(rec.Name.str(), AreaName(AreaNo), AreaNo, desc, keywords);
        rec.ShortDesc = desc;
        SetKeywordLine(rec, keywords);
        prompted = true;
    }
    if (found) {
        rec.Downloads = old.Downloads;
        uint16_t flags = old.Flags;
        // The CD-ROM flag follows the slot both ways, so running without it clears an earlier
        // mark. Stored flags of 0x30, CD-ROM and offline, end as 0 when the slot doesn't set
        // CD-ROM.
        flags = opt_.CdRom ? uint16_t(flags | kFileOnCdRom) : uint16_t(flags & ~kFileOnCdRom);
        // the file is in the directory, so it is not offline
        rec.Flags = uint16_t(flags & ~kFileOffline);
        if (!prompted) {
            std::memcpy(rec.Keywords, old.Keywords, sizeof rec.Keywords);
            rec.ShortDesc = old.ShortDesc.str();
        }
        // The extended description is carried over even after a prompt, which asks only for the
        // short text and the keywords.
        SetExtDesc(rec, ExtDescText(old));
        rec.UploadDate = old.UploadDate;
        if (opt_.Uploader.empty()) {
            rec.Uploader = old.Uploader.str();
            rec.UploaderNumber = old.UploaderNumber;
        }
        Status("Updating");
        if (!db_.RewriteRecord(&old, &rec)) {
            ReportError(IsamText("BTree: Updating Record in FileDB.  IsamError: "));
            return;
        }
        LogFile("File  ", rec.Name.str(), "  updated  ", AreaNo);
        Count(&FileCounters::Updated);
        return;
    }
    rec.Flags = opt_.CdRom ? kFileOnCdRom : 0;
    Status("Adding  ");
    if (!db_.AddRecord(ref, &rec)) {
        ReportError(IsamText("BTree: Adding Record  IsamError: "));
        return;
    }
    LogFile("File  ", rec.Name.str(), "  added    ", AreaNo);
    Count(&FileCounters::Added);
}

// --- NODEINFO.DAT -----------------------------------------------------------------------------------

void TFileProcessor::AddNodeInfoFiles(int32_t Count) {
    if (Count == 0) return;  // nothing to add: the file is left alone
    std::string name = NodeInfoFileName();
    dos::Handle h = dos::kNoHandle;
    uint16_t e = dos::Open(name, kFileModeShared, h);
    if (e != 0) {
        IoFailed(e);
        StopProgram("Unable to update \"NODEINFO.DAT\". IoErr:" + std::to_string(e));
        return;
    }
    // The total is read, raised and written back under one lock, so that another node's addition
    // in between isn't lost.
    if (!LockRegionRetry(h, name, 0, kNodeInfoRecSize)) {
        // If the engine shows no error of its own, one is set so that the message below carries a
        // number.
        if (isam::engine().IsamSucceeded) isam::IsamSetError(10335);  // the engine's failed region lock
        dos::Close(h);
        StopProgram("Unable to lock \"NODEINFO.DAT\".  IsamError:" + std::to_string(isam::engine().IsamError));
        return;
    }
    NodeInfoMasterRec master{};
    uint32_t done = 0;
    e = dos::ReadAt(h, 0, &master, sizeof master, done);
    // A short read counts as a failure; otherwise a partly filled record would be written back
    // over the whole one.
    if (e == 0 && done != sizeof master) e = 100;
    if (e == 0) {
        master.TotalFiles = master.TotalFiles + Count;
        e = dos::WriteAt(h, 0, &master, sizeof master, done);
        if (e == 0 && done != sizeof master) e = dos::kWriteFault;
    }
    // The lock and the handle are released on success and failure alike, and before the program is
    // stopped, so other nodes don't wait on them.
    UnlockRegion(h, 0, kNodeInfoRecSize);
    dos::Close(h);
    if (e != 0) {
        IoFailed(e);
        StopProgram("Unable to update \"NODEINFO.DAT\". IoErr:" + std::to_string(e));
    }
}

}  // namespace tv::filedb
