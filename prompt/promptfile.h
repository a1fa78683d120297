// The forms of a prompt file on disk, read into and written from a PromptStore:
//  - the binary form (.PRM, and the originals .DEF beside it): no header, 161-byte PromptRecs,
//    the N regular prompts then the N RIP prompts; N is the number of whole records div 2 (an odd
//    last record is ignored); a written record is the length byte (at most 160) and the
//    characters, then zeros;
//  - the text form (.ASC): 2N lines ended by CR LF, regular prompts first, each prompt as its
//    line of asctext.h; lines of any length are read, the prompt cut to 160.
//
// A binary save writes a file of its own beside the target first and puts it in the target's
// place only when it is complete, so that a failed save leaves the old file as it was. While
// another program (a node) holds the target open, it cannot be replaced; then the complete copy
// is written over the target in place, and removed.
//
// What happens on the screen meanwhile is the caller's: it hears through FileSteps when the
// transfer starts (the status window) and how far it is, and acts on the outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "prompt/promptstore.h"

namespace tv::prompt {

enum class FileForm : uint8_t { Binary, Text };

// The most prompts of each kind a file may hold (the editor's list shows that many).
constexpr uint32_t kMaxPromptCount = 65530;

struct FileSteps {
    // The transfer begins: false stops it (no status window could be made). A binary load asks
    // before it takes the store's memory, a text load after.
    std::function<bool()> begin;
    // After every record or line: the file's size (records, or bytes of a text file) and how far.
    std::function<void(int64_t total, int64_t done)> progress;
};

enum class LoadOutcome : uint8_t {
    Loaded,
    NotOpened,      // the file cannot be opened (no message)
    Empty,          // fewer than two records or lines, or its size cannot be read
    TooMany,        // more than kMaxPromptCount prompts of a kind
    Stopped,        // begin() answered false
    NoRegularRoom,  // the store has no room for the regular prompts
    NoRipRoom,      // ... for the RIP prompts
    ReadFailed,     // a record or the text could not be read
};

// Reads a prompt file into `store`. The file is opened first: when it cannot be, the store stays
// as it was; otherwise it is emptied, and on any outcome but Loaded it is left empty.
LoadOutcome LoadPrompts(std::string_view path, FileForm form, PromptStore& store, const FileSteps& steps = {});

enum class SaveOutcome : uint8_t {
    Saved,
    NotCreated,  // the file cannot be made (ioError)
    Stopped,     // begin() answered false; nothing written
    WriteFailed, // a write, or putting the new file in place, failed (ioError); the old file stays
};
struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Saved;
    uint16_t ioError = 0;
};

SaveResult SavePrompts(std::string_view path, FileForm form, PromptStore& store, const FileSteps& steps = {});

// `path` with its extension replaced by (or, without one, given) `ext` ("PRM").
std::string ChangeExtension(std::string_view path, std::string_view ext);

}  // namespace tv::prompt
