/*
 * Wraps DOS file calls in yes-or-no answers and keeps their failures for a later question.
 * NoteIoResult holds the first failure as pending, and IoFailed moves it, or a critical error,
 * into the last I/O error. The open modes form a stack beside this, and all of it sits in the one
 * object that state() returns, so callers share both.
 */
#include "toolui/filehelpers.h"

#include <vector>

#include "platform/dosfs.h"

namespace tv::toolui {

namespace {

struct FileHelperState {
    uint16_t pending = 0;
    uint16_t lastError = 0;
    uint8_t mode = dos::kReadWrite | dos::kCompat;
    std::vector<uint8_t> modes;
};

FileHelperState& state() {
    static FileHelperState s;
    return s;
}

// The DOS error a critical error of the layer stands for.
uint16_t CriticalError() {
    uint8_t flags = dos::TakeCriticalFlags();
    if (flags & dos::kDriveFault) return dos::kNotReady;
    if (flags & dos::kAccessFault) return dos::kSharingViolation;
    return 0;
}

bool HasWildcards(std::string_view path) { return path.find_first_of("*?") != std::string_view::npos; }

}  // namespace

void NoteIoResult(uint16_t dosError) {
    if (dosError != 0 && state().pending == 0) state().pending = dosError;
}

bool IoFailed() {
    FileHelperState& s = state();
    s.lastError = s.pending;
    s.pending = 0;
    // A critical error wins over the pending result, which is lost by then. With neither,
    // lastError becomes 0, so a second call forgets the first one's error.
    if (uint16_t critical = CriticalError()) s.lastError = critical;
    return s.lastError != 0;
}

void ClearIoError() {
    while (IoFailed()) {
    }
}

uint16_t LastIoError() { return state().lastError; }

void FileHelpersInit() {
    dos::TakeCriticalFlags();
    state() = FileHelperState{};
}

bool FileHasAttr(std::string_view path, uint8_t mask, uint8_t value) {
    uint8_t attr = 0;
    uint16_t e = dos::GetAttr(path, attr);
    // A missing path is recorded as a failure too, so a false answer from here or from FileExists
    // can leave an error for the next IoFailed.
    NoteIoResult(e);
    return e == dos::kOk && (attr & mask) == value;
}

bool FileExists(std::string_view path) {
    return !HasWildcards(path) && FileHasAttr(path, dos::kAttrDirectory, 0);
}

bool PathExists(std::string_view path) {
    dos::SearchRec s;
    uint16_t e = dos::FindFirst(path, 0, s);
    // Finding nothing is an answer, not a failure, and is not recorded.
    NoteIoResult(e == dos::kNoMoreFiles ? 0 : e);
    return e == dos::kOk;
}

bool EraseMatching(std::string_view pattern) {
    size_t sep = pattern.find_last_of("\\/:");
    std::string dir(sep == std::string_view::npos ? std::string_view() : pattern.substr(0, sep + 1));
    // the names first, so that deleting does not disturb the search
    std::vector<std::string> names;
    dos::SearchRec s;
    for (uint16_t e = dos::FindFirst(pattern, 0, s); e == dos::kOk; e = dos::FindNext(s)) names.push_back(s.Name);
    bool all = true;
    for (const std::string& name : names) {
        uint16_t e = dos::Delete(dir + name);
        NoteIoResult(e);
        // Taken after each file, so no failure stays pending and LastIoError is 0 afterwards; the
        // return value alone tells of it.
        ClearIoError();
        all = all && e == dos::kOk;
    }
    return all;
}

bool MakePath(std::string_view directory) {
    if (directory.size() > kMaxPathLength) return false;
    if (dos::DirExists(directory)) return true;
    auto makeLevel = [](std::string_view level) {
        if (level.empty() || dos::DirExists(level)) return true;
        uint16_t e = dos::MkDir(level);
        NoteIoResult(e);
        return e == dos::kOk;
    };
    // For "C:\BBS\GEN" the separator at index 2 is skipped as the drive root, the one at 6 makes
    // "C:\BBS", and the call after the loop makes the whole path.
    for (size_t i = 1; i < directory.size(); ++i) {
        if (directory[i] != '\\' && directory[i] != '/') continue;
        if (directory[i - 1] == ':') continue;  // the root of a drive
        if (!makeLevel(directory.substr(0, i))) return false;
    }
    std::string_view whole = directory;
    if (whole.size() > 1 && (whole.back() == '\\' || whole.back() == '/') && whole[whole.size() - 2] != ':')
        whole.remove_suffix(1);
    return makeLevel(whole);
}

uint8_t FileMode() { return state().mode; }

void PushFileMode(uint8_t mode) {
    state().modes.push_back(state().mode);
    state().mode = mode;
}

void PopFileMode() {
    if (state().modes.empty()) return;
    state().mode = state().modes.back();
    state().modes.pop_back();
}

}  // namespace tv::toolui
