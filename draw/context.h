// What tvDRAW knows of the BBS while it runs: the highest node number, the totals of NODEINFO.DAT's
// master record, the current conference and the current language. The configuration itself is
// board().Config (common/config.h), read from the older 4549-byte layout.
#pragma once

#include <cstdint>
#include <string>

#include "common/descfiles.h"
#include "common/nodeinfo.h"
#include "platform/dosfs.h"

namespace tv::draw {

struct DrawContext {
    int nodeCount = 0;                 // NODEINFO.DAT's records - 2: the highest node offered
    NodeInfoMasterRec master{};        // read at start (the preview's totals)
    ConfDescRec conference{};          // the 728 fixed bytes of the current conference
    int confNumber = 0;
    std::string confText;              // number + " - " + name, for the status line
    dos::Handle confDesc = dos::kNoHandle;  // CONFDESC.DAT, open while the program runs
    int language = 1;                  // LANGDESC.DAT record number from 1; 1 is the default
    std::string languageName;
    std::string languageDir;           // the language's subdirectory, empty for the default
};
DrawContext& drawContext();

}  // namespace tv::draw
