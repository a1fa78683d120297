#include "platform/dosfs.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <condition_variable>
#include <thread>
#include <unordered_map>

#include "platform/screen.h"
#include "platform/sigcleanup.h"

namespace tv::dos {

namespace {

// Share modes live in open-file-description locks on bytes far above any DOS offset: every open
// holds a read lock on kPresence; deny-all takes a write lock on it. Opens for writing hold a read
// lock on kWriters, deny-write takes a write lock on it; kReaders does the same for reading.
constexpr off_t kPresence = off_t(1) << 40;
constexpr off_t kWriters = kPresence + 1;
constexpr off_t kReaders = kPresence + 2;

constexpr size_t kMaxDosPath = 79;  // drive, folders and name
constexpr size_t kMaxDosDir = 67;   // drive and folders

struct Region {
    uint32_t offset, length;
};

struct HandleInfo {
    bool open = false;
    uint8_t access = 0;  // 0 read, 1 write, 2 read/write
    bool probe = false;  // others may hold region locks: check transfers against them
    uint32_t pos = 0;
    std::string name, linuxPath;
    std::vector<Region> locks;  // this handle's own region locks
    bool reserved = false;      // ReserveRoom set room aside beyond the file's end
};

// A program started with a standard stream closed (">&-" in a cron line) would give that number
// to the first file it opens, and its console lines would go into that file: the three streams
// are opened on the null device before anything else is.
const bool g_standardStreamsOpen = [] {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int n = ::open("/dev/null", O_RDWR);
        if (n >= 0 && n != fd) {
            dup2(n, fd);
            close(n);
        }
    }
    return true;
}();

// A file-size limit (`ulimit -f`) is a full disk here: the write that would pass it comes back
// short and is reported as one, where the limit's signal would end the program half way through
// a save. Programs this one starts get the signal's default action back.
const bool g_fileSizeLimitIsAFullDisk = [] {
    signal(SIGXFSZ, SIG_IGN);
    return true;
}();

std::mutex g_mu;
std::vector<HandleInfo> g_handles;
FaultHook g_hook;
std::atomic<bool> g_hasHook{false};

std::mutex g_driveMu;
bool g_drivesLoaded = false;
std::map<char, std::string> g_drives;  // upper-case letter -> canonical Linux root
std::set<char> g_missing;               // drives whose root was no folder when the table was read
std::set<char> g_warned;
std::atomic<bool> g_deepWarned{false};  // the current directory was said to be too deep

thread_local ExtError t_last;
thread_local uint8_t t_critical = 0;

uint8_t ClassOf(uint16_t code) {
    switch (code) {
    case kFileNotFound: case kPathNotFound: case kInvalidDrive: case kNoMoreFiles: return 8;
    case kAccessDenied: return 3;
    case kTooManyOpenFiles: case kNoMemory: return 1;
    case kSharingViolation: case kLockViolation: return 10;
    case kNotReady: case kWriteFault: case kReadFault: return 11;
    case kInvalidHandle: case kInvalidAccess: case kInvalidFunction: return 7;
    default: return 13;
    }
}

uint16_t Fail(uint16_t code) {
    t_last = ExtError{code, ClassOf(code), 0, 2};
    return code;
}

uint16_t MapErrno(int e, bool writing = false) {
    switch (e) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kPathNotFound;
    case EMFILE: case ENFILE: return kTooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: case EEXIST: case ENOTEMPTY: case EBUSY:
    case ETXTBSY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNoMemory;
    case EXDEV: return kNotSameDevice;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
    case ENXIO: case ENODEV:
        t_critical |= kDriveFault;
        return kNotReady;
    case EIO: return writing ? kWriteFault : kReadFault;
    default: return kGeneralFailure;
    }
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string UpperStr(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = Upper(c);
    return r;
}

std::string_view SkipBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

void LoadDrivesLocked(std::string_view table) {
    g_drives.clear();
    g_missing.clear();
    size_t i = 0;
    while (i < table.size()) {
        size_t j = table.find(',', i);
        if (j == std::string_view::npos) j = table.size();
        // blanks around the letter and its "=" ("C=/srv/bbs, D=/mnt/cdrom") are no part of them
        std::string_view item = SkipBlanks(table.substr(i, j - i));
        i = j + 1;
        if (item.empty()) continue;
        char letter = Upper(item[0]);
        if (letter < 'A' || letter > 'Z') continue;
        item = SkipBlanks(item.substr(1));
        if (item.empty() || item[0] != '=') continue;
        std::string root(SkipBlanks(item.substr(1)));
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        if (root.empty()) continue;
        struct stat st;
        if (char* real = realpath(root.c_str(), nullptr)) {
            root = real;
            free(real);
        }
        if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) g_missing.insert(letter);
        g_drives[letter] = root;
    }
    g_drivesLoaded = true;
}

bool DriveRoot(char letter, std::string& root) {
    std::lock_guard<std::mutex> g(g_driveMu);
    if (!g_drivesLoaded) {
        const char* env = std::getenv("TVDRIVES");
        LoadDrivesLocked(env ? env : "");
    }
    auto it = g_drives.find(Upper(letter));
    if (it == g_drives.end()) {
        // through the console, which holds it while a terminal shows the program's screen
        if (g_warned.insert(Upper(letter)).second)
            ConsoleLine(std::string("Drive ") + Upper(letter) +
                        ": is not mapped to a directory: set TVDRIVES (for example TVDRIVES=" + Upper(letter) +
                        "=/srv/bbs)");
        return false;
    }
    root = it->second;
    // A root that is no folder fails every path on the drive: the first use says why, once it is
    // looked at again and still is none (it may have been mounted since).
    if (g_missing.count(it->first) && !g_warned.count(it->first)) {
        struct stat st;
        if (stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            g_missing.erase(it->first);
        } else {
            g_warned.insert(it->first);
            SystemConsoleLine(std::string("Drive ") + it->first + ": is mapped to \"" + root +
                              "\", which is not a folder: check TVDRIVES");
        }
    }
    return true;
}

std::string LinuxCwd() {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return ".";
    return buf;
}

// The drive whose root holds `linuxPath`, and the rest of the path below that root.
bool DriveOf(const std::string& linuxPath, char& letter, std::string& rest) {
    std::lock_guard<std::mutex> g(g_driveMu);
    if (!g_drivesLoaded) {
        const char* env = std::getenv("TVDRIVES");
        LoadDrivesLocked(env ? env : "");
    }
    size_t best = 0;
    bool found = false;
    for (const auto& [l, root] : g_drives) {
        bool under = linuxPath == root ||
                     (linuxPath.size() > root.size() && linuxPath.compare(0, root.size(), root) == 0 &&
                      (root == "/" || linuxPath[root.size()] == '/'));
        if (under && root.size() >= best) {
            best = root.size();
            letter = l;
            rest = linuxPath.substr(root == "/" ? 1 : root.size());
            found = true;
        }
    }
    if (found && !rest.empty() && rest[0] == '/') rest.erase(0, 1);
    return found;
}

void SplitComponents(std::string_view s, std::vector<std::string>& out) {
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = s.size();
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j + 1;
    }
}

// A full DOS path ("X:\...") as DOS keeps it, without its "." and ".." parts: the length limits
// hold for the path that is meant, however it was written. False when a ".." would leave the
// drive's root, which has no parent (nor may it lead out of the folder the drive is mapped to).
bool CanonicalDosPath(const std::string& full, std::string& canonical) {
    const bool trailing = full.back() == '\\' || full.back() == '/';
    std::vector<std::string> comps, kept;
    SplitComponents(std::string_view(full).substr(2), comps);
    for (std::string& c : comps) {
        if (c == ".") continue;
        if (c == "..") {
            if (kept.empty()) return false;
            kept.pop_back();
            continue;
        }
        kept.push_back(std::move(c));
    }
    std::string r = full.substr(0, 2) + "\\";
    for (size_t i = 0; i < kept.size(); ++i) r += (i ? "\\" : "") + kept[i];
    if (!kept.empty() && trailing) r += '\\';
    canonical = std::move(r);
    return true;
}

// The names of a large folder, kept from one read of it so that looking up names it lacks (a
// file about to be made, a test for a file) does not read the whole folder each time. A read is
// kept only when the folder had not changed for two seconds before it began: any later change
// gives the folder a newer time, so while its time is the same its names are the same.
constexpr size_t kKeptFolderNames = 512;  // smaller folders are read each time
constexpr size_t kKeptFolders = 4;
constexpr time_t kQuietSeconds = 2;

struct FolderNames {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec changed = {};
    std::unordered_map<std::string, std::string> byFolded;  // the first name in the folder's order
};

std::mutex g_folderMutex;
std::vector<FolderNames> g_folders;  // the last one read at the back
std::atomic<uint32_t> g_folderReads{0};

std::string FoldCase(std::string_view name) {
    std::string f(name);
    for (char& c : f)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return f;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Finds `name` in directory `dir`: the exact name first, then a case-insensitive match.
bool FindInDir(const std::string& dir, const std::string& name, std::string& found) {
    struct stat st;
    std::string exact = (dir == "/" ? "" : dir) + "/" + name;
    if (lstat(exact.c_str(), &st) == 0) {
        found = name;
        return true;
    }
    struct stat ds;
    const bool known = stat(dir.c_str(), &ds) == 0;
    if (known) {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        for (const FolderNames& f : g_folders) {
            if (f.dev != ds.st_dev || f.ino != ds.st_ino || !SameTime(f.changed, ds.st_mtim)) continue;
            auto it = f.byFolded.find(FoldCase(name));
            if (it == f.byFolded.end()) return false;
            found = it->second;
            return true;
        }
    }
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const bool keep = known && ds.st_mtim.tv_sec + kQuietSeconds <= now.tv_sec;
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    ++g_folderReads;
    bool ok = false;
    FolderNames names;
    size_t count = 0;
    // ASCII letters only, as the kept names are folded: the C library's case-blind compare follows
    // the terminal's locale; one of one-byte characters (ISO-8859-1) would take a box corner and a
    // Greek letter of the PC's set for one name, and a Turkish one I and i for two.
    const std::string wanted = FoldCase(name);
    while (dirent* e = readdir(d)) {
        std::string folded = FoldCase(e->d_name);
        if (!ok && folded == wanted) {
            found = e->d_name;
            ok = true;
            if (!keep) break;
        }
        if (keep) {
            ++count;
            names.byFolded.emplace(std::move(folded), e->d_name);
        }
    }
    closedir(d);
    struct stat after;
    if (keep && count >= kKeptFolderNames && stat(dir.c_str(), &after) == 0 && after.st_dev == ds.st_dev &&
        after.st_ino == ds.st_ino && SameTime(after.st_mtim, ds.st_mtim)) {
        names.dev = ds.st_dev;
        names.ino = ds.st_ino;
        names.changed = ds.st_mtim;
        std::lock_guard<std::mutex> lock(g_folderMutex);
        std::erase_if(g_folders, [&](const FolderNames& f) { return f.dev == names.dev && f.ino == names.ino; });
        if (g_folders.size() == kKeptFolders) g_folders.erase(g_folders.begin());
        g_folders.push_back(std::move(names));
    }
    return ok;
}

uint16_t Resolve(std::string base, const std::vector<std::string>& comps, std::string& out, bool upperNew = true) {
    std::string cur = base.empty() ? "." : base;
    for (size_t i = 0; i < comps.size(); ++i) {
        std::string c = comps[i];
        if (c == ".") continue;
        if (c == "..") {
            size_t slash = cur.find_last_of('/');
            if (slash == std::string::npos) cur += "/..";
            else if (slash == 0) cur = "/";
            else cur.erase(slash);
            continue;
        }
        // DOS ignores a trailing dot: "NAME." is "NAME".
        while (c.size() > 1 && c.back() == '.') c.pop_back();
        std::string found;
        bool last = i + 1 == comps.size();
        std::string next;
        if (FindInDir(cur, c, found)) {
            next = found;
        } else if (last) {
            next = upperNew ? UpperStr(c) : c;
        } else {
            return kPathNotFound;
        }
        cur = (cur == "/" ? "" : cur) + "/" + next;
    }
    out = cur;
    return kOk;
}

// True when this handle's own region locks cover [pos, pos+count): no other handle can then hold
// a lock there, so the transfer needs no check.
bool CoveredByOwnLock(const HandleInfo& hi, uint32_t pos, uint32_t count) {
    for (const Region& r : hi.locks)
        if (r.offset <= pos && uint64_t(pos) + count <= uint64_t(r.offset) + r.length) return true;
    return false;
}

// Writes all of `data` at `pos`; false with errno set when the disk cannot take it.
bool WriteAllAt(int fd, std::string_view data, off_t pos) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, pos + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

mode_t CurrentUmask() {
    static const mode_t mask = [] {
        mode_t m = umask(022);
        umask(m);
        return m;
    }();
    return mask;
}

int g_createPerm = -1;  // ScopedCreateMode's bits; -1: 0666 less the umask

mode_t NewFilePerm() { return g_createPerm >= 0 ? mode_t(g_createPerm) : 0666 & ~CurrentUmask(); }
// A folder: the file bits with search permission for each class that may read.
mode_t NewDirPerm() { return mode_t(g_createPerm | ((g_createPerm & 0444) >> 2)); }

HandleInfo* Info(Handle h) {
    if (h < 0 || size_t(h) >= g_handles.size() || !g_handles[size_t(h)].open) return nullptr;
    return &g_handles[size_t(h)];
}

int SetLock(int fd, short type, off_t start, off_t len) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    fl.l_pid = 0;
    return fcntl(fd, F_OFD_SETLK, &fl);
}

// True when another open file description holds a lock on part of [start, start+len).
bool LockedByOther(int fd, off_t start, off_t len) {
    if (len <= 0) return false;
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// 0 for an open handle (and its Linux path in `lp`), else the failure for an unknown handle.
uint16_t CheckHandle(Handle h, std::string* lp = nullptr) {
    std::lock_guard<std::mutex> g(g_mu);
    HandleInfo* hi = Info(h);
    if (!hi) return Fail(kInvalidHandle);
    if (lp) *lp = hi->linuxPath;
    return kOk;
}

// Takes the share-mode locks of an open; false when another open forbids it.
bool TakeShareLocks(int fd, uint8_t access, uint8_t share) {
    bool reads = access == 0 || access == 2;
    bool writes = access == 1 || access == 2;
    if (SetLock(fd, share == kDenyAll ? F_WRLCK : F_RDLCK, kPresence, 1) != 0) return false;
    if (share == kDenyWrite || share == kDenyAll) {
        if (SetLock(fd, F_WRLCK, kWriters, 1) != 0) return false;
    } else if (writes && SetLock(fd, F_RDLCK, kWriters, 1) != 0) {
        return false;
    }
    if (share == kDenyRead || share == kDenyAll) {
        if (SetLock(fd, F_WRLCK, kReaders, 1) != 0) return false;
    } else if (reads && SetLock(fd, F_RDLCK, kReaders, 1) != 0) {
        return false;
    }
    return true;
}

uint16_t CallHook(Op op, const std::string& path, uint32_t& count) {
    if (!g_hasHook.load(std::memory_order_relaxed)) return 0;
    FaultHook hook;
    {
        std::lock_guard<std::mutex> g(g_mu);
        hook = g_hook;
    }
    if (!hook) return 0;
    return hook(op, path, count);
}

Handle Register(int fd, uint8_t access, uint8_t share, std::string_view name, const std::string& lp) {
    HandleInfo fresh;
    fresh.open = true;
    fresh.access = access;
    fresh.probe = share != kDenyAll;
    fresh.name = std::string(name);
    fresh.linuxPath = lp;
    std::lock_guard<std::mutex> g(g_mu);
    if (size_t(fd) >= g_handles.size()) g_handles.resize(size_t(fd) + 16);
    g_handles[size_t(fd)] = std::move(fresh);
    return fd;
}

// Registers fd as handle `h`. A registration that cannot have its memory (a low memory limit)
// closes the descriptor, so that no file stays open, its share locks held, without a handle.
uint16_t RegisterOrClose(int fd, uint8_t access, uint8_t share, std::string_view name, const std::string& lp,
                         Handle& h) {
    try {
        h = Register(fd, access, share, name, lp);
        return kOk;
    } catch (const std::bad_alloc&) {
        ::close(fd);
        h = kNoHandle;
        return Fail(kNoMemory);
    }
}

// Opens a file read/write where the system allows it (so that write locks can be taken), else
// read-only for a read-only access.
// DOS keeps no access times, so reads do not update them where the system lets the owner say so.
int OpenFd(const std::string& lp, int extra, uint8_t access, int& err) {
    int fd = ::open(lp.c_str(), O_RDWR | O_CLOEXEC | O_NOATIME | extra, 0666);
    if (fd < 0 && errno == EPERM) fd = ::open(lp.c_str(), O_RDWR | O_CLOEXEC | extra, 0666);
    if (fd < 0 && access == 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(lp.c_str(), O_RDONLY | O_CLOEXEC | extra);
    err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            err = EISDIR;
            return -1;
        }
    }
    return fd;
}

// True when nobody else holds the file open: a write lock on the presence byte can be taken.
bool HeldElsewhere(const std::string& lp) {
    int fd = ::open(lp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = SetLock(fd, F_WRLCK, kPresence, 1) != 0;
    ::close(fd);
    return held;
}

uint32_t PackDosTime(time_t t) {
    struct tm tm;
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    // DOS dates hold the years 1980 to 2107: a time outside reads as the nearest end
    if (year < 1980) return (1u << 5 | 1u) << 16;
    if (year > 2107) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    uint32_t date = uint32_t((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    uint32_t tim = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 16 | tim;
}

uint8_t AttrOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return kAttrDirectory;
    uint8_t a = kAttrArchive;
    if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
    return a;
}

// The 11-character FCB form of a name or pattern ("MSG?.DAT" -> "MSG?    DAT").
std::string FcbForm(std::string_view s) {
    std::string r(11, ' ');
    size_t dot = s.rfind('.');
    std::string_view base = s, ext;
    if (s == "." || s == "..") {
        base = s;
    } else if (dot != std::string_view::npos) {
        base = s.substr(0, dot);
        ext = s.substr(dot + 1);
    }
    auto fill = [&](std::string_view part, size_t at, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            if (i >= part.size()) break;
            if (part[i] == '*') {
                for (size_t k = i; k < width; ++k) r[at + k] = '?';
                break;
            }
            r[at + i] = Upper(part[i]);
        }
    };
    fill(base, 0, 8);
    fill(ext, 8, 3);
    return r;
}

}  // namespace

// --- Paths -----------------------------------------------------------------------------------

void ReloadDrives() {
    std::lock_guard<std::mutex> g(g_driveMu);
    const char* env = std::getenv("TVDRIVES");
    LoadDrivesLocked(env ? env : "");
    g_warned.clear();
    g_deepWarned = false;
}

void SetDrives(std::string_view table) {
    std::lock_guard<std::mutex> g(g_driveMu);
    LoadDrivesLocked(table);
    g_warned.clear();
    g_deepWarned = false;
}

std::string MappedDrives() {
    std::lock_guard<std::mutex> g(g_driveMu);
    if (!g_drivesLoaded) {
        const char* env = std::getenv("TVDRIVES");
        LoadDrivesLocked(env ? env : "");
    }
    std::string letters;
    for (const auto& d : g_drives) letters += d.first;
    return letters;
}

uint16_t ToLinuxPath(std::string_view path, std::string& linuxPath) {
    if (path.empty()) return Fail(kPathNotFound);
    std::vector<std::string> comps;
    std::string base;
    bool isLinux = path.find('/') != std::string_view::npos;
    if (isLinux) {
        if (path[0] == '/') base = "/";
        else base = ".";
        SplitComponents(path, comps);
        // Fast path: the path exists exactly as written.
        std::string direct(path);
        for (char& c : direct)
            if (c == '\\') c = '/';
        struct stat st;
        if (lstat(direct.c_str(), &st) == 0) {
            linuxPath = direct;
            return kOk;
        }
        return Resolve(base, comps, linuxPath, false) ? Fail(kPathNotFound) : kOk;
    }
    std::string dosFull;  // the full DOS form, for the length limits
    std::string cwdBelow;  // below the drive's root, when the path is taken from the current directory
    if (path.size() >= 2 && path[1] == ':') {
        char letter = Upper(path[0]);
        if (letter < 'A' || letter > 'Z') return Fail(kInvalidDrive);
        std::string root;
        if (!DriveRoot(letter, root)) return Fail(kInvalidDrive);
        std::string_view rest = path.substr(2);
        if (!rest.empty() && (rest[0] == '\\')) {
            base = root;
            dosFull = std::string(1, letter) + ":" + std::string(rest);
        } else {
            // relative to the current directory when it lies on that drive
            std::string cwd = LinuxCwd(), below;
            char cur;
            if (DriveOf(cwd, cur, below) && cur == letter) {
                base = cwd;
                cwdBelow = below;
                dosFull = std::string(1, letter) + ":\\" + below + (below.empty() ? "" : "\\") + std::string(rest);
            } else {
                base = root;
                dosFull = std::string(1, letter) + ":\\" + std::string(rest);
            }
        }
        SplitComponents(rest, comps);
    } else if (path[0] == '\\') {
        std::string cwd = LinuxCwd(), below;
        char cur;
        if (!DriveOf(cwd, cur, below)) return Fail(kPathNotFound);
        std::string root;
        DriveRoot(cur, root);
        base = root;
        dosFull = std::string(1, cur) + ":" + std::string(path);
        SplitComponents(path, comps);
    } else {
        base = LinuxCwd();
        std::string below;
        char cur;
        if (DriveOf(base, cur, below)) {
            cwdBelow = below;
            dosFull = std::string(1, cur) + ":\\" + below + (below.empty() ? "" : "\\") + std::string(path);
        }
        SplitComponents(path, comps);
    }
    if (!dosFull.empty()) {
        if (!CanonicalDosPath(dosFull, dosFull)) return Fail(kPathNotFound);
        size_t lastSep = dosFull.find_last_of('\\');
        if (dosFull.size() > kMaxDosPath || (lastSep != std::string::npos && lastSep > kMaxDosDir)) {
            // Taken from a current directory that is itself too deep for DOS ("C:\\" and 64), no
            // such path fits: say so once, or a file that is there seems missing. Its DOS form is
            // made of the Linux folder names, shown as they are.
            if (cwdBelow.size() + 3 > kMaxDosDir && !g_deepWarned.exchange(true))
                SystemConsoleLine("The current directory " + ToDosPath(LinuxCwd()) +
                                  " is too deep for DOS paths (more than 67 characters): map its drive to a "
                                  "folder nearer to it in TVDRIVES");
            return Fail(kPathNotFound);
        }
    }
    if (Resolve(base, comps, linuxPath)) return Fail(kPathNotFound);
    return kOk;
}

std::string ToDosPath(std::string_view linuxPath) {
    std::string lp(linuxPath);
    char letter;
    std::string rest;
    if (!DriveOf(lp, letter, rest)) return lp;
    std::string r = std::string(1, letter) + ":\\", dir;
    {
        std::lock_guard<std::mutex> g(g_driveMu);
        dir = g_drives.at(letter);
    }
    // Each name is given in upper case, as DOS shows it, unless that form leads to another entry
    // of its folder ("BBS" beside "bbs"): the name then keeps its own case, so that the DOS form
    // names the folder it was made from.
    std::vector<std::string> comps;
    SplitComponents(rest, comps);
    for (size_t i = 0; i < comps.size(); ++i) {
        const std::string upper = UpperStr(comps[i]);
        std::string found;
        const bool same = upper == comps[i] || !FindInDir(dir, upper, found) || found == comps[i];
        r += (i ? "\\" : "") + (same ? upper : comps[i]);
        dir = (dir == "/" ? "" : dir) + "/" + comps[i];
    }
    if (!comps.empty() && rest.back() == '/') r += '\\';
    return r;
}

uint16_t GetCurDir(std::string& dir) {
    dir = ToDosPath(LinuxCwd());
    return kOk;
}

uint16_t ChDir(std::string_view path) {
    std::string lp;
    if (uint16_t e = ToLinuxPath(path, lp)) return e;
    if (::chdir(lp.c_str()) != 0) return Fail(errno == ENOENT ? kPathNotFound : MapErrno(errno));
    return kOk;
}

ScopedCreateMode::ScopedCreateMode(uint32_t perm) : previous_(g_createPerm) { g_createPerm = int(perm & 0777); }
ScopedCreateMode::~ScopedCreateMode() { g_createPerm = previous_; }

// DOS makes no file or folder whose name holds a wildcard ("?" or "*").
// A name DOS refuses to make: one with a wildcard, or (in a DOS path) one with nothing in front of
// its extension, which on Linux would be a hidden file.
bool WildName(std::string_view path) {
    std::string_view name = path.substr(NameStart(path));
    if (name.find_first_of("?*") != std::string_view::npos) return true;
    const bool dosPath = path.find('/') == std::string_view::npos;
    return dosPath && name.size() > 1 && name[0] == '.' && name != "..";
}

uint16_t MkDir(std::string_view path) {
    std::string lp;
    if (WildName(path)) return Fail(kPathNotFound);
    if (uint16_t e = ToLinuxPath(path, lp)) return e;
    if (::mkdir(lp.c_str(), 0777) != 0) return Fail(errno == ENOENT ? kPathNotFound : MapErrno(errno));
    if (g_createPerm >= 0) ::chmod(lp.c_str(), NewDirPerm());
    return kOk;
}

uint16_t RmDir(std::string_view path) {
    std::string lp;
    if (uint16_t e = ToLinuxPath(path, lp)) return e;
    if (::rmdir(lp.c_str()) != 0) return Fail(errno == ENOENT ? kPathNotFound : MapErrno(errno));
    return kOk;
}

// --- Handles -----------------------------------------------------------------------------------

namespace {
// Takes the share locks of a fresh descriptor and registers it as a handle.
// True when `lp` still names the file open on fd. A closer may erase a file between another
// program's open of it and that program's share locks; DOS never hands out such a file.
bool StillNamed(int fd, const std::string& lp) {
    struct stat a, b;
    if (fstat(fd, &a) != 0 || ::stat(lp.c_str(), &b) != 0) return false;
    return a.st_nlink > 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// How often an open starts again when its file was erased or replaced under it.
constexpr int kReopens = 100;

// Takes the share locks of a fresh descriptor and registers it. kFileExists asks the caller to
// open again: the name came to stand for another file (or none) before the locks were taken.
uint16_t FinishOpen(int fd, uint8_t access, uint8_t share, std::string_view path, const std::string& lp, Handle& h) {
    if (!TakeShareLocks(fd, access, share)) {
        ::close(fd);
        return Fail(kAccessDenied);
    }
    if (!StillNamed(fd, lp)) {
        ::close(fd);
        return kFileExists;
    }
    return RegisterOrClose(fd, access, share, path, lp, h);
}

bool SplitMode(uint8_t mode, uint8_t& access, uint8_t& share) {
    access = mode & 0x07;
    share = mode & 0x70;
    return access <= 2 && share <= kDenyNone;
}
}  // namespace

uint16_t Open(std::string_view path, uint8_t mode, Handle& h) {
    h = kNoHandle;
    uint8_t access, share;
    if (!SplitMode(mode, access, share)) return Fail(kInvalidAccess);
    std::string lp;
    if (uint16_t e = ToLinuxPath(path, lp)) return e;
    uint32_t dummy = 0;
    if (uint16_t e = CallHook(Op::Open, lp, dummy)) return Fail(e);
    for (int attempt = 0;; ++attempt) {
        int err;
        int fd = OpenFd(lp, 0, access, err);
        if (fd < 0) return Fail(MapErrno(err));
        uint16_t e = FinishOpen(fd, access, share, path, lp, h);
        if (e != kFileExists) return e;
        if (attempt == kReopens) return Fail(kAccessDenied);
    }
}

uint16_t Create(std::string_view path, uint8_t /*attr*/, Handle& h) {
    h = kNoHandle;
    if (WildName(path)) return Fail(kPathNotFound);
    std::string lp;
    if (uint16_t e = ToLinuxPath(path, lp)) return e;
    uint32_t dummy = 0;
    if (uint16_t e = CallHook(Op::Create, lp, dummy)) return Fail(e);
    for (int attempt = 0;; ++attempt) {
        int err;
        // Only a mode set for new files asks whether this one is new.
        const bool fresh = g_createPerm >= 0 && ::access(lp.c_str(), F_OK) != 0;
        int fd = OpenFd(lp, O_CREAT, 2, err);
        if (fd < 0) return Fail(MapErrno(err));
        if (fresh) fchmod(fd, NewFilePerm());
        // Refuse while anybody else has the file open; then truncate and hold it as a normal open.
        if (SetLock(fd, F_WRLCK, kPresence, 1) != 0) {
            ::close(fd);
            return Fail(kAccessDenied);
        }
        if (!StillNamed(fd, lp)) {
            ::close(fd);
            if (attempt == kReopens) return Fail(kAccessDenied);
            continue;
        }
        if (ftruncate(fd, 0) != 0) {
            ::close(fd);
            return Fail(kAccessDenied);
        }
        return FinishOpen(fd, 2, kDenyNone, path, lp, h);
    }
}

uint16_t CreateNew(std::string_view path, uint8_t mode, Handle& h, std::string_view initial) {
    h = kNoHandle;
    if (WildName(path)) return Fail(kPathNotFound);
    uint8_t access, share;
    if (!SplitMode(mode, access, share)) return Fail(kInvalidAccess);
    std::string lp;
    if (uint16_t e = ToLinuxPath(path, lp)) return e;
    uint32_t dummy = 0;
    if (uint16_t e = CallHook(Op::Create, lp, dummy)) return Fail(e);
    // The first contents are a transfer as any other: one the disk cannot take whole makes no file.
    if (!initial.empty()) {
        uint32_t allowed = uint32_t(initial.size());
        if (CallHook(Op::Write, lp, allowed) != 0 || allowed < initial.size()) return Fail(kWriteFault);
    }
    // The file is made under a hidden name, given its share locks, and only then linked under its
    // own name, so that no other open can come between its creation and its sharing mode.
    size_t slash = lp.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : lp.substr(0, slash == 0 ? 1 : slash);
    std::string tmp = dir + "/.tvnewXXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return Fail(MapErrno(errno));
    fchmod(fd, NewFilePerm());
    if (!WriteAllAt(fd, initial, 0)) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return Fail(kWriteFault);  // made, but its bytes would not go in
    }
    if (!TakeShareLocks(fd, access, share)) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return Fail(kAccessDenied);
    }
    int rc = ::link(tmp.c_str(), lp.c_str());
    int err = errno;
    ::unlink(tmp.c_str());
    if (rc != 0 && (err == EPERM || err == EOPNOTSUPP)) {
        // a file system without links: create in place
        ::close(fd);
        fd = ::open(lp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return Fail(errno == EEXIST ? kFileExists : MapErrno(errno));
        if (g_createPerm >= 0) fchmod(fd, NewFilePerm());
        if (!WriteAllAt(fd, initial, 0)) {
            ::close(fd);
            ::unlink(lp.c_str());
            return Fail(kWriteFault);
        }
        return FinishOpen(fd, access, share, path, lp, h);
    }
    if (rc != 0) {
        ::close(fd);
        return Fail(err == EEXIST ? kFileExists : MapErrno(err));
    }
    return RegisterOrClose(fd, access, share, path, lp, h);
}

namespace {
// Setting a file's size to what it is gives back the room set aside beyond its end.
void GiveBackRoom(Handle h) {
    struct stat st {};
    if (fstat(h, &st) == 0) (void)!ftruncate(h, st.st_size);
}
}  // namespace

uint16_t ReserveRoom(Handle h, uint32_t size) {
    bool giveBack = false;
    {
        std::lock_guard<std::mutex> g(g_mu);
        HandleInfo* hi = Info(h);
        if (!hi) return Fail(kInvalidHandle);
        if (hi->access == 0) return Fail(kAccessDenied);
        if (size > 0) {
            // A refusal (no room, or a system that cannot) may still have set part of it aside:
            // that is given back as the rest would be.
            (void)!fallocate(h, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
            hi->reserved = true;
        } else {
            giveBack = hi->reserved;
            hi->reserved = false;
        }
    }
    if (giveBack) GiveBackRoom(h);
    return kOk;
}

namespace {
// The kernel's count of a file's cached, unwritten and in-flight pages (cachestat, the same number
// on every architecture), which the C library and the headers here may not know yet.
constexpr long kSysCachestat = 451;
struct CachestatRange {
    uint64_t off, len;
};
struct Cachestat {
    uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
};
}  // namespace

void ForgetCached(Handle h, uint32_t pos, uint32_t count) {
    CachestatRange range{pos, count};
    Cachestat cs{};
    if (syscall(kSysCachestat, h, &range, &cs, 0) != 0 || cs.dirty || cs.writeback) return;
    posix_fadvise(h, off_t(pos), off_t(count), POSIX_FADV_DONTNEED);
}

struct ForgetBehind::Shared {
    std::mutex mu;
    std::condition_variable cv;
    uint32_t upto = 0;     // what the reader has gone past
    bool end = false, rest = false;
    std::thread thread;
};

void ForgetBehind::Start(Handle h) {
    Stop();
    h_ = h;
    forgotten_ = 0;
    auto sh = std::make_shared<Shared>();
    // The thread takes no signals: a stop asked of the program (Ctrl-C, a hang-up) is for the
    // program's own thread, which cleans up as it always does.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        sh->thread = std::thread([sh, h] {
            uint32_t forgotten = 0;
            std::unique_lock<std::mutex> lk(sh->mu);
            for (;;) {
                sh->cv.wait(lk, [&] { return sh->end || sh->upto > forgotten; });
                uint32_t upto = sh->upto;
                bool end = sh->end, rest = sh->rest;
                lk.unlock();
                // Always from the start: the system keeps a file's cache in pieces of up to
                // megabytes and lets a piece go only when the range holds all of it, so a piece
                // that reached past one step goes at a later one.
                if (upto > forgotten) ForgetCached(h, 0, upto);
                forgotten = std::max(forgotten, upto);
                if (end) {
                    if (rest) ForgetCached(h, 0, 0);
                    return;
                }
                lk.lock();
            }
        });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return;  // no thread: Behind does it
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    shared_ = std::move(sh);
}

void ForgetBehind::Behind(uint32_t pos) {
    if (h_ == kNoHandle) return;
    if (!shared_) {
        if (pos > forgotten_) ForgetCached(h_, 0, pos);
        forgotten_ = std::max(forgotten_, pos);
        return;
    }
    {
        std::lock_guard<std::mutex> g(shared_->mu);
        if (pos <= shared_->upto) return;
        shared_->upto = pos;
    }
    shared_->cv.notify_one();
}

void ForgetBehind::End(bool rest) {
    if (h_ == kNoHandle) return;
    if (shared_) {
        {
            std::lock_guard<std::mutex> g(shared_->mu);
            shared_->end = true;
            shared_->rest = rest;
        }
        shared_->cv.notify_one();
        shared_->thread.join();
        shared_.reset();
    } else if (rest) {
        ForgetCached(h_, 0, 0);
    }
    h_ = kNoHandle;
}

uint16_t Close(Handle h) {
    std::string lp;
    bool reserved = false;
    {
        std::lock_guard<std::mutex> g(g_mu);
        HandleInfo* hi = Info(h);
        if (!hi) return Fail(kInvalidHandle);
        lp = hi->linuxPath;
        reserved = hi->reserved;
        *hi = HandleInfo{};
    }
    if (reserved) GiveBackRoom(h);
    uint32_t dummy = 0;
    uint16_t e = CallHook(Op::Close, lp, dummy);
    // On a network share the write error of the last data may come only with the close. The
    // descriptor is gone either way, also after EINTR.
    if (::close(h) != 0 && errno != EINTR && !e) e = kWriteFault;
    return e ? Fail(e) : kOk;
}

namespace {
// The common start of a transfer: the handle's access, its position, the test hook (which may
// shorten `allowed`) and the check against other handles' locks on [pos, pos+count).
uint16_t BeginTransfer(Handle h, uint32_t pos, uint32_t count, uint32_t& allowed, bool writing, bool check) {
    std::string lp;
    bool probe;
    {
        std::lock_guard<std::mutex> g(g_mu);
        HandleInfo* hi = Info(h);
        if (!hi) return Fail(kInvalidHandle);
        if (hi->access == (writing ? 0 : 1)) return Fail(kAccessDenied);
        hi->pos = pos;
        probe = check && hi->probe && !CoveredByOwnLock(*hi, pos, count);
        if (g_hasHook.load(std::memory_order_relaxed)) lp = hi->linuxPath;  // only the hook needs it
    }
    if (uint16_t e = CallHook(writing ? Op::Write : Op::Read, lp, allowed)) return Fail(e);
    if (allowed > count) allowed = count;
    if (probe && LockedByOther(h, off_t(pos), off_t(count))) {
        t_critical |= kAccessFault;
        return Fail(kLockViolation);
    }
    return kOk;
}

uint16_t ReadImpl(Handle h, uint32_t pos, void* buf, uint32_t count, uint32_t& done, bool check, bool once = false);
}

uint16_t ReadAt(Handle h, uint32_t pos, void* buf, uint32_t count, uint32_t& done) {
    return ReadImpl(h, pos, buf, count, done, true);
}

uint16_t ReadUnlockedAt(Handle h, uint32_t pos, void* buf, uint32_t count, uint32_t& done) {
    return ReadImpl(h, pos, buf, count, done, false);
}

uint16_t ReadUnlockedOnceAt(Handle h, uint32_t pos, void* buf, uint32_t count, uint32_t& done) {
    return ReadImpl(h, pos, buf, count, done, false, true);
}

namespace {
uint16_t ReadImpl(Handle h, uint32_t pos, void* buf, uint32_t count, uint32_t& done, bool check, bool once) {
    done = 0;
    if (uint16_t e = BeginTransfer(h, pos, count, count, false, check)) return e;
    auto p = static_cast<char*>(buf);
    while (done < count) {
        uint32_t want = count - done;
        ssize_t n = ::pread(h, p + done, want, off_t(pos) + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(MapErrno(errno));
        }
        // Only a read that gives nothing is the end of the file: the system cuts a read short
        // also where the disk fails it part way, and the next read from there tells the error.
        if (n == 0) break;
        done += uint32_t(n);
        if (once) break;
    }
    std::lock_guard<std::mutex> g(g_mu);
    if (HandleInfo* hi = Info(h)) hi->pos = pos + done;
    return kOk;
}

}  // namespace

uint16_t WriteAt(Handle h, uint32_t pos, const void* buf, uint32_t count, uint32_t& done) {
    if (count > 0) {
        Piece one{buf, count};
        return WriteGatherAt(h, pos, &one, 1, done);
    }
    done = 0;
    uint32_t allowed = 0;
    if (uint16_t e = BeginTransfer(h, pos, 0, allowed, true, true)) return e;
    if (ftruncate(h, off_t(pos)) != 0) return Fail(MapErrno(errno, true));
    return kOk;
}

uint16_t WriteGatherAt(Handle h, uint32_t pos, const Piece* pieces, size_t count, uint32_t& done) {
    done = 0;
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) total += pieces[i].size;
    if (total > UINT32_MAX) return Fail(kInvalidFunction);
    if (total == 0) return kOk;  // unlike a write of 0 bytes, no pieces change nothing
    uint32_t allowed = uint32_t(total);
    if (uint16_t e = BeginTransfer(h, pos, uint32_t(total), allowed, true, true)) return e;
    // The pieces in batches, cut where the hook shortened the write.
    constexpr size_t kBatch = 128;
    iovec iov[kBatch];
    size_t next = 0;
    uint32_t skip = 0;  // bytes of pieces[next] already written
    while (done < allowed) {
        size_t used = 0;
        uint32_t batch = 0;
        for (size_t i = next; i < count && used < kBatch && done + batch < allowed; ++i) {
            uint32_t off = i == next ? skip : 0;
            uint32_t len = std::min(pieces[i].size - off, allowed - done - batch);
            if (len == 0) continue;
            iov[used++] = {const_cast<uint8_t*>(static_cast<const uint8_t*>(pieces[i].data)) + off, len};
            batch += len;
        }
        ssize_t n = used == 1 ? ::pwrite(h, iov[0].iov_base, iov[0].iov_len, off_t(pos) + done)
                              : ::pwritev(h, iov, int(used), off_t(pos) + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) break;  // a full disk: short write
            return Fail(MapErrno(errno, true));
        }
        if (n == 0) break;
        done += uint32_t(n);
        // step over what was written
        uint32_t left = uint32_t(n);
        while (left > 0 && next < count) {
            uint32_t rest = pieces[next].size - skip;
            if (left < rest) {
                skip += left;
                left = 0;
            } else {
                left -= rest;
                skip = 0;
                ++next;
            }
        }
        while (next < count && pieces[next].size == 0) ++next;
    }
    std::lock_guard<std::mutex> g(g_mu);
    if (HandleInfo* hi = Info(h)) hi->pos = pos + done;
    return kOk;
}

uint16_t Read(Handle h, void* buf, uint32_t count, uint32_t& done) {
    uint32_t pos;
    {
        std::lock_guard<std::mutex> g(g_mu);
        HandleInfo* hi = Info(h);
        if (!hi) { done = 0; return Fail(kInvalidHandle); }
        pos = hi->pos;
    }
    return ReadAt(h, pos, buf, count, done);
}

uint16_t Write(Handle h, const void* buf, uint32_t count, uint32_t& done) {
    uint32_t pos;
    {
        std::lock_guard<std::mutex> g(g_mu);
        HandleInfo* hi = Info(h);
        if (!hi) { done = 0; return Fail(kInvalidHandle); }
        pos = hi->pos;
    }
    return WriteAt(h, pos, buf, count, done);
}

uint16_t Seek(Handle h, int64_t offset, uint8_t origin, uint32_t& newPos) {
    std::lock_guard<std::mutex> g(g_mu);
    HandleInfo* hi = Info(h);
    if (!hi) return Fail(kInvalidHandle);
    int64_t base = 0;
    if (origin == kSeekCurrent) {
        base = hi->pos;
    } else if (origin == kSeekEnd) {
        struct stat st;
        if (fstat(h, &st) != 0) return Fail(MapErrno(errno));
        base = st.st_size;
    } else if (origin != kSeekStart) {
        return Fail(kInvalidFunction);
    }
    int64_t p = base + offset;
    if (p < 0 || p > int64_t(UINT32_MAX)) return Fail(kInvalidFunction);
    hi->pos = uint32_t(p);
    newPos = hi->pos;
    return kOk;
}

uint16_t FileSize(Handle h, uint32_t& size) {
    size = 0;
    if (uint16_t e = CheckHandle(h)) return e;
    struct stat st;
    if (fstat(h, &st) != 0) return Fail(MapErrno(errno));
    size = st.st_size > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(st.st_size);
    return kOk;
}

namespace {
void TakeAccess(int fd, const struct stat& like) {
    struct stat own;
    if (fstat(fd, &own) != 0 || !S_ISREG(own.st_mode)) return;
    // the owner first: a change of owner may clear the set-id bits
    if (own.st_uid != like.st_uid || own.st_gid != like.st_gid)
        if (fchown(fd, like.st_uid, like.st_gid) != 0 && own.st_gid != like.st_gid)
            (void)!fchown(fd, uid_t(-1), like.st_gid);  // a group the program belongs to
    if ((own.st_mode & 07777) != (like.st_mode & 07777)) (void)!fchmod(fd, like.st_mode & 07777);
}
}  // namespace

uint16_t TakeAccessOf(Handle h, std::string_view like) {
    if (uint16_t e = CheckHandle(h)) return e;
    std::string lp;
    if (uint16_t e = ToLinuxPath(like, lp)) return e;
    struct stat st;
    if (stat(lp.c_str(), &st) != 0) return Fail(MapErrno(errno));
    if (S_ISREG(st.st_mode)) TakeAccess(h, st);
    return kOk;
}

int RemoveOnSignal(std::string_view path) {
    std::string lp;
    return ToLinuxPath(path, lp) == 0 ? ::tv::RemoveOnSignal(lp) : -1;
}

uint16_t Truncate(Handle h, uint32_t size) {
    uint32_t done;
    return WriteAt(h, size, nullptr, 0, done);
}

uint16_t Commit(Handle h) {
    std::string lp;
    if (uint16_t e = CheckHandle(h, &lp)) return e;
    uint32_t dummy = 0;
    if (uint16_t e = CallHook(Op::Commit, lp, dummy)) return Fail(e);
    if (fdatasync(h) != 0 && errno != EINVAL && errno != EROFS) return Fail(MapErrno(errno, true));
    return kOk;
}

uint16_t GetFileTime(Handle h, uint32_t& dosDateTime) {
    if (uint16_t e = CheckHandle(h)) return e;
    struct stat st;
    if (fstat(h, &st) != 0) return Fail(MapErrno(errno));
    dosDateTime = PackDosTime(st.st_mtime);
    return kOk;
}

uint16_t SetFileTime(Handle h, uint32_t dosDateTime) {
    if (uint16_t e = CheckHandle(h)) return e;
    uint32_t date = dosDateTime >> 16, tim = dosDateTime & 0xFFFF;
    struct tm tm = {};
    tm.tm_year = int((date >> 9) + 80);
    tm.tm_mon = int(((date >> 5) & 15) - 1);
    tm.tm_mday = int(date & 31);
    tm.tm_hour = int(tim >> 11);
    tm.tm_min = int((tim >> 5) & 63);
    tm.tm_sec = int((tim & 31) * 2);
    tm.tm_isdst = -1;
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = mktime(&tm);
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    if (futimens(h, ts) != 0) return Fail(MapErrno(errno));
    return kOk;
}

uint16_t Lock(Handle h, uint32_t offset, uint32_t length) {
    std::lock_guard<std::mutex> g(g_mu);
    HandleInfo* hi = Info(h);
    if (!hi) return Fail(kInvalidHandle);
    if (length == 0) return kOk;
    uint64_t end = uint64_t(offset) + length;
    for (const Region& r : hi->locks)
        if (offset < uint64_t(r.offset) + r.length && r.offset < end) return Fail(kLockViolation);
    if (SetLock(h, F_WRLCK, off_t(offset), off_t(length)) != 0) {
        if (errno == EBADF && SetLock(h, F_RDLCK, off_t(offset), off_t(length)) == 0) {
            hi->locks.push_back({offset, length});
            return kOk;
        }
        return Fail(kLockViolation);
    }
    hi->locks.push_back({offset, length});
    return kOk;
}

uint16_t Unlock(Handle h, uint32_t offset, uint32_t length) {
    std::lock_guard<std::mutex> g(g_mu);
    HandleInfo* hi = Info(h);
    if (!hi) return Fail(kInvalidHandle);
    if (length == 0) return kOk;
    auto it = std::find_if(hi->locks.begin(), hi->locks.end(),
                           [&](const Region& r) { return r.offset == offset && r.length == length; });
    if (it == hi->locks.end()) return Fail(kLockViolation);
    hi->locks.erase(it);
    SetLock(h, F_UNLCK, off_t(offset), off_t(length));
    return kOk;
}

std::string HandleName(Handle h) {
    std::lock_guard<std::mutex> g(g_mu);
    HandleInfo* hi = Info(h);
    return hi ? hi->name : std::string();
}

bool IsOpen(Handle h) {
    std::lock_guard<std::mutex> g(g_mu);
    return Info(h) != nullptr;
}

// --- Names -------------------------------------------------------------------------------------

uint16_t Delete(std::string_view path) {
    std::string lp;
    if (uint16_t e = ToLinuxPath(path, lp)) return e;
    struct stat st;
    if (lstat(lp.c_str(), &st) != 0) return Fail(MapErrno(errno));
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return Fail(kAccessDenied);
    uint32_t dummy = 0;
    if (uint16_t e = CallHook(Op::Delete, lp, dummy)) return Fail(e);
    int fd = ::open(lp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && SetLock(fd, F_WRLCK, kPresence, 1) != 0) {
        ::close(fd);
        return Fail(kAccessDenied);
    }
    int rc = ::unlink(lp.c_str());
    int err = errno;
    if (fd >= 0) ::close(fd);
    if (rc != 0) return Fail(MapErrno(err));
    return kOk;
}

namespace {
uint16_t RenameImpl(std::string_view from, std::string_view to, bool replace) {
    std::string lf, lt;
    if (WildName(to)) return Fail(kPathNotFound);
    if (uint16_t e = ToLinuxPath(from, lf)) return e;
    if (uint16_t e = ToLinuxPath(to, lt)) return e;
    struct stat st;
    if (lstat(lf.c_str(), &st) != 0) return Fail(MapErrno(errno));
    struct stat st2;
    bool targetExists = lstat(lt.c_str(), &st2) == 0;
    if (targetExists && !replace && !(st.st_ino == st2.st_ino && st.st_dev == st2.st_dev))
        return Fail(kAccessDenied);
    uint32_t dummy = 0;
    if (uint16_t e = CallHook(Op::Rename, lf, dummy)) return Fail(e);
    int fd = -1;
    if (!S_ISDIR(st.st_mode)) {
        fd = ::open(lf.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0 && SetLock(fd, F_WRLCK, kPresence, 1) != 0) {
            ::close(fd);
            return Fail(kAccessDenied);
        }
    }
    if (replace && targetExists && HeldElsewhere(lt)) {
        if (fd >= 0) ::close(fd);
        return Fail(kAccessDenied);
    }
    // The new copy takes the place of the old file for its users too.
    if (replace && targetExists && fd >= 0 && S_ISREG(st2.st_mode) && st.st_ino != st2.st_ino) TakeAccess(fd, st2);
    int rc = ::rename(lf.c_str(), lt.c_str());
    int err = errno;
    if (fd >= 0) ::close(fd);
    if (rc != 0) return Fail(MapErrno(err));
    return kOk;
}
}  // namespace

uint16_t Rename(std::string_view from, std::string_view to) { return RenameImpl(from, to, false); }
uint16_t RenameReplace(std::string_view from, std::string_view to) { return RenameImpl(from, to, true); }

uint16_t GetAttr(std::string_view path, uint8_t& attr) {
    std::string lp;
    if (uint16_t e = ToLinuxPath(path, lp)) return e;
    struct stat st;
    if (stat(lp.c_str(), &st) != 0) return Fail(MapErrno(errno));
    attr = AttrOf(st);
    return kOk;
}

bool FileExists(std::string_view path) {
    uint8_t a = 0;
    return GetAttr(path, a) == 0 && !(a & kAttrDirectory);
}

bool DirExists(std::string_view path) {
    uint8_t a = 0;
    return GetAttr(path, a) == 0 && (a & kAttrDirectory);
}

uint16_t DiskFree(std::string_view path, uint64_t& bytes) {
    std::string lp;
    if (uint16_t e = ToLinuxPath(path, lp)) return e;
    struct statvfs sv;
    if (statvfs(lp.c_str(), &sv) != 0) return Fail(MapErrno(errno));
    bytes = uint64_t(sv.f_bavail) * sv.f_frsize;
    uint32_t seen = uint32_t(std::min<uint64_t>(bytes, UINT32_MAX));
    if (uint16_t e = CallHook(Op::DiskFree, lp, seen)) return Fail(e);
    if (seen < bytes) bytes = seen;
    return kOk;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    std::string p = FcbForm(pattern), n = FcbForm(name);
    for (size_t i = 0; i < 11; ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

bool IsShortName(std::string_view name) {
    if (name == "." || name == "..") return true;
    if (name.empty()) return false;
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot), ext;
    if (dot != std::string_view::npos) {
        ext = name.substr(dot + 1);
        if (ext.find('.') != std::string_view::npos || ext.empty()) return false;
    }
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    static const std::string_view kAllowed = "!#$%&'()-@^_`{}~";
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '.') continue;
        if (std::isalnum(u) || u >= 128 || kAllowed.find(c) != std::string_view::npos) continue;
        return false;
    }
    return true;
}

size_t NameStart(std::string_view path) {
    const size_t p = path.find_last_of("\\/:");
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string PrintableName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (uint8_t(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

uint16_t FindFirst(std::string_view spec, uint8_t attr, SearchRec& s) {
    s = SearchRec{};
    size_t sep = spec.find_last_of("\\/:");
    std::string dirPart(sep == std::string_view::npos ? std::string_view() : spec.substr(0, sep + 1));
    std::string pattern(sep == std::string_view::npos ? spec : spec.substr(sep + 1));
    if (pattern.empty()) pattern = "*.*";
    std::string lp;
    if (dirPart.empty()) {
        lp = ".";
    } else {
        std::string d = dirPart;
        // "C:" alone means the current directory of that drive, "C:\" its root
        if (d.size() == 2 && d[1] == ':') d += ".";
        else if (d.size() > 1 && (d.back() == '\\' || d.back() == '/') && !(d.size() == 3 && d[1] == ':') && d != "/")
            d.pop_back();
        if (uint16_t e = ToLinuxPath(d, lp)) return e;
    }
    if (attr == kAttrVolume) return Fail(kNoMoreFiles);
    DIR* dir = opendir(lp.c_str());
    if (!dir) return Fail(errno == ENOENT || errno == ENOTDIR ? kPathNotFound : MapErrno(errno));
    ++g_folderReads;
    // Names that differ only in case are one DOS name: it is listed once, as the file that opening
    // it reaches (the one written in upper case, else the first the folder holds), so that its size
    // and date are those of that file and no file is listed twice.
    std::vector<std::string> names;
    std::map<std::string, size_t> byFolded;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (!IsShortName(n)) {
            s.Skipped.push_back(n);
            continue;
        }
        if (!WildcardMatch(pattern, n)) continue;
        std::string folded = FoldCase(n);
        auto [it, added] = byFolded.emplace(folded, names.size());
        if (added) names.push_back(n);
        else if (n == folded) names[it->second] = n;
    }
    closedir(dir);
    // In the order of their names with small ASCII letters, whatever the terminal's locale (in a
    // Turkish one the C library's case-blind order put every I before the A).
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            auto lower = [](char c) { return uint8_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
            return lower(x) < lower(y);
        });
    });
    s.dir_ = lp;
    s.want_ = attr;
    s.pending_.assign(names.rbegin(), names.rend());
    return FindNext(s);
}

uint16_t FindNext(SearchRec& s) {
    while (!s.pending_.empty()) {
        std::string n = s.pending_.back();
        s.pending_.pop_back();
        std::string full = (s.dir_ == "/" ? "" : s.dir_) + "/" + n;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) continue;
        s.Link = S_ISLNK(st.st_mode);
        if (s.Link && stat(full.c_str(), &st) != 0) continue;
        uint8_t a = AttrOf(st);
        if ((a & kAttrDirectory) && !(s.want_ & kAttrDirectory)) continue;
        if ((n == "." || n == "..") && s.dir_ == "/") continue;
        s.Attr = a;
        s.Time = PackDosTime(st.st_mtime);
        s.Size = st.st_size > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(st.st_size);
        s.Name = UpperStr(n);
        return kOk;
    }
    return Fail(kNoMoreFiles);
}

ExtError LastError() { return t_last; }

uint8_t TakeCriticalFlags() {
    uint8_t f = t_critical;
    t_critical = 0;
    return f;
}

void SetFaultHook(FaultHook hook) {
    std::lock_guard<std::mutex> g(g_mu);
    g_hook = std::move(hook);
    g_hasHook = bool(g_hook);
}

uint32_t FolderReads() { return g_folderReads; }

// --- Text files --------------------------------------------------------------------------------

TextReader::~TextReader() { Close(); }

uint16_t TextReader::Open(std::string_view path, uint8_t mode) {
    Close();
    buf_.resize(65536);
    pos_ = len_ = 0;
    filePos_ = 0;
    end_ = false;
    failed_ = false;
    return dos::Open(path, mode, h_);
}

bool TextReader::Fill() {
    if (end_ || h_ == kNoHandle) return false;
    if (pos_ < len_) {
        std::copy(buf_.begin() + long(pos_), buf_.begin() + long(len_), buf_.begin());
        len_ -= pos_;
    } else {
        len_ = 0;
    }
    pos_ = 0;
    uint32_t got = 0;
    uint16_t e = dos::Read(h_, buf_.data() + len_, uint32_t(buf_.size() - len_), got);
    if (e != 0) failed_ = true;
    if (e != 0 || got == 0) {
        end_ = true;
        return false;
    }
    len_ += got;
    filePos_ += got;
    return true;
}

bool TextReader::Eof() {
    if (h_ == kNoHandle) return true;
    if (pos_ >= len_ && !Fill()) return true;
    return buf_[pos_] == 0x1A;
}

bool TextReader::ReadLine(std::string& line) { return ReadLine(line, 255); }

bool TextReader::ReadLine(std::string& line, size_t maximum) {
    line.clear();
    if (Eof()) return false;
    for (;;) {
        if (pos_ >= len_ && !Fill()) break;  // a last line without a line end
        char c = buf_[pos_];
        if (c == 0x1A) {  // ^Z ends the file
            len_ = pos_;
            end_ = true;
            break;
        }
        ++pos_;
        if (c == '\n') break;
        if (line.size() <= maximum) line += c;  // one more than kept, to see a CR before the LF
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > maximum) line.resize(maximum);
    return true;
}

bool TextReader::Seek(uint32_t pos) {
    if (h_ == kNoHandle) return false;
    const int64_t start = int64_t(filePos_) - int64_t(len_);  // the file offset of buf_[0]
    if (!end_ && int64_t(pos) >= start && uint64_t(pos) <= filePos_) {
        pos_ = size_t(int64_t(pos) - start);
        return true;
    }
    uint32_t at = 0;
    if (dos::Seek(h_, pos, kSeekStart, at) != 0) return false;
    filePos_ = at;
    pos_ = len_ = 0;
    end_ = false;
    return true;
}

void TextReader::Close() {
    if (h_ != kNoHandle) dos::Close(h_);
    h_ = kNoHandle;
}

TextWriter::~TextWriter() { Close(); }

uint16_t TextWriter::Create(std::string_view path) {
    Close();
    err_ = 0;
    append_ = false;
    return dos::Create(path, 0, h_);
}

uint16_t TextWriter::Append(std::string_view path) {
    Close();
    err_ = 0;
    uint16_t e = dos::Open(path, kReadWrite | kDenyNone, h_);
    if (e == kFileNotFound) {
        e = dos::CreateNew(path, kReadWrite | kDenyNone, h_);
        if (e == kFileExists) e = dos::Open(path, kReadWrite | kDenyNone, h_);
    }
    if (e) return e;
    append_ = true;  // each flush goes to the end as it then is
    return kOk;
}

// Goes to the file's end as it is now, over an end-of-file mark (^Z).
void TextWriter::SeekToEnd() {
    uint32_t size = 0, pos = 0;
    dos::FileSize(h_, size);
    if (size > 0) {
        char last = 0;
        uint32_t got = 0;
        if (dos::ReadAt(h_, size - 1, &last, 1, got) == 0 && got == 1 && last == 0x1A) --size;
    }
    dos::Seek(h_, size, kSeekStart, pos);
}

namespace {
// Appending writers of one file take turns on this byte, far past any text file's end, from
// finding the end to writing there: two nodes that flush at once do not both write at the same end.
constexpr uint32_t kAppendTurn = 0xFFFFFFFE;
constexpr int kAppendTurnTries = 2000;  // 1 ms apart; then the lines are written all the same

// A turn not had yet is no error of the program's.
bool TryLock(Handle h, uint32_t offset, uint32_t length) {
    const ExtError last = t_last;
    if (Lock(h, offset, length) == kOk) return true;
    t_last = last;
    return false;
}
}  // namespace

uint16_t TextWriter::Flush() {
    if (h_ == kNoHandle || buf_.empty()) return err_;
    uint32_t done = 0;
    bool turn = false;
    if (append_) {
        // waits only while another writer has the turn: where locks do not work, it writes at once
        for (int i = 0; i < kAppendTurnTries && !(turn = TryLock(h_, kAppendTurn, 1)) &&
                        LockedByOther(h_, kAppendTurn, 1);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SeekToEnd();  // after the lines another node added since our last write
    }
    uint16_t e = dos::Write(h_, buf_.data(), uint32_t(buf_.size()), done);
    if (turn) Unlock(h_, kAppendTurn, 1);
    if (!e && done < buf_.size()) e = kWriteFault;
    if (e && !err_) err_ = e;
    buf_.clear();
    return err_;
}

uint16_t TextWriter::Write(std::string_view text) {
    if (h_ == kNoHandle) return kInvalidHandle;
    buf_.append(text);
    if (buf_.size() >= 32768) return Flush();
    return err_;
}

uint16_t TextWriter::WriteLine(std::string_view line) {
    Write(line);
    return Write("\r\n");
}

uint16_t TextWriter::Close() {
    if (h_ == kNoHandle) return err_;
    Flush();
    uint16_t e = dos::Close(h_);
    if (e && !err_) err_ = e;
    h_ = kNoHandle;
    return err_;
}

uint16_t ReadWholeFile(std::string_view path, std::string& data) {
    data.clear();
    Handle h;
    if (uint16_t e = Open(path, kReadOnly | kDenyNone, h)) return e;
    uint32_t size = 0, got = 0;
    FileSize(h, size);
    try {
        data.resize(size);
    } catch (const std::bad_alloc&) {
        Close(h);
        return Fail(kNoMemory);
    }
    uint16_t e = ReadAt(h, 0, data.data(), size, got);
    data.resize(got);
    Close(h);
    return e;
}

uint16_t WriteWholeFile(std::string_view path, std::string_view data) {
    Handle h;
    if (uint16_t e = Create(path, 0, h)) return e;
    uint32_t done = 0;
    uint16_t e = WriteAt(h, 0, data.data(), uint32_t(data.size()), done);
    if (!e && done < data.size()) e = kWriteFault;
    uint16_t c = Close(h);
    return e ? e : c;
}

}  // namespace tv::dos
