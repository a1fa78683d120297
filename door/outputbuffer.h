// The door's output buffer: the bytes on their way to the caller, 128 at most. The output
// interpreter appends to it; a flush passes the bytes through the output-stream tracker (which
// takes the hot-spot fields' hidden parts out) to the output hook (the caller's line while one is
// connected) and to the capture file while one is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dosfs.h"

namespace tv::door {

inline constexpr size_t kOutputBufferSize = 128;
// FlushAndRefresh redraws the local screen on every this many calls.
inline constexpr int kRefreshEvery = 11;

struct OutputBuffer {
    uint8_t bytes[kOutputBufferSize];
    uint8_t count = 0;
    std::string tracked;  // what the tracker left of the last flush
    int refreshCount = 0;
};

// Appends a byte for the caller; the 128th flushes at once.
void EmitChar(uint8_t b);
void EmitText(std::string_view text);
// Hands the buffered bytes on (nothing when empty) and empties the buffer.
void FlushOutputBuffer();
// Flushes, redraws the local screen every eleventh call, then calls the after-line hook.
void FlushAndRefresh();

// The session capture file: every byte sent to the caller is appended while it is open.
struct CaptureFile {
    dos::Handle handle = dos::kNoHandle;
    CaptureFile() = default;
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;
};
// Opens `name`: with `append` an existing file is continued at its end, otherwise the file is
// made new. False, with capture off, when it cannot be opened.
bool OpenCaptureFile(const std::string& name, bool append);
// Closes the capture file; the close's result (0 when none was open).
uint16_t CloseCaptureFile();
bool CaptureOpen();

}  // namespace tv::door
