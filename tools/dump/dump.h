// tvdump: prints the records of the BBS's files field by field. Each subcommand lives in its own
// file and registers itself with one static DumpRegistration:
//
//   static DumpRegistration reg{{"config", "config <file>", "BOARDCFG.DAT", DumpConfig}};
//
// Files are named by Linux or DOS paths (drives from TVDRIVES).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "isam/fileblock.h"
#include "platform/records.h"

namespace tv::dump {

struct DumpCommand {
    const char* name;
    const char* usage;    // arguments after the name
    const char* summary;  // one line for the help text
    int (*run)(const std::vector<std::string>& args, std::ostream& out);  // exit code
};

struct DumpRegistration {
    explicit DumpRegistration(const DumpCommand& c);
};

const std::vector<DumpCommand>& Commands();

// Reads a whole file through the DOS layer; false with a message on `out` when it cannot.
bool LoadFile(const std::string& path, std::string& data, std::ostream& out);

// Bytes shown as text: printable ASCII as it is, everything else as \xNN.
std::string Escaped(std::string_view bytes);

// Escaped text in double quotes, and a character in single quotes.
std::string Quoted(std::string_view bytes);
std::string QuotedChar(char c);

// One "name: value" line per field, indented by the record depth.
class FieldPrinter {
public:
    explicit FieldPrinter(std::ostream& out, int indent = 2) : out_(out), indent_(indent) {}
    template <size_t N>
    void Str(std::string_view name, const PString<N>& s) { Line(name, Quoted(s.view())); }
    void Num(std::string_view name, int64_t v) { Line(name, std::to_string(v)); }
    void Hex(std::string_view name, uint32_t v, int digits = 8);
    void Char(std::string_view name, char c);
    void Line(std::string_view name, std::string_view value);

private:
    std::ostream& out_;
    int indent_;
};

// Opens the database `name` (".DAT" may follow) read-only after starting the engine single-user;
// nullptr with a message on `out` when it cannot.
isam::Fileblock* OpenDatabase(std::string name, std::ostream& out);

// The counts of BOARDCFG.DAT beside `file` (same directory), for the files whose record size
// depends on them. False when there is no readable configuration there.
bool CountsBeside(const std::string& file, uint16_t& numConferences, uint16_t& numFileAreas);

}  // namespace tv::dump
