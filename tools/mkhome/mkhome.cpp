#include "tools/mkhome/mkhome.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "platform/dosfs.h"

namespace tv::mkhome {

int LayDirectories(const Home& h, std::ostream& log) {
    std::string dir = h.homeDos.substr(0, h.homeDos.size() - 1);
    if (!dos::DirExists(dir)) {
        if (uint16_t e = dos::MkDir(dir)) return e;
        log << "  " << dir << "\\\n";
    }
    return 0;
}

int LayOut(const Home& h, std::ostream& log) {
    using Step = int (*)(const Home&, std::ostream&);
    const Step steps[] = {
        LayDirectories,
        LayConfigFiles,
        LayMessageBases,
        LayDropFiles,
        LayUsersAndNodes,
        LayPointerFiles,
        LayLargeMessageBase,
    };
    for (Step s : steps)
        if (int e = s(h, log)) return e;
    return 0;
}

TempHome::TempHome() {
    home_.driveRoot = Root();
    std::ostringstream log;
    if (LayOut(home_, log) != 0) {
        std::cerr << "TempHome: cannot lay out the sample home\n";
        std::abort();
    }
    std::filesystem::current_path(HomeLinux());
}

}  // namespace tv::mkhome
