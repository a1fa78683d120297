/*
 * Keeps one process-wide list of subcommands and supplies the loading, opening and text formatting
 * that the dump commands share. Each DumpRegistration constructor appends to the list, normally
 * during static initialisation, and Commands() hands the same list out read-only. LoadFile and
 * OpenDatabase write their own failure message, so a caller just turns the false or null result
 * into an exit code. CountsBeside fails silently and leaves the wording to its caller.
 */
#include "tools/dump/dump.h"

#include <cstdio>
#include <cstring>

#include "common/config.h"
#include "isam/engine.h"
#include "platform/dosfs.h"

namespace tv::dump {

namespace {

// A function-local static is built on first use. Registrations in other source files run in an
// unspecified order, so a plain global list might not be constructed yet when the first one
// arrives.
std::vector<DumpCommand>& Registry() {
    static std::vector<DumpCommand> commands;
    return commands;
}

}  // namespace

DumpRegistration::DumpRegistration(const DumpCommand& c) { Registry().push_back(c); }

const std::vector<DumpCommand>& Commands() { return Registry(); }

isam::Fileblock* OpenDatabase(std::string name, std::ostream& out) {
    // The size test leaves a name that is nothing but ".DAT" alone; "ALLFILES.DAT" becomes
    // "ALLFILES".
    if (name.size() > 4 && (name.substr(name.size() - 4) == ".DAT" || name.substr(name.size() - 4) == ".dat"))
        name.resize(name.size() - 4);
    isam::BTInitIsam(isam::kNetSingleUser, isam::kBufferHeapLimited);
    isam::Fileblock* fb = nullptr;
    isam::OpenFileBlock(fb, name, true, true, false, false);
    if (!fb)
        out << name << ": cannot open (" << isam::engine().IsamError << " "
            << isam::IsamErrorMessage(isam::engine().IsamError) << ")\n";
    return fb;
}

bool LoadFile(const std::string& path, std::string& data, std::ostream& out) {
    if (uint16_t e = dos::ReadWholeFile(path, data)) {
        out << "tvdump: cannot read " << path << " (DOS error " << e << ")\n";
        return false;
    }
    return true;
}

std::string Escaped(std::string_view bytes) {
    std::string s;
    // The unsigned type matters: as a signed char, byte 0xF3 would reach snprintf sign-extended
    // and not print as \xF3.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"') {
            s += char(c);
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            s += b;
        }
    }
    return s;
}

void FieldPrinter::Hex(std::string_view name, uint32_t v, int digits) {
    char b[16];
    // `digits` is a minimum width, so 3F8 with 4 digits prints as 03F8h, while a wider value is
    // not cut.
    std::snprintf(b, sizeof b, "%0*Xh", digits, v);
    Line(name, b);
}

std::string Quoted(std::string_view bytes) {
    std::string s(1, '"');
    s += Escaped(bytes);
    s += '"';
    return s;
}

std::string QuotedChar(char c) {
    std::string s(1, '\'');
    s += Escaped(std::string_view(&c, 1));
    s += '\'';
    return s;
}

void FieldPrinter::Char(std::string_view name, char c) { Line(name, QuotedChar(c)); }

void FieldPrinter::Line(std::string_view name, std::string_view value) {
    out_ << std::string(size_t(indent_), ' ') << name << ": " << value << '\n';
}

bool CountsBeside(const std::string& file, uint16_t& numConferences, uint16_t& numFileAreas) {
    // The directory keeps its trailing separator so the name can be appended directly; a path
    // without one gives an empty directory and a relative lookup.
    size_t sep = file.find_last_of("\\/");
    std::string dir = sep == std::string::npos ? "" : file.substr(0, sep + 1);
    std::string data;
    // ReadWholeFile returns a nonzero DOS error on failure. The two counts are left untouched when
    // the result is false.
    if (dos::ReadWholeFile(dir + "BOARDCFG.DAT", data) || data.size() < kBoardConfigSize) return false;
    BoardConfigRec c;
    std::memcpy(&c, data.data(), sizeof c);
    numConferences = c.NumConferences;
    numFileAreas = c.NumFileAreas;
    return true;
}

}  // namespace tv::dump
