/*
 * Looks things up in the BBS's own files for the chat. The SECLEVEL.DAT handle is kept in the
 * session, so the profile search works only between a successful open and the close, while the
 * conference file is opened and closed within one call. The name, alias and number lookups share
 * one key search.
 */
#include "chat/door_services.h"

#include "chat/session.h"
#include "common/config.h"
#include "common/typedfile.h"
#include "isam/engine.h"

namespace tv::chat {

namespace {

std::string HomeFile(std::string_view name) { return board().Home + std::string(name); }

// The user whose key keyNr is key, read into rec.
bool FindUser(TUsersDatabase& db, int keyNr, const std::string& key, UsersRec& rec) {
    if (key.empty()) return false;
    int32_t ref = 0;
    if (!db.FindKey(keyNr, ref, key)) return false;
    // FindKey gives only the record's reference; the engine's success flag then tells whether this
    // read worked, so no other database call may come between.
    db.GetRec(ref, &rec);
    return isam::engine().IsamSucceeded;
}

}  // namespace

bool OpenSecLevel() {
    ChatSession& s = chat();
    if (s.secLevel != dos::kNoHandle) return true;
    if (dos::Open(HomeFile("SECLEVEL.DAT"), kFileModeReadOnly, s.secLevel) != 0) {
        // Anything but kNoHandle left here would make the next call report an open file.
        s.secLevel = dos::kNoHandle;
        return false;
    }
    return true;
}

int32_t FindSecProfile(const UsersRec& user) {
    const dos::Handle h = chat().secLevel;
    if (h == dos::kNoHandle) return -1;
    const uint32_t count = DescRecordCount(h, SecLevelRecSize());
    for (uint32_t p = 0; p < count; ++p) {
        SecLevelRec rec;
        if (ReadSecLevelRec(h, p, rec) != 0) return -1;
        if (rec.Name.view() == user.SecProfile.view()) return int32_t(p);
    }
    return -1;
}

void CloseSecLevel() {
    ChatSession& s = chat();
    if (s.secLevel == dos::kNoHandle) return;
    dos::Close(s.secLevel);
    s.secLevel = dos::kNoHandle;
}

bool LoadConference(uint16_t n) {
    dos::Handle h;
    if (dos::Open(HomeFile("CONFDESC.DAT"), kFileModeReadOnly, h) != 0) return false;
    ConfDescRec rec;
    const bool ok = ReadConfDescRec(h, n, rec) == 0;
    dos::Close(h);
    // Copied only after a good read, so a failed one leaves the current conference as it was.
    if (ok) chat().conference = rec;
    return ok;
}

bool UserNameTaken(TUsersDatabase& db, std::string_view name, UsersRec& rec) {
    // Names that differ only after the 25th character look up the same key.
    return FindUser(db, kUserKeyUpName, UpperName(name).substr(0, 25), rec);
}

bool AliasTaken(TUsersDatabase& db, std::string_view alias, UsersRec& rec) {
    return FindUser(db, kUserKeyAlias, UpperName(alias).substr(0, 25), rec);
}

bool UserByNumber(TUsersDatabase& db, int32_t number, UsersRec& rec) {
    return number > 0 && FindUser(db, kUserKeyNumber, UserNumKey(number), rec);
}

int32_t FoundUserNumber(TUsersDatabase& db, std::string_view name, UsersRec& rec) {
    return UserNameTaken(db, name, rec) ? int32_t(rec.UserNumber) : 0;
}

}  // namespace tv::chat
