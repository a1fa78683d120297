/*
 * Reads the caller's record into a local copy and hands it over only when it is whole, so that a
 * failed read leaves `user` unchanged.
 */
#include "common/userrecfile.h"

#include "platform/dosfs.h"

namespace tv {

UserRecRead ReadUserRecFile(UsersRec& user) {
    dos::Handle h = dos::kNoHandle;
    if (dos::Open(kUserRecFile, dos::kReadOnly | dos::kDenyNone, h) != dos::kOk) return UserRecRead::OpenFailed;
    UsersRec read;
    uint32_t done = 0;
    const uint16_t e = dos::Read(h, &read, sizeof read, done);
    dos::Close(h);
    if (e != dos::kOk || done != sizeof read) return UserRecRead::ReadFailed;
    user = read;
    return UserRecRead::Ok;
}

}  // namespace tv
