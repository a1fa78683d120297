// The node information file and the users of the sample home: NODEINFO.DAT with two nodes in use,
// the users database ALLUSERS made through TUsersDatabase, and USERCONF.DAT with last-read numbers
// for the conferences that are in use.
#include <cstring>
#include <string>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "common/users.h"
#include "isam/engine.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

namespace {

// Fills the sample home with invented users and node records, all derived from a running index so
// that the data has variety without random numbers. LayUsersAndNodes reads the configuration,
// opens a service scope on it, then creates the node file, adds the users one by one, and finally
// sets the totals and two nodes. Failures gather in rc and in the scope; later stages are skipped
// once either shows one, and the first code in rc is the one returned.
const char* const kFirst[] = {"Ann", "Bob", "Carla", "Dmitri", "Elena", "Frank", "Grace", "Hiro", "Ines",
                              "Jamal", "Kirsten", "Luis"};
// Twelve first names times three last names cover indices 0 to 35, which is exactly kUsers; more
// users need more names here, or i / 12 runs past the end.
const char* const kLast[] = {"Lee", "Stone", "Moreau"};
const char* const kCities[] = {"Springfield", "Riverton", "Lakeside", "Hill Valley"};
// The profiles of SECLEVEL.DAT; the sysop has his own.
const char* const kProfiles[] = {"NEW", "NORMAL", "NORMAL", "NORMAL"};

// The record depends only on i and today. i must stay within 0 to 35.
UsersRec SampleUser(int i, int32_t today) {
    UsersRec u{};
    // The first six are the addressees of the sample messages, by their user numbers.
    static const char* const kMailUsers[] = {"Sam Sysop", "Alice Martin", "Bob Keller", "Carol Dunn",
                                             "Dave Ortiz", "Erin Walsh", "Ann Marie Lee"};
    // Indices 0 to 6 take the fixed names and the rest are combined: 7 gives "Hiro Lee", 13 gives
    // "Bob Stone". No name comes up twice.
    std::string name = i < 7 ? kMailUsers[i] : std::string(kFirst[i % 12]) + " " + kLast[i / 12];
    u.UserName = name;
    u.Location = std::string(kCities[i % 4]) + ", ST";
    u.Password = "PW" + std::to_string(1000 + i * 37);
    u.Phone = "555-01" + std::to_string(10 + i);
    u.SecProfile = i == 0 ? "SYSOP" : kProfiles[i % 4];
    u.City = kCities[i % 4];
    u.State = "ST";
    u.Zip = std::to_string(10000 + i * 211);
    // Gives an alias to indices 1, 6, 11 and so on up to 31, leaving the other users without one.
    if (i % 5 == 1) u.Alias = std::string("Nick") + std::to_string(i);
    u.Gender = uint8_t(1 + i % 2);
    u.ScreenDisplay = 1;
    u.PageLength = 24;
    u.LastOn.Day = uint16_t(today - i);
    // Spreads the last calls over the full hours from 8:00 to 19:00.
    u.LastOn.Seconds = 3600 * (8 + i % 12);
    // Every third user, starting with index 0, has 0 here instead of a day; index 1 gets today +
    // 364.
    u.ExpiryDate = uint16_t(i % 3 == 0 ? 0 : today + 365 - i);
    u.MemberSince = uint16_t(today - 400 + i);
    // The remainders keep the month within 1 to 12 and the day within 1 to 28, so the date exists
    // in any year. Index 35 gives month 12, day 8 of 1995.
    u.BirthDate = uint16_t(DayNumberOf(1960 + i, 1 + i % 12, 1 + i % 28));
    u.Calls = uint16_t(5 + i * 3);
    u.MsgsLeft = uint16_t(i % 7);
    u.Uploads = uint16_t(i % 4);
    u.Downloads = uint16_t(i * 2);
    u.UserFlags = i == 0 ? kUserNeverDelete | kUserChatPage : kUserChatPage;
    if (i == 0) u.SecProfile = "SYSOP";
    u.AccountBalance = 100 * i;
    return u;
}

}  // namespace

int LayUsersAndNodes(const Home& h, std::ostream& log) {
    BoardConfigRec cfg{};
    if (int e = ReadHomeConfig(h, cfg)) return e;
    // The scope is given a fixed moment, and today below is read from its clock.
    ServiceScope scope(cfg, LocalMsOf(2024, 3, 1, 9, 30, 0));

    int rc = 0;
    // A zero result is not enough; the file must also be there afterwards.
    if (OpenNodeInfo() == 0 && !dos::FileExists(NodeInfoFileName())) rc = dos::kWriteFault;
    if (rc == 0) log << "  " << NodeInfoFileName() << "\n";

    TUsersDatabase db;
    const int kUsers = 36;
    // Init is tried only while nothing has failed. If it fails, the else branch sets the write
    // fault, and Done is called only for a database that did open.
    if (rc == 0 && !scope.Failed() && db.Init()) {
        const int32_t today = scope.clock().DayNumber();
        for (int i = 0; i < kUsers && !scope.Failed(); ++i) {
            UsersRec u = SampleUser(i, today);
            int32_t ref = 0;
            if (!db.AddUser(ref, u)) {
                rc = dos::kWriteFault;
                break;
            }
            // Last-read numbers in the conferences that are in use (0, 1 and 3).
            TUserWrapper w;
            w.Init(db, u);
            if (w.LoadBlock(0, false)) {
                // One number per conference 0 to 3; index 10 gives 1, 0, 0 and 2.
                const int reads[] = {i % 9, i % 5, 0, i % 4};
                // Stops at the configured number of conferences, and a null entry is passed over.
                for (int c = 0; c < 4 && c < cfg.NumConferences; ++c)
                    if (UserConfEntry* e = w.Entry(c)) e->LastRead = uint16_t(reads[c]);
                // The entries were changed through pointers into the loaded block, so the flush
                // has to come after the loop.
                w.FlushBlock();
            }
        }
        log << "  " << cfg.UserDbPath.str() << "ALLUSERS.DAT, ALLUSERS.IX (" << kUsers << " users)\n";
        log << "  " << cfg.UserDbPath.str() << "USERCONF.DAT\n";
        db.Done();
    } else if (rc == 0) {
        rc = dos::kWriteFault;
    }

    // Totals and two nodes in use.
    if (rc == 0 && !scope.Failed() && ReadNodeInfoMaster(true)) {
        // A reference into the shared node information, so the changes below are what
        // WriteNodeInfoMaster writes.
        NodeInfoMasterRec& m = nodeInfo().master;
        m.TotalCalls = 1234;
        m.TotalUsers = kUsers;
        m.TotalFiles = 321;
        m.TotalMessages = 99;
        // 0x06 is binary 110: the bit position equals the node number, and bit 0 stays clear.
        m.ActiveNodes[0] = 0x06;  // nodes 1 and 2
        WriteNodeInfoMaster();
        NodeInfoRec n{};
        if (ReadNodeRec(1, n, true)) {
            n.Status = kNodeLoggedIn;
            n.Activity = kActMessage;
            n.CallerName = "Ann Marie Lee";
            n.CallerLocation = "Springfield, ST";
            // This caller has index 6 in SampleUser and is the seventh user added, so the number
            // goes with the order of kMailUsers.
            n.UserNumber = 7;
            n.ConnectSpeed = 28800;
            NowStamp(n.TimeCalled);
            n.ActivityText = "Entering a message";
            n.Security = "NORMAL";
            n.TotalCalls = 57;
            WriteNodeRec(1, n);
        }
        if (ReadNodeRec(2, n, true)) {
            n.Status = kNodeUp;
            n.LastCaller = "Bob Stone";
            n.TotalCalls = 31;
            WriteNodeRec(2, n);
        }
    }
    CloseNodeInfo();
    // A failure seen only by the scope still becomes an error code; a code already in rc is kept.
    if (scope.Failed() && rc == 0) rc = dos::kWriteFault;
    return rc;
}

}  // namespace tv::mkhome
