// Variable-length records: a byte string of up to 65520 bytes kept under one record number as a
// chain of sections, each one fixed-length record (RecLen = L) of the data file.
//
//   first section:        bytes 0 .. L-7 data, Word at L-6 data bytes held, LongInt at L-4 next
//   continuation section: byte 0 = 1, data from byte 1, Word at L-6, LongInt at L-4 next (0 = last)
//
// A damaged chain (a length beyond its section, a next number out of range, a chain longer than the
// largest record needs, or one that comes back to a section it passed) gives 10010 and is never
// followed further.
#pragma once

#include <cstdint>

#include "isam/fileblock.h"

namespace tv::isam {

constexpr uint16_t kMaxVarRecLen = 65520;

// Stores a new record of Len bytes; RefNr is the number of its first section.
void AddVarRec(Fileblock* IFB, int32_t& RefNr, const void* Source, uint16_t Len);
// Replaces the record: the new continuation chain is complete before the old one is freed.
void PutVarRec(Fileblock* IFB, int32_t RefNr, const void* Source, uint16_t Len);
// Reads the record into Dest (room bytes, 65520 by default) and returns its length in Len. A first
// section locked by another program is read around the lock and reported as 10205.
void GetVarRec(Fileblock* IFB, int32_t RefNr, void* Dest, uint16_t& Len, uint16_t room = kMaxVarRecLen);
// Deletes every section.
void DeleteVarRec(Fileblock* IFB, int32_t RefNr);
// Clears the status and gives the shared section buffer Size bytes when memory allows.
void InitVarRecBuffer(uint16_t Size);

// The number of sections a record of len bytes takes with records of recLen bytes.
int32_t VarRecSections(int32_t recLen, int32_t len);

}  // namespace tv::isam
