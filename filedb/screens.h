// The interactive screens of tvFILE, on the windowing kit:
//  - " File Areas to Process ": the list of up to 50 slots, edited, added, deleted, copied and
//    started together (FileAreasLoop);
//  - " File Options ": one slot's fields and the rules that protect and clear them
//    (EditSlotOptions), with its pick lists: the processing and description types, the file
//    areas (TFileAreaList), the directory tree of the drives (TDriveTree), the file dialog and the
//    column picker over the description file (ColumnPicker);
//  - " File Description ": the description and keywords of one file during a run
//    (PromptDescription).
// F1 opens the help of TVFILE.HLP in each of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filedb/options.h"
#include "platform/kit/picklist.h"

namespace tv::filedb {

// The program's commands.
enum : uint8_t {
    kCmdPick = 201,        // F2
    kCmdBrowse = 202,      // F3
    kCmdAccept = 203,      // Enter where it ends a window
    kCmdInsert = 204,
    kCmdDelete = 205,
    kCmdCopy = 206,
    kCmdGo = 207,          // F10 in the slot list
    kCmdFileRuler = 208,   // F3 in the column picker
    kCmdDescRuler = 209,   // F4
    kCmdOtherEnd = 210,    // Tab
    kCmdOrder = 211,       // F3 in the file area list
    kCmdCancel = 212,      // the Cancel button
    kCmdFocusLine = 213,   // a click on the path line
};

// Help topics of TVFILE.HLP.
enum : int {
    kHelpSlots = 1,
    kHelpOptions = 2,
    kHelpDescription = 3,
    kHelpColumns = 4,
    kHelpAreas = 5,
    kHelpTree = 6,
    kHelpRun = 7,
};

// --- The slot list ------------------------------------------------------------------------------

// The slots in use from slot 1 on (the list keeps them together).
int UsedSlots(const FileOptionsRec* slots);
// An item of the list: "5     Adding, desc. in file".
std::string SlotItemText(const FileOptionsRec& slot);
// Slot n + 1 (from 1) made ready to be edited as a new slot: a copy of slot n, or a cleared slot
// when the list is empty. False at 50 slots.
bool PrepareNewSlot(FileOptionsRec* slots, int n);
// Removes slot k (from 1): the later ones move up, the last is cleared.
void DeleteSlot(FileOptionsRec* slots, int k);
// Appends a copy of slot k; the message of the " Information " box when it cannot.
bool CopySlot(FileOptionsRec* slots, int k, std::string& message);

// The slot list until it is left (false) or a run was started with F10 (true, after the run).
bool FileAreasLoop();
// The slot editor; true when the slot was saved.
bool EditSlotOptions(FileOptionsRec& slot);
// The rules of the slot editor over its values, run after every change.
struct SlotFields {
    int processType = 0;   // 0 Add Files, 1 Update Files
    uint16_t area = 1;
    bool updateStoredPath = false;
    std::string storedPath;
    bool scanSubdirs = false, markOffline = false, useToday = false, cdRom = false;
    int descType = 0;      // 0 None, 1 From File, 2 Prompt
    std::string descFile;
    bool areaAfterDesc = false, extDesc = false, keepDownloads = false, genKeywords = false;
    std::string uploader;
    // Protected fields (1..15) after the rules.
    bool protect[16] = {};
    void FromSlot(const FileOptionsRec& s);
    void ToSlot(FileOptionsRec& s) const;
    void ApplyRules();
};

// The description prompt of a run; false on Esc, with Desc and KeywordLine as they were.
bool PromptDescription(const std::string& Name, const std::string& AreaName, uint16_t AreaNo, std::string& Desc,
                       std::string& KeywordLine);

// The column picker over the slot's description file; true when the columns were taken.
bool ColumnPicker(FileOptionsRec& slot);

// The file areas to choose from: the chosen area's number, 0 for none.
uint16_t TFileAreaList(const std::string& Title, bool Multiple, uint16_t start = 0);
// The items of the list in number order (FILEAREA.UX) or in name order (FILEAREA.IX).
std::vector<std::string> FileAreaItems(bool byName, std::vector<uint16_t>& numbers);

// The directory tree of the drives; the chosen directory, or "" for none.
std::string TDriveTree(const std::string& Title, const std::string& StartPath);
// The rows of the tree: in drive mode the mapped drives, else the path's components and the
// directory's subdirectories; each with its tree characters. Row 1 is "Drives".
std::vector<std::string> DriveTreeRows(const std::string& path, bool driveMode, std::vector<std::string>& targets);

}  // namespace tv::filedb
