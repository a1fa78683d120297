// tvdump <what> <file> ...: prints the records of a BBS file field by field.
#include <iostream>
#include <string>
#include <vector>

#include "tools/dump/dump.h"

int main(int argc, char** argv) {
    using tv::dump::Commands;
    if (argc >= 2) {
        std::string what = argv[1];
        for (const auto& c : Commands())
            if (what == c.name) return c.run(std::vector<std::string>(argv + 2, argv + argc), std::cout);
    }
    std::cerr << "usage: tvdump <what> <file> ...\n";
    for (const auto& c : Commands()) std::cerr << "  tvdump " << c.usage << "  (" << c.summary << ")\n";
    return 2;
}
