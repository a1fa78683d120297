#include "prompt/promptfile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dosfs.h"
#include "platform/sigcleanup.h"
#include "prompt/asctext.h"
#include "prompt/uniquefile.h"

namespace tv::prompt {

namespace {

constexpr uint32_t kRec = door::kPromptRecSize;
constexpr uint32_t kChunkRecords = 256;   // records moved by one read or write
constexpr uint16_t kShortWrite = 101;     // the I/O result of a write that stopped short

PromptKind KindOf(uint32_t index, uint16_t n) { return index < n ? PromptKind::Regular : PromptKind::Rip; }
uint16_t NumberOf(uint32_t index, uint16_t n) { return uint16_t(index < n ? index + 1 : index - n + 1); }

void Progress(const FileSteps& steps, int64_t total, int64_t done) {
    if (steps.progress) steps.progress(total, done);
}

class OpenFile {
public:
    ~OpenFile() { Close(); }
    uint16_t Close() {
        uint16_t e = h == dos::kNoHandle ? 0 : dos::Close(h);
        h = dos::kNoHandle;
        return e;
    }
    dos::Handle h = dos::kNoHandle;
};

LoadOutcome Allocate(PromptStore& store, uint32_t n) {
    switch (store.Allocate(uint16_t(n))) {
        case PromptStore::Alloc::Ok: return LoadOutcome::Loaded;
        case PromptStore::Alloc::NoRegular: return LoadOutcome::NoRegularRoom;
        case PromptStore::Alloc::NoRip: return LoadOutcome::NoRipRoom;
    }
    return LoadOutcome::NoRegularRoom;
}

LoadOutcome LoadBinary(OpenFile& f, PromptStore& store, const FileSteps& steps) {
    uint32_t size = 0;
    if (dos::FileSize(f.h, size) != dos::kOk) return LoadOutcome::Empty;
    const uint32_t n = size / kRec / 2;
    if (n == 0) return LoadOutcome::Empty;
    if (n > kMaxPromptCount) return LoadOutcome::TooMany;
    if (steps.begin && !steps.begin()) return LoadOutcome::Stopped;
    if (LoadOutcome o = Allocate(store, n); o != LoadOutcome::Loaded) return o;

    std::vector<door::PromptRec> chunk(kChunkRecords);
    const uint32_t total = 2 * n;
    for (uint32_t first = 0; first < total; first += kChunkRecords) {
        const uint32_t count = std::min(kChunkRecords, total - first);
        uint32_t done = 0;
        if (dos::ReadAt(f.h, first * kRec, chunk.data(), count * kRec, done) != dos::kOk || done != count * kRec)
            return LoadOutcome::ReadFailed;
        for (uint32_t i = 0; i < count; ++i) {
            store.SetRecord(KindOf(first + i, uint16_t(n)), NumberOf(first + i, uint16_t(n)), chunk[i]);
            Progress(steps, total, first + i + 1);
        }
    }
    return LoadOutcome::Loaded;
}

LoadOutcome LoadText(OpenFile& f, PromptStore& store, const FileSteps& steps) {
    uint32_t size = 0, done = 0;
    if (dos::FileSize(f.h, size) != dos::kOk) return LoadOutcome::Empty;
    std::string data(size, '\0');
    if (dos::ReadAt(f.h, 0, data.data(), size, done) != dos::kOk || done != size) return LoadOutcome::ReadFailed;
    f.Close();

    uint64_t lines = 0;
    std::string line;
    for (size_t pos = 0; NextAscLine(data, pos, line);) ++lines;
    const uint64_t n = lines / 2;
    if (n == 0) return LoadOutcome::Empty;
    if (n > kMaxPromptCount) return LoadOutcome::TooMany;
    if (LoadOutcome o = Allocate(store, uint32_t(n)); o != LoadOutcome::Loaded) return o;
    if (steps.begin && !steps.begin()) return LoadOutcome::Stopped;

    size_t pos = 0;
    for (uint32_t i = 0; i < 2 * n && NextAscLine(data, pos, line); ++i) {
        store.SetText(KindOf(i, uint16_t(n)), NumberOf(i, uint16_t(n)), DecodeAscLine(line));
        Progress(steps, int64_t(data.size()), int64_t(pos));
    }
    return LoadOutcome::Loaded;
}

// Writes the 2N records through `h`, from record `from` on, and ends the file after them.
uint16_t WriteRecords(dos::Handle h, PromptStore& store, const FileSteps& steps, uint32_t from = 0) {
    const uint16_t n = store.Count();
    const uint32_t total = 2u * n;
    std::vector<door::PromptRec> chunk(kChunkRecords);
    for (uint32_t first = from; first < total; first += kChunkRecords) {
        const uint32_t count = std::min(kChunkRecords, total - first);
        for (uint32_t i = 0; i < count; ++i) {
            chunk[i].Text.set(store.Text(KindOf(first + i, n), NumberOf(first + i, n)));
            Progress(steps, total, first + i + 1);
        }
        uint32_t done = 0;
        if (uint16_t e = dos::WriteAt(h, first * kRec, chunk.data(), count * kRec, done)) return e;
        if (done != count * kRec) return kShortWrite;
    }
    return dos::Truncate(h, total * kRec);
}

SaveResult Failed(SaveOutcome o, uint16_t e) { return SaveResult{o, e}; }

// The target cannot be replaced while another program holds it open: the new contents go over
// it in place. A signal that ends the program waits until they are in, so that the file does
// not hold the old prompts and the new mixed.
uint16_t WriteInPlace(std::string_view path, PromptStore& store) {
    OpenFile f;
    if (uint16_t e = dos::Open(path, dos::kReadWrite | dos::kDenyNone, f.h)) return e;
    EndingSignalsDeferred deferred;
    // A file that grows gets its new records past the old end first: when the disk cannot take
    // them, it goes back to its old size with the old prompts untouched.
    uint32_t size = 0;
    if (uint16_t e = dos::FileSize(f.h, size)) return e;
    if (size < 2u * store.Count() * kRec) {
        if (uint16_t e = WriteRecords(f.h, store, {}, size / kRec)) {
            dos::Truncate(f.h, size);
            return e;
        }
    }
    uint16_t e = WriteRecords(f.h, store, {});
    if (!e) e = f.Close();
    return e;
}

// The new contents go to a file of their own beside `path` first (`write`), which then takes the
// file's name (`replace`), so that a save that fails half-way (a full disk) leaves the old file as
// it was; the save's own file goes whenever it is not left in place.
template <class Write, class Replace>
SaveResult SaveBeside(std::string_view path, const FileSteps& steps, Write write, Replace replace) {
    OpenFile f;
    std::string temp;
    if (uint16_t e = CreateUniqueFile(ChangeExtension(path, "$$$"), dos::kReadWrite | dos::kDenyAll, f.h, temp))
        return Failed(SaveOutcome::NotCreated, e);
    // Its name is new at each save: one that a signal ending the program left would stay for good.
    const int slot = dos::RemoveOnSignal(temp);
    auto fail = [&](SaveOutcome o, uint16_t e) {
        f.Close();
        dos::Delete(temp);
        ForgetOnSignal(slot);
        return Failed(o, e);
    };
    if (steps.begin && !steps.begin()) return fail(SaveOutcome::Stopped, 0);
    if (uint16_t e = write(f.h)) return fail(SaveOutcome::WriteFailed, e);
    if (uint16_t e = f.Close()) return fail(SaveOutcome::WriteFailed, e);
    SaveResult r = replace(temp);
    if (r.outcome != SaveOutcome::Saved) return fail(r.outcome, r.ioError);
    dos::Delete(temp);  // left only when the contents went in place
    ForgetOnSignal(slot);
    return {};
}

SaveResult SaveBinary(std::string_view path, PromptStore& store, const FileSteps& steps) {
    return SaveBeside(
        path, steps,
        [&](dos::Handle h) {
            if (uint16_t e = WriteRecords(h, store, steps)) return e;
            return dos::Commit(h);
        },
        [&](const std::string& temp) {
            uint16_t e = dos::RenameReplace(temp, path);
            if (e == dos::kAccessDenied && dos::FileExists(path)) e = WriteInPlace(path, store);
            return e ? Failed(SaveOutcome::WriteFailed, e) : SaveResult{};
        });
}

SaveResult SaveText(std::string_view path, PromptStore& store, const FileSteps& steps) {
    return SaveBeside(
        path, steps,
        [&](dos::Handle h) {
            const uint16_t n = store.Count();
            std::string text;
            for (uint32_t i = 0; i < 2u * n; ++i) {
                text += EncodeAscLine(store.Text(KindOf(i, n), NumberOf(i, n)));
                text += "\r\n";
                Progress(steps, 2 * n, i + 1);
            }
            uint32_t done = 0;
            if (uint16_t e = dos::WriteAt(h, 0, text.data(), uint32_t(text.size()), done)) return e;
            return done == text.size() ? uint16_t(0) : kShortWrite;
        },
        [&](const std::string& temp) {
            // A text that another program holds open cannot be replaced, as it could not be created.
            uint16_t e = dos::RenameReplace(temp, path);
            return e ? Failed(e == dos::kAccessDenied ? SaveOutcome::NotCreated : SaveOutcome::WriteFailed, e)
                     : SaveResult{};
        });
}

}  // namespace

LoadOutcome LoadPrompts(std::string_view path, FileForm form, PromptStore& store, const FileSteps& steps) {
    OpenFile f;
    if (dos::Open(path, dos::kReadOnly | dos::kDenyNone, f.h) != dos::kOk) {
        f.h = dos::kNoHandle;
        return LoadOutcome::NotOpened;
    }
    store.Clear();
    LoadOutcome o = form == FileForm::Binary ? LoadBinary(f, store, steps) : LoadText(f, store, steps);
    if (o != LoadOutcome::Loaded) store.Clear();
    return o;
}

SaveResult SavePrompts(std::string_view path, FileForm form, PromptStore& store, const FileSteps& steps) {
    return form == FileForm::Binary ? SaveBinary(path, store, steps) : SaveText(path, store, steps);
}

std::string ChangeExtension(std::string_view path, std::string_view ext) {
    size_t sep = path.find_last_of("\\/:");
    size_t dot = path.find_last_of('.');
    std::string_view base = path;
    if (dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep)) base = path.substr(0, dot);
    std::string out(base);
    out += '.';
    out += ext;
    return out;
}

}  // namespace tv::prompt
