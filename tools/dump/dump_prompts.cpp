// tvdump prompts <file> [first]: a prompt file (.PRM), every prompt that is not empty and the RIP
// form of each where it differs. `first` is the number of the file's first prompt (32769 for a
// program's own prompt file; 1 by default).
#include <cstring>
#include <string>

#include "door/prompts.h"
#include "tools/dump/dump.h"

namespace tv::dump {

namespace {

int DumpPrompts(const std::vector<std::string>& args, std::ostream& out) {
    if (args.empty() || args.size() > 2) {
        out << "usage: tvdump prompts <file> [first]\n";
        return 2;
    }
    const long first = args.size() == 2 ? std::strtol(args[1].c_str(), nullptr, 10) : 1;
    std::string data;
    if (!LoadFile(args[0], data, out)) return 1;
    const uint32_t n = door::PromptCount(uint32_t(data.size()));
    out << args[0] << ": " << n << " prompts and their RIP forms, " << door::kPromptRecSize << " bytes each";
    if (data.size() % (2 * door::kPromptRecSize)) out << " (" << data.size() % (2 * door::kPromptRecSize) << " bytes left over)";
    out << "\n";
    auto text = [&](uint32_t record) {
        door::PromptRec r;
        std::memcpy(&r, data.data() + record * door::kPromptRecSize, sizeof r);
        return r.Text.str();
    };
    uint32_t empty = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const std::string regular = text(i), rip = text(n + i);
        if (regular.empty() && rip.empty()) {
            ++empty;
            continue;
        }
        out << "  " << first + long(i) << ": " << Quoted(regular) << "\n";
        if (rip != regular) out << "    RIP: " << Quoted(rip) << "\n";
    }
    out << "  " << empty << " empty prompts not shown\n";
    return 0;
}

DumpRegistration reg{{"prompts", "prompts <file> [first]", "prompt files (.PRM)", DumpPrompts}};

}  // namespace

}  // namespace tv::dump
