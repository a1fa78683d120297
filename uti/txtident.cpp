#include "uti/drivers.h"
#include "uti/frame.h"

namespace tv::uti {

// Reads no BBS file: it answers also where no configuration exists.
int RunTxtIdent(const std::vector<std::string>& args) {
    if (args.empty()) {
        UtiUsage("TXTIDENT", "TXTIDENT FileName");
        return 1;
    }
    dos::TextWriter out;
    if (out.Create(args[0]) != 0) return 2;
    uint16_t e = out.WriteLine("2");
    if (!e) e = out.WriteLine("Torvale! UTI Driver 4.0  Vantrel Software, Inc.");
    uint16_t c = out.Close();
    return e || c ? 2 : 0;
}

}  // namespace tv::uti
