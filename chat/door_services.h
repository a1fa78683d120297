// The door services of the chat that stand on the BBS's own files: the caller's security profile
// (SECLEVEL.DAT), the current conference (CONFDESC.DAT) and the name tests against the users
// database.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/descfiles.h"
#include "common/users.h"

namespace tv::chat {

// Opens SECLEVEL.DAT in the home directory (read only, deny none); its record size follows from the
// configuration's counts.
bool OpenSecLevel();
// The number of the profile whose name is the user's profile name; -1 when there is none (or the
// file is not open).
int32_t FindSecProfile(const UsersRec& user);
void CloseSecLevel();

// Reads conference n of CONFDESC.DAT in the home directory into the session's current conference.
bool LoadConference(uint16_t n);

// True when a user of db has this name (upper-cased, as key 6 holds it); rec receives the user.
bool UserNameTaken(TUsersDatabase& db, std::string_view name, UsersRec& rec);
// True when a user of db has this alias; rec receives the user.
bool AliasTaken(TUsersDatabase& db, std::string_view alias, UsersRec& rec);
// The user whose user number is `number`; false when there is none.
bool UserByNumber(TUsersDatabase& db, int32_t number, UsersRec& rec);
// The user number of the user with this name (rec receives the user); 0 when there is none.
int32_t FoundUserNumber(TUsersDatabase& db, std::string_view name, UsersRec& rec);

}  // namespace tv::chat
