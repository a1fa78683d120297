// The display files of the sample home's main board: WELCOME in its three forms (.BBS for plain
// callers, .SCR in colour for ANSI callers, .RIP for RIP callers) and a Spanish WELCOME.BBS in the
// language's subdirectory, and NEWS.BBS with lines for one security profile only.
#include <string>

#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

namespace {

std::string Lines(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) out += std::string(l) + "\r\n";
    return out;
}

}  // namespace

int LayDisplayFiles(const Home& h, std::ostream& log) {
    const struct { const char* name; std::string text; } files[] = {
        {"DISPLAY\\WELCOME.BBS", Lines({"Welcome to @BBS@, @FIRST@!", "", "You are on node @NODE@ with @LEFT@ minutes left.",
                                        "Today is @DATE@."})},
        {"DISPLAY\\WELCOME.SCR",
         Lines({"@1F@  Welcome to @BBS@  @07@", "", "@0E@Hello @FIRST@@07@, you are on node @0B@@NODE@@07@.",
                "@0A@You have @LEFT@ minutes left today.@07@", "@0C@Today is @DATE@.@07@"})},
        {"DISPLAY\\WELCOME.RIP", Lines({"!|*|w00001B0M10", "Welcome to @BBS@, @FIRST@ (RIP)."})},
        {"DISPLAY\\SPANISH\\WELCOME.BBS", Lines({"Bienvenido a @BBS@, @FIRST@!"})},
        {"DISPLAY\\NEWS.BBS", Lines({"News of the board", "@IFSEC=SYSOP@", "Sysops: the backup runs tonight.", "@ELSE@",
                                     "Callers: the board is down tonight for its backup.", "@ENDIF@", "End of the news."})},
    };
    if (uint16_t e = dos::MkDir(h.Dos("DISPLAY\\SPANISH")); e != 0 && e != 5) return e;
    for (const auto& f : files)
        if (uint16_t e = WriteHomeFile(h.Dos(f.name), f.text, log)) return e;
    return 0;
}

}  // namespace tv::mkhome
