/*
 * Walks one directory through the DOS search, hands each entry it keeps to Visit, and calls itself
 * for subdirectories; the levels share Mask, Abort and the callbacks.
 */
#include "filedb/walker.h"

namespace tv::filedb {

void TDirWalker::Tell(const std::string& line) {
    if (Log) Log(line);
}

void TDirWalker::Visit(const dos::SearchRec& entry, const std::string& path) {
    if (VisitProc) VisitProc(entry, path);
}

bool TDirWalker::Walk(std::string Path, bool Recurse) {
    if (Path.empty() || (Path.back() != '\\' && Path.back() != ':')) Path += '\\';
    if (Path.size() > kMaxDosDir) {
        Tell("Directory " + Path + " not scanned: its path is longer than DOS allows");
        return false;
    }
    dos::SearchRec s;
    uint16_t e = dos::FindFirst(Path + "*.*", Mask, s);
    for (const std::string& name : s.Skipped) Tell("File  " + dos::PrintableName(name) + "  skipped: not a DOS 8.3 name, in " + Path);
    if (e != 0) return e == dos::kNoMoreFiles;
    for (; e == 0 && Abort != 1; e = dos::FindNext(s)) {
        bool dir = (s.Attr & dos::kAttrDirectory) != 0;
        // Following "." or ".." would walk in circles; any other directory whose name begins with
        // a dot is passed over as well.
        if (dir && !s.Name.empty() && s.Name[0] == '.') continue;
        if (s.Link) {
            Tell("Link  " + dos::PrintableName(s.Name) + "  not followed, in " + Path);
            continue;
        }
        Visit(s, Path);
        // A subdirectory's result is not used, so one that fails leaves the rest of the walk
        // running; Abort set inside it ends this level too.
        if (Recurse && dir && Abort != 1) Walk(Path + s.Name, true);
    }
    return true;
}

}  // namespace tv::filedb
