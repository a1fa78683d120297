// The DOS file layer: every file access of the system goes through here. It behaves like DOS with
// SHARE loaded, on Linux files:
//  - paths are DOS paths ("C:\BBS\MSGS\MSG1.DAT"); the drive letter is looked up in TVDRIVES
//    ("C=/srv/bbs,D=/mnt/cdrom"), each component is matched case-insensitively, new files and
//    folders are created in upper case. A path containing "/" is a Linux path (components after the
//    first existing prefix are still matched case-insensitively). A path without a drive is relative
//    to the current directory.
//  - handles have DOS semantics and every call returns a DOS error code (0 = success);
//  - share modes and region locks are open-file-description locks, so two handles of one process
//    conflict exactly as two nodes do;
//  - a read or write of a range that another handle has locked fails with 33;
//  - delete, rename and create of a file that another handle holds open fail with 5.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tv::dos {

using Handle = int;
constexpr Handle kNoHandle = -1;

// DOS error codes returned by this layer.
constexpr uint16_t kOk = 0;
constexpr uint16_t kInvalidFunction = 1;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kNoMemory = 8;
constexpr uint16_t kInvalidAccess = 12;
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kNotSameDevice = 17;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint16_t kNotReady = 21;
constexpr uint16_t kWriteFault = 29;
constexpr uint16_t kReadFault = 30;
constexpr uint16_t kGeneralFailure = 31;
constexpr uint16_t kSharingViolation = 32;
constexpr uint16_t kLockViolation = 33;
constexpr uint16_t kFileExists = 80;

// The open mode byte: access in bits 0-2, sharing in bits 4-6 (64 = read-only deny none,
// 66 = read/write deny none, 12h = read/write deny all).
constexpr uint8_t kReadOnly = 0x00;
constexpr uint8_t kWriteOnly = 0x01;
constexpr uint8_t kReadWrite = 0x02;
constexpr uint8_t kCompat = 0x00;
constexpr uint8_t kDenyAll = 0x10;
constexpr uint8_t kDenyWrite = 0x20;
constexpr uint8_t kDenyRead = 0x30;
constexpr uint8_t kDenyNone = 0x40;

// File attributes.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
constexpr uint8_t kAttrAnyFile = 0x3F;

// Seek origins.
constexpr uint8_t kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2;

// --- Paths -------------------------------------------------------------------------------------

// Re-reads TVDRIVES (done lazily on first use). Tests may set the table directly.
void ReloadDrives();
void SetDrives(std::string_view table);  // same syntax as TVDRIVES
// The letters of the mapped drives, in order ("CD").
std::string MappedDrives();

// Turns a DOS or Linux path into a Linux path, matching each component case-insensitively. A
// missing last component of a DOS path is given in upper case (so that a create makes it so; a
// Linux path keeps the name as written) and is not an error here. Returns 0, 3 (a folder on the way is missing, or the DOS path is too long) or 15
// (the drive is not mapped).
uint16_t ToLinuxPath(std::string_view path, std::string& linuxPath);

// The DOS form of a Linux directory when it lies under a mapped drive ("C:\BBS"), else the
// Linux path itself.
std::string ToDosPath(std::string_view linuxPath);

// Current directory, in DOS form when it lies under a mapped drive (no trailing "\" except at a
// drive root).
uint16_t GetCurDir(std::string& dir);
uint16_t ChDir(std::string_view path);
uint16_t MkDir(std::string_view path);
// While one is in force, the files the program creates get exactly the permission bits `perm`
// (and its folders the same with search permission for each class that may read), whatever the
// umask says; otherwise files get 0666 and folders 0777 less the umask.
class ScopedCreateMode {
public:
    explicit ScopedCreateMode(uint32_t perm);
    ~ScopedCreateMode();
    ScopedCreateMode(const ScopedCreateMode&) = delete;
    ScopedCreateMode& operator=(const ScopedCreateMode&) = delete;

private:
    int previous_;
};
uint16_t RmDir(std::string_view path);

// --- Handles -----------------------------------------------------------------------------------

// A file that another program erases or replaces while the open is under way is opened again by
// its name, so a handle always holds the file its path names at the moment the open returns.
uint16_t Open(std::string_view path, uint8_t mode, Handle& h);
// DOS 3Ch: creates or truncates; the handle is read/write in compatibility mode. Refused with 5
// while another handle holds the file open.
uint16_t Create(std::string_view path, uint8_t attr, Handle& h);
// DOS 5Bh: creates a new file; 80 when it exists. The handle has `mode`'s access and sharing.
// `initial` bytes are in the file before any other program can see it, so that nobody ever opens
// it half made; when the disk cannot take them the result is 29 (write fault) and no file is left.
uint16_t CreateNew(std::string_view path, uint8_t mode, Handle& h, std::string_view initial = {});
uint16_t Close(Handle h);

// Transfers at the handle's position. A write of 0 bytes sets the file's size to the position, as
// DOS does. A short count (end of file, full disk) is not an error: check `done`.
uint16_t Read(Handle h, void* buf, uint32_t count, uint32_t& done);
uint16_t Write(Handle h, const void* buf, uint32_t count, uint32_t& done);
uint16_t Seek(Handle h, int64_t offset, uint8_t origin, uint32_t& newPos);
// Positioned transfers; they leave the handle at pos + done.
uint16_t ReadAt(Handle h, uint32_t pos, void* buf, uint32_t count, uint32_t& done);
uint16_t WriteAt(Handle h, uint32_t pos, const void* buf, uint32_t count, uint32_t& done);
// A read of bytes that no program ever locks (a file's fixed head, say): it skips the check against
// other handles' region locks, one system call less.
uint16_t ReadUnlockedAt(Handle h, uint32_t pos, void* buf, uint32_t count, uint32_t& done);
// The same in one system call, for a caller that reads past the end of the file on purpose and
// takes a short read for the end: ReadAt and ReadUnlockedAt read on after a short read (a disk that
// fails part way cuts it short too), which costs one more call at the end of every file.
uint16_t ReadUnlockedOnceAt(Handle h, uint32_t pos, void* buf, uint32_t count, uint32_t& done);
// A write of several pieces of memory, back to back in the file from `pos`, in as few system
// calls as the system allows; the same as one WriteAt of the pieces joined (the hook sees one
// write of their whole length).
struct Piece {
    const void* data;
    uint32_t size;
};
uint16_t WriteGatherAt(Handle h, uint32_t pos, const Piece* pieces, size_t count, uint32_t& done);
// Sets disk room aside for a new file that this handle alone writes, up to `size` bytes, without
// changing its size, so that the writes that follow find their room already there (much faster
// than room found block by block as they come). A disk without that much room, or one that cannot
// set room aside, reserves nothing and is no error: the writes report a full disk as ever. With
// `size` 0 the room the file does not use is given back; Close does so too.
uint16_t ReserveRoom(Handle h, uint32_t size);
// Tells the system that [pos, pos + count) of a file that is about to be erased (count 0: from pos
// to its end) will not be read again: the system's cached copy of those bytes is let go now,
// stretch by stretch behind a reader, which costs less than letting it all go at the erase.
// Nothing is done where the system cannot tell that those bytes are on the disk already (letting
// them go would first write them out).
void ForgetCached(Handle h, uint32_t pos, uint32_t count);
// ForgetCached behind a reader on a second thread, so that the reader does not wait while the
// system frees what it has gone past. Start names the file; Behind(pos) tells that nothing before
// pos is read again; Finish lets go of the rest of the file and waits; Stop waits without letting
// go of more. The destructor stops. The handle stays open until then. Where no thread can be
// started, each Behind does the work itself.
class ForgetBehind {
public:
    ForgetBehind() = default;
    ~ForgetBehind() { Stop(); }
    ForgetBehind(const ForgetBehind&) = delete;
    ForgetBehind& operator=(const ForgetBehind&) = delete;
    void Start(Handle h);
    void Behind(uint32_t pos);
    void Finish() { End(true); }
    void Stop() { End(false); }

private:
    struct Shared;
    void End(bool rest);
    Handle h_ = kNoHandle;
    uint32_t forgotten_ = 0;  // when there is no thread
    std::shared_ptr<Shared> shared_;
};

uint16_t FileSize(Handle h, uint32_t& size);
// Gives the open file `h` the permission bits and owner of the file `like`, as far as the program
// may change them: a new file that takes the place of an old one stays reachable for the same
// users (nodes that share the home through a group).
uint16_t TakeAccessOf(Handle h, std::string_view like);
// Registers the file of the DOS path `path` for removal when a signal ends the program; its slot
// for ForgetOnSignal, or -1 (a path that does not map, a full table).
int RemoveOnSignal(std::string_view path);
uint16_t Truncate(Handle h, uint32_t size);
uint16_t Commit(Handle h);
// The packed DOS date and time of the file's last change (date in the high word).
uint16_t GetFileTime(Handle h, uint32_t& dosDateTime);
uint16_t SetFileTime(Handle h, uint32_t dosDateTime);

// Region locks (5C00h / 5C01h). A length of 0 locks nothing. A range locked by another handle
// gives 33.
uint16_t Lock(Handle h, uint32_t offset, uint32_t length);
uint16_t Unlock(Handle h, uint32_t offset, uint32_t length);

// The path a handle was opened with (for messages), empty for an unknown handle.
std::string HandleName(Handle h);
bool IsOpen(Handle h);

// --- Names -------------------------------------------------------------------------------------

uint16_t Delete(std::string_view path);
uint16_t Rename(std::string_view from, std::string_view to);   // 5 when `to` exists
// Renames over an existing `to` in one step, so that a reader sees either the old or the new file.
uint16_t RenameReplace(std::string_view from, std::string_view to);
uint16_t GetAttr(std::string_view path, uint8_t& attr);
bool FileExists(std::string_view path);  // a file, not a directory
bool DirExists(std::string_view path);
uint16_t DiskFree(std::string_view path, uint64_t& bytes);

// Directory search over 8.3 names, DOS wildcards, case-insensitive. Names come back in upper case.
// A symbolic link is reported with the attributes of what it points to, and Link set.
struct SearchRec {
    uint8_t Attr = 0;
    uint32_t Time = 0;  // packed DOS date and time
    uint32_t Size = 0;
    std::string Name;
    bool Link = false;
    // The names of the directory that the search does not list because they are not 8.3 (as
    // the directory holds them), for callers that report them.
    std::vector<std::string> Skipped;
    // search state
    std::vector<std::string> pending_;
    std::string dir_;
    uint8_t want_ = 0;
};
uint16_t FindFirst(std::string_view spec, uint8_t attr, SearchRec& s);  // 18 when nothing matches
uint16_t FindNext(SearchRec& s);                                        // 18 at the end

// True when `name` matches the DOS wildcard pattern `pattern` ("*.*", "MSG?.DAT", "*.").
bool WildcardMatch(std::string_view pattern, std::string_view name);
// True when `name` is a valid 8.3 file name.
bool IsShortName(std::string_view name);
// Where the file name begins in a DOS or Linux path (after its last "\\", "/" or ":").
size_t NameStart(std::string_view path);
// A name or path as a console line or a log shows it: a control character, which would start a
// line of its own or act on the terminal of whoever reads it, is a "?".
std::string PrintableName(std::string_view name);

// --- Status of the last call -------------------------------------------------------------------

// Extended error information of the last failing call (DOS 59h): code, class, action, locus.
// Class 2 is a temporary situation, 10 a locked resource.
struct ExtError {
    uint16_t code = 0;
    uint8_t errClass = 0;
    uint8_t action = 0;
    uint8_t locus = 0;
};
ExtError LastError();

// Flags the critical-error path would have raised since they were last taken: drive not ready
// (1) and a sharing or lock violation inside a transfer (2). Taking them clears them.
constexpr uint8_t kDriveFault = 1, kAccessFault = 2;
uint8_t TakeCriticalFlags();

// --- Text files --------------------------------------------------------------------------------

// Reads a text file line by line: lines end in CR LF or LF, a ^Z ends the file, longer lines are
// cut at 255 characters (the rest of the line is skipped), or at the maximum a reader asks for
// (std::string::npos: lines are taken whole).
class TextReader {
public:
    TextReader() = default;
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    uint16_t Open(std::string_view path, uint8_t mode = kReadOnly | kDenyNone);
    bool ReadLine(std::string& line);  // false at the end of the file
    bool ReadLine(std::string& line, size_t maximum);
    bool Eof();
    void Close();
    bool IsOpen() const { return h_ != kNoHandle; }
    // True when a read failed; ReadLine then answered as at the end of the file.
    bool Failed() const { return failed_; }
    // The file offset of the next byte ReadLine takes; -1 when the file is closed.
    int64_t Position() const { return h_ == kNoHandle ? -1 : int64_t(filePos_) - int64_t(len_ - pos_); }
    // Goes to offset `pos`: inside the buffered data only the buffer position moves, else the
    // file is positioned and the buffer emptied. False when the file is closed or DOS fails.
    bool Seek(uint32_t pos);

private:
    bool Fill();
    Handle h_ = kNoHandle;
    std::vector<char> buf_;
    size_t pos_ = 0, len_ = 0;
    uint64_t filePos_ = 0;  // bytes read from the file so far
    bool end_ = false;
    bool failed_ = false;
};

// Writes a text file with CR LF line ends, buffered; Close (or the destructor) flushes.
class TextWriter {
public:
    TextWriter() = default;
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    uint16_t Create(std::string_view path);  // truncating create, as Rewrite
    // Opens for appending; creates the file only when missing. Several nodes may append to one log:
    // each flush writes at the file's end as it then is, so a line another node added since the
    // opening stays.
    uint16_t Append(std::string_view path);
    uint16_t Write(std::string_view text);
    uint16_t WriteLine(std::string_view line);
    uint16_t Close();  // flushes; returns the first error of the file's life, its close's too
    // Writes what is buffered; returns the first error of the file's life.
    uint16_t Flush();
    bool IsOpen() const { return h_ != kNoHandle; }

private:
    Handle h_ = kNoHandle;
    std::string buf_;
    uint16_t err_ = 0;
    bool append_ = false;
    void SeekToEnd();
};

// Reads or writes a whole small file in one go (fixtures, tools).
uint16_t ReadWholeFile(std::string_view path, std::string& data);
uint16_t WriteWholeFile(std::string_view path, std::string_view data);

// --- Fault injection for tests -----------------------------------------------------------------

// A hook that sees every transfer and may fail it: return a DOS error to fail the call, or 0 and
// lower `count` for a short transfer (a full disk is a short write). For DiskFree `count` is the
// free space (at most 4 GB - 1): lowering it makes the disk nearly full.
enum class Op { Open, Create, Read, Write, Close, Delete, Rename, Commit, DiskFree };
using FaultHook = std::function<uint16_t(Op op, const std::string& linuxPath, uint32_t& count)>;
void SetFaultHook(FaultHook hook);  // an empty hook removes it

// How often a folder's names were read: to match a name without regard to case, or for a search.
uint32_t FolderReads();

}  // namespace tv::dos
