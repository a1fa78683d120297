/*
 * Bytes collect in the session's fixed array and leave it in one step: a flush runs them through
 * the tracker into a string, then gives that string to the hook and to the capture file.
 * FlushAndRefresh adds the periodic redraw and the after-line hook. All state belongs to the
 * current session(), so a flush has to run while the session that was filled is still current.
 */
#include "door/outputbuffer.h"

#include "door/localscreen.h"
#include "door/session.h"

namespace tv::door {

void EmitChar(uint8_t b) {
    OutputBuffer& o = session().output;
    o.bytes[o.count++] = b;
    // The flush sets count back to 0, which keeps the index of the next store within 0 to 127.
    if (o.count == kOutputBufferSize) FlushOutputBuffer();
}

void EmitText(std::string_view text) {
    for (char c : text) EmitChar(uint8_t(c));
}

void FlushOutputBuffer() {
    DoorSession& s = session();
    OutputBuffer& o = s.output;
    if (o.count == 0) return;
    o.tracked.clear();
    TrackOutputStream(std::string_view(reinterpret_cast<const char*>(o.bytes), o.count), o.tracked);
    o.count = 0;
    // A flush that held nothing but hidden bytes ends here: neither the hook nor the capture file
    // is called with an empty string.
    if (o.tracked.empty()) return;
    if (s.outputHook) s.outputHook(o.tracked);
    if (s.capture.handle != dos::kNoHandle) {
        uint32_t done = 0;
        dos::Write(s.capture.handle, o.tracked.data(), uint32_t(o.tracked.size()), done);
    }
}

void FlushAndRefresh() {
    DoorSession& s = session();
    FlushOutputBuffer();
    if (++s.output.refreshCount >= kRefreshEvery) {
        s.output.refreshCount = 0;
        RedrawLocalScreen();
    }
    if (s.afterLine) s.afterLine();
}

CaptureFile::~CaptureFile() {
    if (handle != dos::kNoHandle) dos::Close(handle);
}

bool OpenCaptureFile(const std::string& name, bool append) {
    CaptureFile& c = session().capture;
    // Storing a new handle over an open one would leak it. This also means that a failed open
    // leaves capture off even if a file was open before.
    if (c.handle != dos::kNoHandle) CloseCaptureFile();
    dos::Handle h = dos::kNoHandle;
    uint16_t e = append ? dos::Open(name, dos::kReadWrite | dos::kDenyNone, h) : dos::Create(name, 0, h);
    if (!e && append) {
        uint32_t end = 0;
        e = dos::Seek(h, 0, dos::kSeekEnd, end);
        // The session does not own h yet, so its destructor would not close it.
        if (e) dos::Close(h);
    }
    if (e) return false;
    c.handle = h;
    return true;
}

uint16_t CloseCaptureFile() {
    CaptureFile& c = session().capture;
    if (c.handle == dos::kNoHandle) return 0;
    const uint16_t e = dos::Close(c.handle);
    c.handle = dos::kNoHandle;
    return e;
}

bool CaptureOpen() { return session().capture.handle != dos::kNoHandle; }

}  // namespace tv::door
