// The BBS's description files in the home directory: conferences (CONFDESC.DAT and its pick-list
// index CONFDESC.UX), security profiles (SECLEVEL.DAT), languages (LANGDESC.DAT) and file areas
// (FILEAREA.DAT with FILEAREA.UX in number order and FILEAREA.IX in name order). The system only
// reads them. Record sizes of CONFDESC.DAT and SECLEVEL.DAT follow from counts in the
// configuration; readers read the fixed part only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "platform/records.h"

namespace tv {

// CONFDESC.DAT: record n = conference n (from 0). A bit set of the file areas follows the 728
// fixed bytes in the file.
struct ConfDescRec {
    PString<25> Name;          // empty = conference not in use
    PString<30> ConfOp;        // @CONFOP@
    uint8_t reserved57[135];
    PString<67> BulletinPath;
    PString<67> QuesPath;
    PString<67> MenuPath;
    PString<67> HelpPath;
    PString<67> DisplayPath;
    PString<67> MsgPath;
    PString<67> AttachPath;
    uint8_t reserved668;
    le16 Flags;                // kConfAliases
    le16 MsgBaseNumber;        // n of the MSG<n> files (packer)
    uint8_t reserved673;
    le16 KeepCount;            // messages kept when packing; 0 = 65520
    uint8_t reserved676[52];
};
static_assert(sizeof(ConfDescRec) == 728);
static_assert(offsetof(ConfDescRec, ConfOp) == 26);
static_assert(offsetof(ConfDescRec, BulletinPath) == 192);
static_assert(offsetof(ConfDescRec, QuesPath) == 260);
static_assert(offsetof(ConfDescRec, MenuPath) == 328);
static_assert(offsetof(ConfDescRec, HelpPath) == 396);
static_assert(offsetof(ConfDescRec, DisplayPath) == 464);
static_assert(offsetof(ConfDescRec, MsgPath) == 532);
static_assert(offsetof(ConfDescRec, AttachPath) == 600);
static_assert(offsetof(ConfDescRec, Flags) == 669);
static_assert(offsetof(ConfDescRec, MsgBaseNumber) == 671);
static_assert(offsetof(ConfDescRec, KeepCount) == 674);

constexpr uint16_t kConfAliases = 0x0080;  // callers appear under their aliases

// CONFDESC.UX: the conferences in pick-list order.
struct ConfIndexRec {
    PString<25> Name;
    le16 ConfNumber;
};
static_assert(sizeof(ConfIndexRec) == 28);

// SECLEVEL.DAT: one record per security profile; the conference and file-area access sets (3 bits
// each) follow the 279 fixed bytes.
struct SecLevelRec {
    PString<10> Name;
    uint8_t HideSecurityFile;  // non-zero: left out of the editor's security-file list
    uint8_t reserved12[11];
    PString<8> SecurityFile;   // display file name without extension
    uint8_t MaxRatio;          // @MAXRATIO@
    le16 MaxDL;                // @MAXDL@: downloads a day
    le16 MaxDK;                // @MAXDK@: kilobytes a day
    uint8_t reserved37[165];
    char MenuLetter;           // appended to menu display file names; blank = none
    uint8_t reserved203[76];
};
static_assert(sizeof(SecLevelRec) == 279);
static_assert(offsetof(SecLevelRec, HideSecurityFile) == 11);
static_assert(offsetof(SecLevelRec, SecurityFile) == 23);
static_assert(offsetof(SecLevelRec, MaxRatio) == 32);
static_assert(offsetof(SecLevelRec, MaxDL) == 33);
static_assert(offsetof(SecLevelRec, MaxDK) == 35);
static_assert(offsetof(SecLevelRec, MenuLetter) == 202);

// LANGDESC.DAT: record 0 is the default language (no subdirectory).
struct LangDescRec {
    PString<8> Name;           // subdirectory under the language, prompt and display directories
    PString<73> Description;
    char YesChar;
    char NoChar;
};
static_assert(sizeof(LangDescRec) == 85);
static_assert(offsetof(LangDescRec, Description) == 9);
static_assert(offsetof(LangDescRec, YesChar) == 83);
static_assert(offsetof(LangDescRec, NoChar) == 84);

// FILEAREA.DAT: record n - 1 = file area n.
struct FileAreaRec {
    PString<30> Name;
    PString<67> Path;
    uint8_t reserved99[20];
};
static_assert(sizeof(FileAreaRec) == 119);
static_assert(offsetof(FileAreaRec, Path) == 31);

// FILEAREA.UX (area-number order) and FILEAREA.IX (name order).
struct FileAreaIndexRec {
    PString<30> Name;
    le16 AreaNumber;
};
static_assert(sizeof(FileAreaIndexRec) == 33);

// Record sizes in the files.
uint32_t ConfDescRecSize(uint16_t numFileAreas);                         // (n - 1) div 8 + 729
uint32_t SecLevelRecSize(uint16_t numConferences, uint16_t numFileAreas);
// The same from the program's configuration record.
uint32_t ConfDescRecSize();
uint32_t SecLevelRecSize();

// The readers' texts.
inline constexpr const char* kConfDescReadError = "Error reading CONFDESC.DAT record ";
inline constexpr const char* kPackConfDescError = "Unable to read CONFDESC.DAT";
inline constexpr const char* kConfIndexOpenError = "Unable to open CONFDESC.UX.  Run BOARDCFG to repair.";
inline constexpr const char* kConfIndexReadError = "Unable to read CONFDESC index file.  Run BOARDCFG to repair.";
inline constexpr const char* kLangOpenError = "Unable to open LANGDESC.DAT.  IoError: ";
inline constexpr const char* kLangReadError = "Unable to read LANGDESC.DAT.  IoError: ";
inline constexpr const char* kFileAreaIndexOpenError = "Unable to open FILEAREA.UX.  Run BOARDCFG to repair.";
inline constexpr const char* kFileAreaOpenError = "Unable to open FILEAREA.DAT.";
inline constexpr const char* kFileAreaReadError = "Unable to read FILEAREA.DAT.";

// Reads `size` bytes at `index` * `recSize` of an open file into `dest`. Returns 0, the DOS error,
// or 100 when the record is not all there.
uint16_t ReadDescRecord(dos::Handle h, uint32_t index, uint32_t recSize, void* dest, uint32_t size);
// The number of whole records of `recSize` bytes in an open file.
uint32_t DescRecordCount(dos::Handle h, uint32_t recSize);

// Conference n of an open CONFDESC.DAT (record size from the configuration). Returns 0 or an error
// as ReadDescRecord.
uint16_t ReadConfDescRec(dos::Handle h, uint32_t n, ConfDescRec& rec);
// The UTI drivers' reader: on failure "Error reading CONFDESC.DAT record " + n on the console and
// exit code 1.
void ReadConfDesc(dos::Handle h, uint32_t n, ConfDescRec& rec);

uint16_t ReadSecLevelRec(dos::Handle h, uint32_t profile, SecLevelRec& rec);
uint16_t ReadLangDescRec(dos::Handle h, uint32_t language, LangDescRec& rec);
uint16_t ReadFileAreaRec(dos::Handle h, uint16_t area, FileAreaRec& rec);  // area from 1

// Reads a whole small index file (CONFDESC.UX, FILEAREA.UX, FILEAREA.IX) or LANGDESC.DAT.
// On failure returns false with `message` set to the reader's text (the I/O error appended where
// the text asks for it) and `ioResult` to the DOS error.
struct DescReadStatus {
    bool ok = true;
    uint16_t ioResult = 0;
    std::string message;
};
DescReadStatus ReadConfIndex(const std::string& path, std::vector<ConfIndexRec>& out);
DescReadStatus ReadFileAreaIndex(const std::string& path, std::vector<FileAreaIndexRec>& out);
DescReadStatus ReadLanguages(const std::string& path, std::vector<LangDescRec>& out);
// Opens FILEAREA.DAT (mode 66) and reads area `area`; texts "Unable to open FILEAREA.DAT." and
// "Unable to read FILEAREA.DAT.".
DescReadStatus ReadFileArea(const std::string& path, uint16_t area, FileAreaRec& rec);

}  // namespace tv
