// Locking and network mode: the three network drivers (single user, NetWare, DOS SHARE; the last
// two both on the DOS layer's region locks), station slots of the dialog file, the fileblock write
// lock, the shared read lock, the temporary read lock of single reads, the change bits that keep
// every station's cached headers current, and the record-lock list.
#pragma once

#include <cstdint>

#include "isam/fileblock.h"

namespace tv::isam {

// Starts the driver of network type `type`; false when the type is unknown or the network is absent.
bool InitNetDriver(uint8_t type);

// Takes the fileblock write lock (network mode; nothing otherwise).
void LockFileBlock(Fileblock* IFB);
// Writes back, publishes the change bits and releases the write lock or the read lock.
void UnlockFileBlock(Fileblock* IFB);
// Takes the shared read lock.
void ReadLockFileBlock(Fileblock* IFB);

bool IsNetFileBlock(Fileblock* IFB);
bool FileBlockLocked(Fileblock* IFB);
bool FileBlockReadLocked(Fileblock* IFB);
bool RecLocked(Fileblock* IFB, int32_t RefNr);
// Releases one record lock of this station (10345 when the unlock fails).
bool ReleaseRecordLock(Fileblock* IFB, int32_t RefNr);

// --- Inside the engine ---------------------------------------------------------------------

// Locks through the active driver (no entry or exit step).
bool DriverLock(int32_t offset, int32_t length, dos::Handle h, uint16_t timeOut, uint16_t retryDelay);
bool DriverUnlock(int32_t offset, int32_t length, dos::Handle h);

// Open: chooses the station of a fileblock with dialog locks (10306 when all are taken).
bool ChooseStation(Fileblock* fb);
// Open: writes a change set with every bit into all slots with the marker 2000.
bool WriteAllChangeBits(Fileblock* fb);
// Close: releases every record lock (10323) and a held write or read lock (10322).
bool ReleaseNetLocksAtClose(Fileblock* fb);
// The temporary read lock of a reading operation (entry step) and its release (exit step).
bool TakeTemporaryReadLock(Fileblock* fb);
bool ReleaseTemporaryReadLock(Fileblock* fb);

// Lock targets in the dialog file.
inline int32_t SlotOffset(const NetStateRec& n, int station) { return kDialogSlotsAt + station * n.SlotSize; }
inline int32_t StationLockByte(int station) { return kStationLockBase - station; }

}  // namespace tv::isam
