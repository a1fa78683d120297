#include "node/autonode.h"

#include "common/errorlog.h"
#include "platform/dosfs.h"

namespace tv::node {

namespace {

// The new file has its 250 bytes before any program finds it, so that a stop at any moment
// leaves no file, which the next start makes, or a whole one.
bool CreateAutoNodes() {
    dos::Handle h = dos::kNoHandle;
    const AutoNodeTable empty{};
    uint16_t e = dos::CreateNew(kAutoNodeFile, dos::kReadWrite | dos::kDenyAll, h,
                                std::string_view(reinterpret_cast<const char*>(&empty), sizeof empty));
    if (e == dos::kFileExists) return true;  // another program made it first
    // The table's bytes that would not go in (a full disk) have their own text.
    if (e == dos::kWriteFault) FatalErrorBox("Error reading AUTONODE.DAT file", "");
    if (e) FatalErrorBox("Error creating AUTONODE.DAT file", "");
    if (dos::Close(h)) {
        dos::Delete(kAutoNodeFile);
        FatalErrorBox("Error reading AUTONODE.DAT file", "");
    }
    return true;
}

}  // namespace

bool OpenAutoNodes(AutoNodes& a) {
    if (!dos::FileExists(kAutoNodeFile) && !CreateAutoNodes()) return false;
    if (!OpenTypedFile(a.file, kAutoNodeFile, sizeof(AutoNodeTable))) return false;
    if (!ReadTypedRec(a.file, 0, &a.table, false)) return false;
    a.atStart = a.table;
    return true;
}

bool CloseAutoNodes(AutoNodes& a) {
    if (!a.file.IsOpen()) return true;
    bool ok = true;
    if (!(a.table == a.atStart)) {
        // The doors take and give back autonode ids in the file while the screens run: the table
        // is read again under its lock and only the bits the sysop changed are put into it.
        AutoNodeTable now{};
        ok = ReadTypedRec(a.file, 0, &now, true);
        if (ok) {
            for (size_t i = 0; i < sizeof now.Bytes; ++i) {
                const uint8_t changed = uint8_t(a.atStart.Bytes[i] ^ a.table.Bytes[i]);
                now.Bytes[i] = uint8_t((now.Bytes[i] & ~changed) | (a.table.Bytes[i] & changed));
            }
            ok = WriteTypedRec(a.file, 0, &now);
        }
        if (ok) a.atStart = a.table = now;
    }
    return CloseTypedFile(a.file) && ok;
}

}  // namespace tv::node
