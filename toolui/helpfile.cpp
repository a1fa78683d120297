/*
 * Looks for a help file in the board's home and then beside the program, and opens the first one
 * found.
 */
#include "toolui/helpfile.h"

#include <unistd.h>

#include "common/config.h"
#include "platform/dosfs.h"

namespace tv::toolui {

std::string ProgramFolder() {
    char path[4096];
    // readlink writes no terminating NUL, so the string is built from the length it returns.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string p(path, size_t(n));
    const size_t slash = p.find_last_of('/');
    // A program directly in the root keeps "/" as its folder, where cutting at the slash would
    // leave an empty string, which means unknown.
    return slash == std::string::npos ? std::string() : p.substr(0, slash == 0 ? 1 : slash);
}

std::string FindHelpFile(std::string_view name, const std::string& programFolder) {
    std::string inHome = board().Home + std::string(name);
    if (dos::FileExists(inHome)) return inHome;
    if (!programFolder.empty()) {
        std::string beside = programFolder + (programFolder.back() == '/' ? "" : "/") + std::string(name);
        if (dos::FileExists(beside)) return beside;
    }
    return {};
}

uint16_t OpenHelpFile(kit::HelpFile& file, std::string_view name) {
    const std::string path = FindHelpFile(name);
    if (path.empty()) return dos::kFileNotFound;
    return file.Open(path);
}

}  // namespace tv::toolui
