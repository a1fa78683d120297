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

int ReadHomeConfig(const Home& h, BoardConfigRec& cfg) {
    cfg = BoardConfigRec{};
    dos::Handle f;
    uint32_t done = 0;
    if (uint16_t e = dos::Open(h.Dos("BOARDCFG.DAT"), dos::kReadOnly | dos::kDenyNone, f)) return e;
    uint16_t e = dos::Read(f, &cfg, sizeof cfg, done);
    dos::Close(f);
    if (e) return e;
    return done == sizeof cfg ? 0 : dos::kReadFault;
}

int LayOut(const Home& h, std::ostream& log) {
    using Step = int (*)(const Home&, std::ostream&);
    const Step steps[] = {
        LayDirectories,
        LayConfigFiles,
        LayMessageBases,
        LayDropFiles,
        LayDoorTestFiles,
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
