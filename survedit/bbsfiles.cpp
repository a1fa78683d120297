/*
 * Gives the questionnaire editor record access to the BBS data files and builds the text of its
 * pick lists. OpenBbsFiles opens the profiles, conferences and file areas; the objects keep their
 * handles until CloseBbsFiles or destruction. A conference is reached in two steps: the index
 * entry gives its number, and the number times the record size gives the offset in the data file.
 * Transfers through RecordFile end in FatalIOError on failure, so callers have no read errors to
 * check. The list functions at the end hold no state and work on tables the caller passes in.
 */
#include "survedit/bbsfiles.h"

#include <algorithm>

#include "common/errorlog.h"
#include "survedit/text.h"

namespace tv::survedit {

namespace {

constexpr uint16_t kShortRead = 100;   // the run-time's "disk read error"
constexpr uint16_t kShortWrite = 101;  // and "disk write error"

// The run-time's I/O result for a DOS error: the critical errors (19 to 31) are reported as 150
// to 162.
uint16_t IoResult(uint16_t dosError) { return dosError >= 19 && dosError <= 31 ? uint16_t(dosError + 131) : dosError; }
constexpr uint8_t kShared = dos::kReadWrite | dos::kDenyNone;
constexpr uint8_t kReadShared = dos::kReadOnly | dos::kDenyNone;

// An index file of fixed entries kept open for reading: its handle and entry count. A failed
// open stops the program with `message`.
dos::Handle OpenIndex(std::string_view name, uint32_t entrySize, uint16_t& count, const char* message) {
    dos::Handle h = dos::kNoHandle;
    if (uint16_t e = dos::Open(name, kReadShared, h)) FatalIOError(message, e);
    uint32_t size = 0;
    dos::FileSize(h, size);
    // Division drops an incomplete last entry. The cap keeps the 16-bit count from wrapping: 65536
    // entries would otherwise count as 0.
    count = uint16_t(std::min<uint32_t>(size / entrySize, 0xFFFF));
    return h;
}

void CloseHandle(dos::Handle& h) {
    if (h != dos::kNoHandle) dos::Close(h);
    // Clearing the handle makes a second call harmless, which matters because Close runs both
    // explicitly and from destructors.
    h = dos::kNoHandle;
}

}  // namespace

// --- RecordFile ---------------------------------------------------------------------------------

std::unique_ptr<RecordFile> RecordFile::Open(std::string_view name, uint16_t* ioError) {
    if (ioError) *ioError = 0;
    // An empty name leaves ioError at 0, so a caller can tell it from a failed open.
    if (name.empty()) return nullptr;
    dos::Handle h = dos::kNoHandle;
    uint16_t e = dos::Open(name, kShared, h);
    uint32_t size = 0;
    if (!e) e = dos::FileSize(h, size);
    if (e) {
        // The open may have worked and the size query failed; no object owns the handle yet, so it
        // is closed here.
        if (h != dos::kNoHandle) dos::Close(h);
        if (ioError) *ioError = e;
        return nullptr;
    }
    // The file was opened by its full name; the cut to 67 characters affects just the stored name,
    // used in messages.
    return std::unique_ptr<RecordFile>(new RecordFile(std::string(name.substr(0, 67)), h, size));
}

RecordFile::~RecordFile() { Close(); }

void RecordFile::Close() { CloseHandle(h_); }

void RecordFile::SeekTo(uint32_t offset) {
    uint32_t pos = 0;
    if (uint16_t e = dos::Seek(h_, offset, dos::kSeekStart, pos))
        FatalIOError("Unable to read " + name_ + ".", IoResult(e));
}

void RecordFile::ReadBytes(void* buffer, uint32_t count) {
    uint32_t done = 0;
    uint16_t e = dos::Read(h_, buffer, count, done);
    // DOS reports success when the file ends early, so the byte count has to be compared too.
    if (!e && done < count) e = kShortRead;
    if (e) FatalIOError("Unable to read " + name_ + ".", IoResult(e));
}

void RecordFile::WriteBytes(const void* buffer, uint32_t count) {
    uint32_t done = 0;
    uint16_t e = dos::Write(h_, buffer, count, done);
    if (!e && done < count) e = kShortWrite;
    // A write may extend the file, so the size is asked for again; if that fails, it is reported
    // as a write error.
    if (!e) e = dos::FileSize(h_, size_);
    if (e) FatalIOError("Unable to write " + name_ + ".", IoResult(e));
}

void RecordFile::ReadAt(uint32_t offset, void* buffer, uint32_t count) {
    SeekTo(offset);
    ReadBytes(buffer, count);
}

// --- Conferences, profiles, file areas ------------------------------------------------------------

bool ConferenceFile::Open(std::string_view indexName, std::string_view dataName) {
    Close();
    index_ = OpenIndex(indexName, sizeof(ConfIndexRec), count_, kConfIndexOpenError);
    data_ = RecordFile::Open(dataName);
    // On false the index is still open and counted; the next Open, Close or the destructor
    // releases it.
    if (!data_) return false;
    data_->ReadAt(0, &conf_, sizeof conf_);
    return true;
}

void ConferenceFile::Close() {
    CloseHandle(index_);
    data_.reset();
    count_ = 0;
}

// n is not compared with Count(): an entry past the end gives a short read, which stops the
// program.
uint16_t ConferenceFile::ConfIndexNumber(uint16_t n) {
    ConfIndexRec entry{};
    uint32_t done = 0;
    uint16_t e = dos::ReadAt(index_, uint32_t(n) * sizeof entry, &entry, sizeof entry, done);
    if (!e && done < sizeof entry) e = kShortRead;
    if (e) FatalIOError(kConfIndexReadError, IoResult(e));
    return entry.ConfNumber;
}

std::string ConferenceFile::ConfIndexName(uint16_t n) {
    PString<25> name{};
    // Records are ConfDescRecSize() bytes apart, whatever the size of the part read: conference 3
    // starts at 3 * ConfDescRecSize(). Open must have succeeded, since data_ is used unchecked.
    data_->ReadAt(ConfIndexNumber(n) * ConfDescRecSize(), &name, sizeof name);
    return name.str();
}

void ConferenceFile::ReadConfDesc(uint16_t n) {
    data_->ReadAt(ConfIndexNumber(n) * ConfDescRecSize(), &conf_, sizeof conf_);
}

bool SecLevelFile::Open(std::string_view name) {
    Close();
    data_ = RecordFile::Open(name);
    if (!data_) return false;
    // Set before the count and kept, because SecLevelName uses the same record size for its
    // offsets.
    recSize_ = SecLevelRecSize();
    count_ = data_->Size() / recSize_;
    data_->ReadAt(0, &first_, sizeof first_);
    return true;
}

void SecLevelFile::Close() {
    data_.reset();
    count_ = 0;
}

std::string SecLevelFile::SecLevelName(uint32_t n) {
    PString<10> name{};
    data_->ReadAt(n * recSize_, &name, sizeof name);
    return name.str();
}

bool FileAreaFile::Open(std::string_view indexName, std::string_view dataName) {
    Close();
    index_ = OpenIndex(indexName, sizeof(FileAreaIndexRec), count_, kFileAreaIndexOpenError);
    data_ = RecordFile::Open(dataName);
    if (!data_) return false;
    FileAreaRec first{};
    // The record itself is discarded, but a file too short to hold one stops the program here.
    data_->ReadAt(0, &first, sizeof first);
    return true;
}

void FileAreaFile::Close() {
    CloseHandle(index_);
    data_.reset();
    count_ = 0;
}

void OpenBbsFiles(BbsFiles& files) {
    if (!files.secLevels.Open()) FatalError(kSecLevelOpenStop);
    if (!files.conferences.Open()) FatalError(kConfDescOpenStop);
    if (!files.fileAreas.Open()) FatalError(kFileAreaOpenStop);
}

void CloseBbsFiles(BbsFiles& files) {
    files.secLevels.Close();
    files.conferences.Close();
    files.fileAreas.Close();
}

// --- Languages ------------------------------------------------------------------------------

LanguageList ReadLanguageList(const std::string& path) {
    LanguageList list;
    DescReadStatus s = ReadLanguages(path, list.records);
    list.ok = s.ok;
    list.message = s.message;
    return list;
}

int32_t LanguageNumberByName(const std::vector<LangDescRec>& languages, std::string_view name) {
    for (size_t i = 0; i < languages.size(); ++i)
        if (languages[i].Name.view() == name) return int32_t(i);
    // No match gives the same result as a match on record 0, so an unknown name falls back to the
    // default language.
    return 0;
}

std::string LanguageNameOf(const std::vector<LangDescRec>& languages, int32_t n) {
    // The sign is tested first, as a negative n converted to size_t would become a huge index.
    if (n < 0 || size_t(n) >= languages.size()) return {};
    return languages[size_t(n)].Name.str();
}

// --- Rows of the lists ----------------------------------------------------------------------

std::string ConferenceRow(uint16_t number, std::string_view name) {
    return RightAligned(number, 6) + " - " + std::string(name);
}

std::string LanguageRow(const LangDescRec& language) {
    return " " + Fit(language.Name.view(), 8) + " - " + language.Description.str();
}

std::string SecLevelRow(std::string_view name) { return " " + std::string(name); }

std::vector<const PackerRec*> DefinedPackers(const PackerRec (&packers)[10]) {
    std::vector<const PackerRec*> r;
    for (const PackerRec& p : packers) {
        // Entries after a gap are ignored: keys Z, A, blank, R yield two packers.
        if (p.Key == ' ' || p.Key == 0) break;  // no letter: the defined ones have ended
        // The pointers refer into the caller's table, which must outlive the result.
        r.push_back(&p);
    }
    return r;
}

std::vector<std::string> PackerRows(const PackerRec (&packers)[10]) {
    std::vector<std::string> rows;
    for (const PackerRec* p : DefinedPackers(packers))
        rows.push_back((std::string(1, p->Key) + " - " + p->Description.str()).substr(0, 35));
    if (rows.empty()) return rows;
    rows.push_back("ASK");
    rows.push_back("ALL");
    return rows;
}

std::string PackerRowValue(const PackerRec (&packers)[10], size_t row) {
    auto defined = DefinedPackers(packers);
    if (row < defined.size()) return std::string(1, defined[row]->Key);
    // Must follow the row order of PackerRows. With two packers, rows 0 and 1 give their letters,
    // row 2 ASK, and row 3 or higher ALL. The ASK result is a string of length 1 holding a zero
    // character, not an empty string.
    return std::string(1, row == defined.size() ? kPackerAsk : kPackerAll);
}

}  // namespace tv::survedit
