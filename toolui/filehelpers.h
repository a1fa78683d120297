// File helpers of the display-file tools: existence tests, erasing by a wildcard, making a
// directory path level by level, the file-open mode stack, and the I/O-error bookkeeping that
// these helpers keep for their callers.
//
// The bookkeeping: every helper here that calls the DOS layer records the call's result as the
// pending I/O result (the first failure stays until it is taken). IoFailed takes it, or a
// critical error that the DOS layer raised meanwhile (drive not ready, a sharing or lock violation
// inside a transfer), into the last I/O error. All of it is one state per program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::toolui {

// Records the result of a file operation as the pending I/O result (0 leaves it as it is).
void NoteIoResult(uint16_t dosError);
// Last I/O error := the pending result (then cleared); a critical error raised meanwhile takes its
// place. True when the last I/O error is not 0.
bool IoFailed();
// Takes pending results and critical errors until none is left.
void ClearIoError();
// The last I/O error that IoFailed took.
uint16_t LastIoError();
// Clears the pending result, the last I/O error, the critical error and the file-mode stack.
void FileHelpersInit();

// True when the path's attributes can be read and (attributes & mask) == value.
bool FileHasAttr(std::string_view path, uint8_t mask, uint8_t value);
// The path exists and is not a directory; a name with wildcards is never a file.
bool FileExists(std::string_view path);
// A directory search for ordinary files finds the path (wildcards allowed).
bool PathExists(std::string_view path);
// Deletes every ordinary file the search finds; true when every one of them could be deleted.
bool EraseMatching(std::string_view pattern);

// The longest directory path MakePath accepts.
constexpr size_t kMaxPathLength = 79;
// Makes a directory and every missing level above it ("C:\BBS\GEN\ENG" makes C:\BBS, C:\BBS\GEN and
// C:\BBS\GEN\ENG as needed). True at once when the directory exists; false for a path over 79
// characters (nothing is made) and at the first level that cannot be made.
bool MakePath(std::string_view directory);

// The file-open mode of the program's typed-file opens (DOS mode byte; 2, read/write in
// compatibility mode, at start).
uint8_t FileMode();
// Saves the current mode and sets `mode`.
void PushFileMode(uint8_t mode);
// Puts back the mode saved last; nothing when none is saved.
void PopFileMode();

}  // namespace tv::toolui
