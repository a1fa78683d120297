// USERREC.BIN, the drop file in which the BBS leaves a door its caller's record: one 733-byte
// UsersRec from offset 0, in the current directory.
#pragma once

#include "common/users.h"

namespace tv {

constexpr const char* kUserRecFile = "USERREC.BIN";

enum class UserRecRead { Ok, OpenFailed, ReadFailed };

// Reads the caller's record; ReadFailed when the file holds fewer than 733 bytes. On a failure
// `user` is left as it was.
UserRecRead ReadUserRecFile(UsersRec& user);

}  // namespace tv
