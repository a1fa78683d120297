/*
 * Keeps the shared area records of CHAT.DAT and moves this node's user between areas. A join opens
 * the area's chat file, counts the user in and then updates the node's name record; a leave counts
 * him out and writes an event to the chat file. The file handle, the lock state and the current
 * area belong to the session that chat() returns, so CHAT.DAT must be open before a record can be
 * read or locked. Joining and leaving hold the lock from the read of a record to its write, while
 * a plain read only waits out another node's lock.
 */
#include "chat/channels.h"

#include <cstring>
#include <new>

#include "chat/chatfile.h"
#include "chat/chattext.h"
#include "chat/delivery.h"
#include "chat/names.h"
#include "chat/reports.h"
#include "chat/session.h"
#include "common/checkedmem.h"
#include "common/nodeinfo.h"
#include "common/ticktimer.h"
#include "common/typedfile.h"
#include "common/users.h"

namespace tv::chat {

namespace {

std::string ChannelFileName() { return ChatDir() + "CHAT.DAT"; }

ChannelFileState& File() { return chat().channels; }

// Repeats a transfer while another node's lock of the whole file stands in its way: that lock is
// held only for one read-modify-write.
template <class Transfer>
uint16_t PastOthersLock(Transfer transfer) {
    // The first try comes without a wait, and only a lock violation is repeated, at most
    // kLockRetries times; other errors go back to the caller at once.
    uint16_t e = transfer();
    for (int retry = 0; e == dos::kLockViolation && retry < kLockRetries; ++retry) {
        WaitTicks(1 + int32_t(RetryRandom(4)));
        e = transfer();
    }
    return e;
}

bool Matches(const ChannelRec& rec, std::string_view name, bool partial) {
    if (!partial) return SameText(rec.Name.view(), name);
    return UpperName(rec.Name.view()).find(UpperName(name)) != std::string::npos;
}

ChatRec Event(uint8_t action) { return OwnEvent(action, kToEverybody); }

}  // namespace

bool CreateChannelFile() {
    // A zero record has type kAreaFree, so 251 * 245 = 61495 zero bytes make all the nodes' areas
    // free and put the first configured channel at record 251.
    std::string content(size_t(kNodeAreas) * kChannelRecSize, '\0');
    const std::string source = ChatDir() + "CHANNELS.DAT";
    if (dos::FileExists(source)) {
        dos::Handle h;
        if (dos::Open(source, kFileModeReadOnly, h) != 0) return false;
        ChannelRec rec;
        uint32_t pos = 0, done = 0;
        // A short read ends the copy, so an incomplete record at the end is not appended and the
        // records after it cannot shift off the 245-byte grid.
        while (dos::ReadAt(h, pos, &rec, kChannelRecSize, done) == 0 && done == kChannelRecSize) {
            content.append(reinterpret_cast<const char*>(&rec), kChannelRecSize);
            pos += kChannelRecSize;
        }
        dos::Close(h);
    }
    dos::Handle h;
    uint16_t e = dos::CreateNew(ChannelFileName(), kFileModeShared, h, content);
    if (e == dos::kFileExists) return true;  // another node made it first
    if (e) {
        ChatFileReport("Error opening: \"" + ChannelFileName(), e);
        return false;
    }
    dos::Close(h);
    return true;
}

bool OpenChannelFile() {
    ChannelFileState& f = File();
    if (f.handle != dos::kNoHandle) return true;
    if (uint16_t e = dos::Open(ChannelFileName(), kFileModeShared, f.handle)) {
        // The handle must read as closed after a failure, because the other functions take any
        // other value for an open file.
        f.handle = dos::kNoHandle;
        ChatFatalReport("Cannot open CHAT.DAT Channel file", e);
        return false;
    }
    f.locked = false;
    return true;
}

void CloseChannelFile() {
    ChannelFileState& f = File();
    if (f.handle == dos::kNoHandle || f.locked) return;
    dos::Close(f.handle);
    f.handle = dos::kNoHandle;
}

bool LockChannelFile() {
    ChannelFileState& f = File();
    if (f.handle == dos::kNoHandle) {
        ChatFatalReport("Lock called before open!", 999);
        return false;
    }
    if (f.locked) return true;
    uint32_t size = 0;
    dos::FileSize(f.handle, size);
    if (!LockRegionRetry(f.handle, ChannelFileName(), 0, int32_t(size))) return false;
    f.locked = true;
    // The length is kept because the unlock must name the same range as the lock, even if the
    // file's size has changed in between.
    f.lockedLength = size;
    ++f.lockCount;
    return true;
}

bool UnlockChannelFile() {
    ChannelFileState& f = File();
    if (!f.locked) return true;
    bool ok = UnlockRegion(f.handle, 0, int32_t(f.lockedLength));
    if (f.lockCount > 0) --f.lockCount;
    // The state is cleared even when the unlock failed, so the next LockChannelFile asks for a
    // real lock again instead of relying on this one.
    f.locked = false;
    return ok;
}

void ReleaseChannelFile() {
    if (!UnlockChannelFile()) chat().Door().WriteLine("Area unlock failed.");
}

bool ReadChannelRec(uint16_t area, ChannelRec& rec) {
    const dos::Handle h = File().handle;
    if (h == dos::kNoHandle) return false;
    uint32_t done = 0;
    uint16_t e = PastOthersLock([&] { return dos::ReadAt(h, uint32_t(area) * kChannelRecSize, &rec, kChannelRecSize, done); });
    // A read past the end can succeed with fewer bytes, so the count is checked too. With 254
    // records, area 400 would start at byte 98000, beyond the 62230 bytes of the file, and gives
    // false.
    return e == 0 && done == kChannelRecSize;
}

bool WriteChannelRec(uint16_t area, const ChannelRec& rec) {
    const dos::Handle h = File().handle;
    if (h == dos::kNoHandle) return false;
    uint32_t done = 0;
    uint16_t e = PastOthersLock([&] { return dos::WriteAt(h, uint32_t(area) * kChannelRecSize, &rec, kChannelRecSize, done); });
    return e == 0 && done == kChannelRecSize;
}

void UpdateChannelRec(uint16_t area, std::string_view chatFilePath) {
    if (File().lockCount != 1) {
        ChatFatalReport("Lock Count error in UpdateChannelRec", File().lockCount);
        return;
    }
    // While the file exists somebody may still be in the area, so the stored count stands.
    if (dos::FileExists(chatFilePath)) return;
    ChannelRec rec;
    if (!ReadChannelRec(area, rec)) return;
    rec.UserCount = 0;
    WriteChannelRec(area, rec);
}

// outer_ has to note the old state before LockChannelFile sets it. Members are initialized in the
// order of their declaration, so outer_ must stay declared ahead of held_.
ChannelLock::ChannelLock() : outer_(File().locked), held_(LockChannelFile()) {}

void ChannelLock::Release() {
    if (held_ && !outer_) ReleaseChannelFile();
    // Makes a second call do nothing, so the destructor cannot unlock again after an early
    // release.
    held_ = false;
}

uint32_t ChannelRecCount() {
    uint32_t size = 0;
    if (File().handle == dos::kNoHandle || dos::FileSize(File().handle, size) != 0) return 0;
    return size / kChannelRecSize;
}

bool ProfileAllows(const ChannelRec& rec) {
    const uint16_t bit = chat().profileBit;
    // The set has 126 * 8 = 1008 bits; a profile bit of 1008 or more is refused before it could
    // index past the array.
    return bit < sizeof rec.SecuritySet * 8 && BitTest(rec.SecuritySet, bit);
}

bool FindArea(std::string_view name, uint16_t& area, ChannelRec& rec, bool partial) {
    if (name.empty() || File().handle == dos::kNoHandle) return false;
    const uint32_t last = ChannelRecCount();
    // area and rec are written only on a match, so a failed search leaves the caller's values
    // alone. An area that cannot be read is reported and passed over.
    auto tryArea = [&](uint32_t n, bool secured) {
        ChannelRec r;
        if (!ReadChannelRec(uint16_t(n), r)) {
            chat().Door().WriteLine("Unable to load Area " + std::to_string(n));
            return false;
        }
        if (secured && !ProfileAllows(r)) return false;
        if (!Matches(r, name, partial)) return false;
        area = uint16_t(n);
        rec = r;
        return true;
    };
    for (uint32_t n = kMainChannel; n < last; ++n)
        if (tryArea(n, true)) return true;
    if (!nodeInfo().file.IsOpen() || !ReadNodeInfoMaster(false)) return false;
    // The nodes' areas are searched without the profile test, since JoinArea sets up such an area
    // with the security set it found, which is empty in a free record; the active node bits decide
    // instead.
    for (uint32_t n = 0; n < kNodeAreas && n < last; ++n)
        if (BitTest(nodeInfo().master.ActiveNodes, uint16_t(n)) && tryArea(n, false)) return true;
    return false;
}

bool CanJoinChannel(uint16_t area, const ChannelRec& rec) {
    if (area >= kNodeAreas) return true;
    if (rec.ChannelType != kAreaPrivate && rec.ChannelType != kAreaPrivateModerated) return false;
    const ChatSession& s = chat();
    // Invitation bits are shifted by one: area 5 is looked up in bit 6.
    return area == s.ownNode || area == s.currentArea || BitTest(s.invitations, uint16_t(area + 1));
}

bool JoinArea(std::unique_ptr<TChatFile>& chatFile, uint16_t area, bool& full, bool quiet) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    full = false;
    ChannelLock lock;
    if (!lock.Held()) return false;
    ChannelRec rec;
    if (!ReadChannelRec(area, rec)) return false;
    if (rec.ChannelType == kAreaFree && area < kNodeAreas) {
        // A free node's area becomes its own node's area, and nobody else's.
        if (area != s.ownNode) return false;
        const std::string name = Cut(CapitalizeName(s.ownName), 25);
        rec.FileName = Cut("CHAN" + std::to_string(s.ownNode), 8);
        rec.JoinFile = "";
        rec.Name = name;
        // A name of 25 characters plus the 7 of "'s area" makes 32, so the topic has to be cut to
        // fit its 30.
        rec.Topic = Cut(name + "'s area", 30);
        rec.ChannelType = kAreaPrivate;
        rec.UserCount = 0;
        rec.UserLimit = 0;
    }
    // The newcomer is included in the sum: with a limit of 1 and one user inside, 2 > 1 means
    // full. A limit of 0 skips the test.
    if (rec.UserLimit > 0 && uint32_t(rec.UserCount) + 1 > rec.UserLimit) {
        door.ShowPrompt(32913);
        lock.Release();
        full = true;
        return false;
    }
    // The chat file is opened before anything is written, so a failure here leaves the user count
    // and the caller's own file untouched.
    std::unique_ptr<TChatFile> file = OpenChatFile(rec);
    if (!file) {
        ChatInternalReport("Internal Error 414", 0);
        return false;
    }
    rec.UserCount = uint16_t(rec.UserCount + 1);
    if (!WriteChannelRec(area, rec)) ChatInternalReport("Internal Error 413", 0);
    // From here the user is counted in, so trouble with the name record is only reported and the
    // join goes on.
    NameRec own;
    if (!GetName(s.ownNode, own)) {
        door.WriteLine("Internal Error 412");
    } else {
        own.AreaName = rec.Name.view();
        own.AreaNumber = area;
        if (!PutName(s.ownNode, own)) door.WriteLine("Internal Error 411");
    }
    chatFile = std::move(file);
    s.currentArea = area;
    if (!quiet) chatFile->PutRec(Event(kEvJoined));
    // The prompts go out after the lock is given back: a slow line must not hold up the other
    // nodes' joins and leaves.
    lock.Release();
    door.SetSub(1, rec.Name.view());
    door.ShowPrompt(32914);
    if (rec.ChannelType == kAreaModerated || rec.ChannelType == kAreaPrivateModerated) {
        s.moderated = true;
        s.moderatorNode = rec.ModeratorNode;
        NameRec moderator;
        // Zeroed so that the prompt does not show whatever a failed read left in the record.
        if (!GetName(s.moderatorNode, moderator)) std::memset(&moderator, 0, sizeof moderator);
        door.SetSub(1, moderator.ChatName.view());
        door.ShowPrompt(32915);
    } else {
        s.moderated = false;
        s.moderatorNode = 0;
    }
    return true;
}

bool LeaveArea(std::unique_ptr<TChatFile>& chatFile, std::string& fileName, uint16_t area) {
    if (!chatFile) return true;
    ChannelLock lock;
    if (!lock.Held()) return false;
    ChannelRec rec;
    if (!ReadChannelRec(area, rec)) {
        ChatInternalReport("Internal Error 416", 0);
        return false;
    }
    fileName = rec.FileName.str();
    // Taken before the count is lowered. A count of 0 also passes as the last user, so a node's
    // area with a wrong count is still cleared.
    const bool last = rec.UserCount <= 1;
    if (rec.UserCount > 0) rec.UserCount = uint16_t(rec.UserCount - 1);
    if (area < kNodeAreas && last) std::memset(&rec, 0, sizeof rec);  // the node's area disappears
    if (!WriteChannelRec(area, rec)) {
        ChatInternalReport("Internal Error 415", 0);
        return false;
    }
    chatFile->PutRec(Event(kEvLeftArea));
    return true;
}

bool ChangeArea(std::unique_ptr<TChatFile>& chatFile, uint16_t area, bool leaveOld, bool quiet) {
    ChatSession& s = chat();
    if (area == s.currentArea) {
        s.Door().ShowPrompt(32916);
        return true;
    }
    // JoinArea overwrites currentArea, so the old area must be remembered first. Joining before
    // leaving means that a full or failed channel costs the caller nothing.
    const uint16_t oldArea = s.currentArea;
    std::unique_ptr<TChatFile> joined;
    bool full = false;
    if (!JoinArea(joined, area, full, quiet)) {
        if (full) return true;  // nothing changed
        ChatInternalReport("Internal Error 418", 0);
        return false;
    }
    if (leaveOld && chatFile) {
        std::string fileName;
        if (!LeaveArea(chatFile, fileName, oldArea)) {
            ChatInternalReport("Internal Error 417", 0);
            // The session already counts as being in the new area, so its chat file must be handed
            // over even though leaving the old one failed.
            chatFile = std::move(joined);
            return false;
        }
        // The path is needed after the close, which resets the pointer.
        const std::string oldPath = chatFile->Path();
        CloseChatFile(chatFile);
        // The lock taken by LeaveArea has ended by now. The update must follow the close, because
        // the last user's close erases the file and its absence is what sets the count to 0.
        ChannelLock lock;
        if (lock.Held()) UpdateChannelRec(oldArea, oldPath);
    }
    chatFile = std::move(joined);
    if (!ReadChannelRec(area, s.channel)) std::memset(&s.channel, 0, sizeof s.channel);
    if (s.loadActionSet) s.loadActionSet();
    return true;
}

void LeaveChat() {
    ChatSession& s = chat();
    // Runs before the lock is taken, while the session still has its chat file and area.
    if (s.moderated && s.moderatorNode == s.ownNode && s.endModeration) s.endModeration();
    if (!s.chatFile) {
        s.currentArea = 0;
        return;
    }
    ChannelLock lock;
    ChannelRec rec;
    if (!lock.Held() || !ReadChannelRec(s.currentArea, rec)) {
        // A record that cannot be read or locked does not stop the exit: the event is still
        // written and the chat file closed.
        ChatInternalReport("Internal Error 400", 0);
    } else {
        if (rec.UserCount > 0) rec.UserCount = uint16_t(rec.UserCount - 1);
        // With nobody left, moderation ends: a configured channel falls from type 3 to 1 or from 4
        // to 2. A node's area is then zeroed as a whole, which makes it free again.
        if (rec.UserCount == 0) {
            if (rec.ChannelType == kAreaModerated) rec.ChannelType = kAreaPublic;
            if (rec.ChannelType == kAreaPrivateModerated) rec.ChannelType = kAreaPrivate;
            rec.ModeratorNode = 0;
            if (s.currentArea < kNodeAreas) std::memset(&rec, 0, sizeof rec);
        }
        if (!WriteChannelRec(s.currentArea, rec)) ChatInternalReport("Internal Error 401", 0);
    }
    if (!s.chatFile->PutRec(Event(kEvLeftChat))) ChatInternalReport("Internal Error 402", 0);
    CloseChatFile(s.chatFile);
    s.currentArea = 0;
}

}  // namespace tv::chat
