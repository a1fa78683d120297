// mkhome <dir> [/LARGE]: lays out a sample BBS home. <dir> is mapped as drive C: and the home
// is C:\BBS\ inside it; run the programs with TVDRIVES=C=<dir>.
#include <filesystem>
#include <iostream>
#include <string>
#include <strings.h>

#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: mkhome <dir> [/LARGE]\n";
        return 2;
    }
    tv::mkhome::Home h;
    std::filesystem::create_directories(argv[1]);
    h.driveRoot = std::filesystem::absolute(argv[1]).lexically_normal().string();
    if (h.driveRoot.size() > 1 && h.driveRoot.back() == '/') h.driveRoot.pop_back();
    for (int i = 2; i < argc; ++i)
        if (strcasecmp(argv[i], "/LARGE") == 0) h.large = true;
    // The steps add their records to the databases: over a home laid out before they would
    // stop half way, so only a new or empty folder is taken.
    std::error_code ec;
    const std::filesystem::path bbs = std::filesystem::path(h.driveRoot) / "BBS";
    if (std::filesystem::exists(bbs, ec) && !std::filesystem::is_empty(bbs, ec)) {
        std::cerr << "mkhome: " << bbs.string() << " is not empty: give a new or empty directory\n";
        return 1;
    }
    tv::dos::SetDrives("C=" + h.driveRoot);
    std::cout << "Sample BBS home " << h.homeDos << " (TVDRIVES=C=" << h.driveRoot << ")\n";
    int e = tv::mkhome::LayOut(h, std::cout);
    if (e) {
        std::cerr << "mkhome: DOS error " << e << "\n";
        return 1;
    }
    return 0;
}
