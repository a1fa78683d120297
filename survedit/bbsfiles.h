// The BBS files the questionnaire editor reads: the conference descriptions and their pick-list
// index (CONFDESC.DAT, CONFDESC.UX), the security profiles (SECLEVEL.DAT), the file areas
// (FILEAREA.DAT, FILEAREA.UX) and the languages (LANGDESC.DAT), all in the current directory, and
// the rows of the lists built from them and from the configuration's packer table.
//
// The conference, profile and area files are opened once at start; a failed read of them later
// stops the program (FatalIOError). The languages are never fatal: a failure is a message for
// the " Status " box and an empty list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/descfiles.h"
#include "platform/dosfs.h"

namespace tv::survedit {

// A DOS file opened read/write deny-none (mode 66) and read and written by byte offset. Every
// failed transfer stops the program: "Unable to read " + name + "." or "Unable to write " + name
// + "." with the I/O error (100 for a short read).
class RecordFile {
public:
    // No object for an empty name or a failed open (`ioError` then holds the DOS error).
    static std::unique_ptr<RecordFile> Open(std::string_view name, uint16_t* ioError = nullptr);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    void Close();
    void SeekTo(uint32_t offset);
    void ReadBytes(void* buffer, uint32_t count);
    void WriteBytes(const void* buffer, uint32_t count);  // refreshes the size
    void ReadAt(uint32_t offset, void* buffer, uint32_t count);
    uint32_t Size() const { return size_; }
    const std::string& Name() const { return name_; }

private:
    RecordFile(std::string name, dos::Handle h, uint32_t size) : name_(std::move(name)), h_(h), size_(size) {}
    std::string name_;  // String[67]
    dos::Handle h_;
    uint32_t size_;
};

// CONFDESC.UX (the conferences in pick-list order) and CONFDESC.DAT.
class ConferenceFile {
public:
    ~ConferenceFile() { Close(); }
    // OpenConferences: CONFDESC.UX (a failure stops the program with "Unable to open CONFDESC.UX.
    // Run BOARDCFG to repair."), then CONFDESC.DAT, whose conference 0 fills the buffer. False
    // when CONFDESC.DAT cannot be opened: the caller stops with kConfDescOpenStop.
    bool Open(std::string_view indexName = "CONFDESC.UX", std::string_view dataName = "CONFDESC.DAT");
    void Close();
    uint16_t Count() const { return count_; }
    // Entry n (from 0) of the index: the conference's number, and the name at the start of its
    // CONFDESC.DAT record. A failed read of the index stops the program.
    uint16_t ConfIndexNumber(uint16_t n);
    std::string ConfIndexName(uint16_t n);
    // The fixed part of the conference of entry n into Conf().
    void ReadConfDesc(uint16_t n);
    const ConfDescRec& Conf() const { return conf_; }

private:
    dos::Handle index_ = dos::kNoHandle;
    std::unique_ptr<RecordFile> data_;
    uint16_t count_ = 0;
    ConfDescRec conf_{};
};

// SECLEVEL.DAT.
class SecLevelFile {
public:
    // OpenSecLevels; profile 0 fills the buffer. False when the file cannot be opened: the caller
    // stops with kSecLevelOpenStop.
    bool Open(std::string_view name = "SECLEVEL.DAT");
    void Close();
    uint32_t Count() const { return count_; }
    std::string SecLevelName(uint32_t n);  // the name (String[10]) of profile n, from 0

private:
    std::unique_ptr<RecordFile> data_;
    uint32_t recSize_ = 0, count_ = 0;
    SecLevelRec first_{};
};

// FILEAREA.UX and FILEAREA.DAT; the editor only opens and closes them.
class FileAreaFile {
public:
    ~FileAreaFile() { Close(); }
    // OpenFileAreas: FILEAREA.UX (a failure stops the program with "Unable to open FILEAREA.UX.
    // Run BOARDCFG to repair."), then FILEAREA.DAT, whose first record is read. False when
    // FILEAREA.DAT cannot be opened: the caller stops with kFileAreaOpenStop.
    bool Open(std::string_view indexName = "FILEAREA.UX", std::string_view dataName = "FILEAREA.DAT");
    void Close();
    uint16_t Count() const { return count_; }

private:
    dos::Handle index_ = dos::kNoHandle;
    std::unique_ptr<RecordFile> data_;
    uint16_t count_ = 0;
};

inline constexpr const char* kConfDescOpenStop = "Unable to open CONFDESC.DAT!  Run BOARDCFG to repair!";
inline constexpr const char* kSecLevelOpenStop = "Unable to open SECLEVEL.DAT!  Run BOARDCFG to repair!";
inline constexpr const char* kFileAreaOpenStop = "Unable to open FILEAREA.DAT!  Run BOARDCFG to repair!";

// The three files the program keeps open from start to end.
struct BbsFiles {
    SecLevelFile secLevels;
    ConferenceFile conferences;
    FileAreaFile fileAreas;
};
// Opens SECLEVEL.DAT, CONFDESC.UX with CONFDESC.DAT and FILEAREA.DAT in this order; a failure
// stops the program with its message.
void OpenBbsFiles(BbsFiles& files);
void CloseBbsFiles(BbsFiles& files);

// --- Languages ------------------------------------------------------------------------------

// LANGDESC.DAT as read once: record 0 is the default language.
struct LanguageList {
    bool ok = false;
    std::string message;  // on failure: "Unable to open LANGDESC.DAT.  IoError: " + the error, or
                          // the read message
    std::vector<LangDescRec> records;
};
LanguageList ReadLanguageList(const std::string& path = "LANGDESC.DAT");

// The number of the first record whose name equals `name` exactly, from 0; 0 when none does.
int32_t LanguageNumberByName(const std::vector<LangDescRec>& languages, std::string_view name);
// The name of record n; "" outside the list.
std::string LanguageNameOf(const std::vector<LangDescRec>& languages, int32_t n);

// --- Rows of the lists ----------------------------------------------------------------------

// " Select Questionnaire Conference ": the number right-aligned in 6 columns, " - ", the name.
std::string ConferenceRow(uint16_t number, std::string_view name);
// " Languages ": a blank, the name filled to 8, " - ", the description.
std::string LanguageRow(const LangDescRec& language);
// " SECURITY ": a blank and the profile's name.
std::string SecLevelRow(std::string_view name);

// The defined packers: the entries of the table up to (not including) the first whose key letter
// is a blank (or 0, no letter at all).
std::vector<const PackerRec*> DefinedPackers(const PackerRec (&packers)[10]);
inline constexpr const char* kNoPackersMessage = "No Packers have been defined in BOARDCFG.";
// " Packer ": each defined packer as its letter, " - " and its description, cut to 35; then
// "ASK" and "ALL". Empty when no packer is defined.
std::vector<std::string> PackerRows(const PackerRec (&packers)[10]);
// The change text a row stands for: the packer's letter, a character 0 for ASK, a character 255
// for ALL.
std::string PackerRowValue(const PackerRec (&packers)[10], size_t row);
constexpr char kPackerAsk = '\0';
constexpr char kPackerAll = '\xFF';

}  // namespace tv::survedit
