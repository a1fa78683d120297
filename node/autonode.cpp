#include "node/autonode.h"

#include "common/errorlog.h"
#include "platform/dosfs.h"

namespace tv::node {

namespace {

// The new file is denied to others until its 250 bytes are in it; a half-made file is removed, so
// that the next start makes it again.
bool CreateAutoNodes() {
    dos::Handle h = dos::kNoHandle;
    uint16_t e = dos::CreateNew(kAutoNodeName, dos::kReadWrite | dos::kDenyAll, h);
    if (e == dos::kFileExists) return true;  // another program made it first
    if (e) FatalErrorBox("Error creating AUTONODE.DAT file", "");
    const AutoNodeTable zero{};
    uint32_t done = 0;
    e = dos::WriteAt(h, 0, &zero, sizeof zero, done);
    uint16_t closed = dos::Close(h);
    if (e || done != sizeof zero || closed) {
        dos::Delete(kAutoNodeName);
        FatalErrorBox("Error reading AUTONODE.DAT file", "");
    }
    return true;
}

}  // namespace

bool OpenAutoNodes(AutoNodes& a) {
    if (!dos::FileExists(kAutoNodeName) && !CreateAutoNodes()) return false;
    if (!OpenTypedFile(a.file, kAutoNodeName, sizeof(AutoNodeTable))) return false;
    if (!ReadTypedRec(a.file, 0, &a.table, false)) return false;
    a.atStart = a.table;
    return true;
}

bool CloseAutoNodes(AutoNodes& a) {
    if (!a.file.IsOpen()) return true;
    bool ok = true;
    if (!(a.table == a.atStart)) {
        ok = WriteTypedRec(a.file, 0, &a.table);
        if (ok) a.atStart = a.table;
    }
    return CloseTypedFile(a.file) && ok;
}

}  // namespace tv::node
