// B-tree indexes: the engine-wide pool of page buffers, the key operations and key positions.
//
// The hooks below are what the fileblock lifecycle, BTInitIsam and the network refresh call.
#pragma once

#include <cstdint>

#include "isam/fileblock.h"

namespace tv::isam {

// Adds one page buffer (2746-byte page and its descriptor) to the pool; false when memory is short.
// BTInitIsam calls it while the heap allows and the limit is not reached.
bool AddPageBuffer();
// Frees every page buffer of the pool (BTInitIsam when it got fewer than 8).
void FreePageBuffers();
// Number of page buffers in the pool.
int32_t PageBufferCount();
// Writes back every dirty buffered page of `fb`; with `release` the buffers are also emptied and
// the ring reordered so that empty buffers are reused first. Sets the engine status on failure.
bool FlushPages(Fileblock* fb, bool release);
// Empties every buffer that holds a page of `fb`, without writing (close, journal replay).
void DropPages(Fileblock* fb);
// Empties every buffer that holds a page of index `keyNr` of `fb`, without writing (another
// station changed that index).
void DropIndexPages(Fileblock* fb, int keyNr);
// The save journal was committed: clears the journaled mark of every buffer.
void JournalCommitted();

}  // namespace tv::isam
