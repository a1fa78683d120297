// Data records of a fileblock: reading, rewriting, adding and deleting fixed-length records, and
// the chain of free records through which deleted records are reused (last freed, first reused).
#pragma once

#include <cstdint>

#include "isam/fileblock.h"

namespace tv::isam {

// Reads record RefNr (any number, record 0 included) into Dest; beyond the end of the file 10070.
// In network mode the read runs under the temporary read lock unless NoReadLock is true.
void GetRec(Fileblock* IFB, int32_t RefNr, void* Dest, bool NoReadLock = false);
// Rewrites record RefNr (not 0: 10130). In network mode the fileblock lock is needed unless
// HoldsRecordLock is true.
void PutRec(Fileblock* IFB, int32_t RefNr, const void* Source, bool HoldsRecordLock = false);
// Stores Source as a new record (a free one when there is one) and returns its number in RefNr.
void AddRec(Fileblock* IFB, int32_t& RefNr, const void* Source);
// Puts record RefNr (1..RecordCount, else 10135) on the free chain.
void DeleteRec(Fileblock* IFB, int32_t RefNr);
// Like GetRec without the read lock, but reads around another program's record lock: then Dest
// holds everything but its first 4 bytes and the status is 10205.
void GetRecEvenLocked(Fileblock* IFB, int32_t RefNr, void* Dest);

}  // namespace tv::isam
