// tvdump qx <ALLFILES.QX>: every word of the keyword quick index with its bucket and its record
// numbers (newest first), then every fault the checker found. Exit code 1 when there is one.
#include <string>

#include "tools/dump/dump.h"
#include "tools/qxcheck/qxcheck.h"

namespace tv::dump {

namespace {

int DumpQx(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1) {
        out << "usage: tvdump qx <ALLFILES.QX>\n";
        return 2;
    }
    qxcheck::QxReport report;
    std::string error;
    if (!qxcheck::CheckQxFile(args[0], report, error)) {
        out << error << "\n";
        return 1;
    }
    out << args[0] << ": ";
    qxcheck::PrintQx(report, out);
    return report.Sound() ? 0 : 1;
}

DumpRegistration reg{{"qx", "qx <ALLFILES.QX>", "the keyword quick index of the file database, checked", DumpQx}};

}  // namespace

}  // namespace tv::dump
