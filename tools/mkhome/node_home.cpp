// The node manager's files of the sample home: its help file and an autonode table in which
// node 1 uses autonode with its id in use and node 2 uses it.
#include <string>

#include "common/autonode.h"
#include "node/helptext.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

int LayNodeManagerFiles(const Home& h, std::ostream& log) {
    if (uint16_t e = WriteHomeFile(h.Dos("TVNODE.HLP"), DosText(node::NodeHelpText()), log)) return e;
    std::string table(250, '\0');
    table[0] = char(kAutoNodeUse | kAutoNodeInUse);
    table[1] = char(kAutoNodeUse);
    return WriteHomeFile(h.Dos(kAutoNodeFile), table, log);
}

}  // namespace tv::mkhome
