/*
 * Brings a driver run up, reads conference records for it and ends it when something fails.
 * UtiStart has to run before ReadConfDesc, because it opens the handle and works out the record
 * size that the reader takes from the shared UtiState. Failures in both print a line through
 * UtiConsole and leave through UtiExit with code 1, so their callers get no error to test.
 * UtiFatal does the same for a numbered error, with its text from UtiErrorText.
 */
#include "uti/frame.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "isam/engine.h"
#include "platform/clock.h"

namespace tv::uti {

namespace {

// Bytes read from each record, whatever its full size on disk; that size depends on the configured
// number of file areas and only sets the distance between records.
constexpr uint32_t kConfDescRead = 728;

struct CodeText {
    uint16_t code;
    const char* text;
};

constexpr CodeText kErrorTexts[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay file error"},
    {209, "Overlay file read error"},
    {210, "Object not initialized"},
    {1000, "Record size is greater than maxdatarecsize"},
    {1001, "Record size is too small"},
    {1002, "Key length is greater than maxkeylen"},
    {1003, "Data file created with different record size"},
    {1004, "Index file created with different key or page size"},
    {1005, "Not enough memory for page stack"},
    {9000, "Network error or share not loaded"},
    {9001, "Either disk not in drive or network error"},
    {9002, "Database file damaged, run TVRepair"},
    {9003, "TVNODEID not found in the environment string"},
    {9004, "Work directory not found"},
    {9005, "QUORLEX Memory Error"},
    {9006, "Security Profile Error"},
};

}  // namespace

UtiState& uti() {
    static UtiState state;
    return state;
}

// std::exit does not unwind the stack, so destructors of the callers' local objects do not run;
// whatever they must finish has to be done before this call.
void UtiExit(int code) {
    std::cout.flush();
    std::fflush(nullptr);
    std::exit(code);
}

void UtiConsole(std::string_view text) {
    std::cout << text << '\n';
}

void UtiUsage(std::string_view program, std::string_view usage) {
    UtiConsole(std::string(program) + " Version 4.0");
    UtiConsole("Torvale! UTI for use with Postlink");
    UtiConsole("");
    UtiConsole("Usage: " + std::string(usage));
}

// The configuration comes first because later steps depend on it: the engine needs its NetworkType
// and the record size its NumFileAreas. CONFDESC.DAT stays open after the return for ReadConfDesc.
void UtiStart() {
    UtiState& s = uti();
    BoardSetup& b = board();
    ConfigLoadResult r = ReadBoardConfig(ConfigProgram::Uti, b.Config);
    if (!r.ok) {
        UtiConsole(r.message);
        UtiExit(1);
    }
    b.loaded = true;
    s.home = b.Home;
    s.random.seed(uint32_t(clock().LocalMs()));
    // Its result is not tested: a failed start leaves the region locks answering true.
    isam::BTInitIsam(b.Config.NetworkType, isam::kBufferHeapLimited, 0);
    std::string name = s.home + "CONFDESC.DAT";
    if (dos::Open(name, dos::kReadWrite | dos::kDenyNone, s.confDesc) != 0) {
        s.confDesc = dos::kNoHandle;
        UtiConsole("Can't open " + name);
        UtiExit(1);
    }
    s.confRecSize = ConfDescRecSize(b.Config.NumFileAreas);
}

void ReadConfDesc(uint32_t n, ConfDescRec& rec) {
    UtiState& s = uti();
    uint32_t done = 0;
    static_assert(sizeof(ConfDescRec) >= kConfDescRead);
    rec = ConfDescRec{};
    // The product is taken in 64 bits because ReadAt gets a 32-bit offset. With 1000-byte records,
    // record 4294968 would start at 4294968000, which cut to 32 bits is 704, inside record 0. Such
    // a number is reported as a read error, as is a record beyond the file's end, which reads
    // short.
    uint64_t pos = uint64_t(n) * s.confRecSize;
    if (pos > 0xFFFFFFFFu ||
        dos::ReadAt(s.confDesc, uint32_t(pos), &rec, kConfDescRead, done) != 0 ||
        done != kConfDescRead) {
        UtiConsole("Error reading CONFDESC.DAT record " + std::to_string(n));
        UtiExit(1);
    }
}

std::string UtiErrorText(uint16_t code) {
    for (const CodeText& t : kErrorTexts)
        if (t.code == code) return t.text;
    // Reached only when the table has no entry for the code. 9505 gets the engine's text, while
    // 10465 lies past the range and falls through to the unknown line.
    if (code >= 9500 && code <= 10460)
        return "BTREE ERROR -> " + isam::IsamErrorMessage(int16_t(code)) + ". " + std::to_string(code);
    return "Unknown value: " + std::to_string(code);
}

void UtiFatal(uint16_t code, std::string_view text) {
    UtiConsole(std::string(text) + " (" + std::to_string(code) + "=" + UtiErrorText(code));
    UtiExit(1);
}

bool ParseWord(std::string_view arg, uint16_t& value) {
    if (arg.empty()) return false;
    uint32_t v = 0;
    for (char c : arg) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
        // Tested after each digit, so v cannot wrap: 99999999999 is refused at its fifth digit,
        // when v is 99999. Leading zeros do no harm, and value keeps its old content on every
        // refusal.
        if (v > 0xFFFF) return false;
    }
    value = uint16_t(v);
    return true;
}

}  // namespace tv::uti
