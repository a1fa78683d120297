/*
 * Lists the conferences that have a name in a text file, three lines each: number, name, blank.
 */
#include "uti/drivers.h"
#include "uti/frame.h"

namespace tv::uti {

int RunTxtConfs(const std::vector<std::string>& args) {
    UtiStart();
    if (args.empty()) {
        UtiUsage("TXTCONFS", "TXTCONFS FileName");
        return 1;
    }
    dos::TextWriter out;
    if (out.Create(args[0]) != 0) return 2;
    uint16_t e = 0;
    for (uint32_t n = 0; n < board().Config.NumConferences; ++n) {
        ConfDescRec rec;
        ReadConfDesc(n, rec);
        if (rec.Name.empty()) continue;
        // The first error stays in e and stops all later writes.
        if (!e) e = out.WriteLine(std::to_string(n));
        if (!e) e = out.WriteLine(rec.Name.view());
        if (!e) e = out.WriteLine("");
    }
    // Close runs even after a failed write, and its own error also gives 2.
    uint16_t c = out.Close();
    return e || c ? 2 : 0;
}

}  // namespace tv::uti
