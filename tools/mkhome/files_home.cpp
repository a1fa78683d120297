// The file database of the sample home: ALLFILES with a few files in the Games and Utilities
// areas, added through FileDB so that ALLFILES.QX holds their words, their uploaders found in the
// users database.
#include <string>

#include "common/config.h"
#include "common/typedfile.h"
#include "common/users.h"
#include "filedb/filedb.h"
#include "filedb/words.h"
#include "isam/engine.h"
#include "platform/clock.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

namespace {

struct SampleFile {
    const char* name;
    uint16_t area;
    int32_t size;
    uint32_t dosTime;  // DOS date and time of the file
    const char* uploader;
    const char* desc;
    const char* ext;   // extended description lines, "" for none
};

const SampleFile kFiles[] = {
    {"CHESS21.ZIP", 2, 182044, 0x58610000 | 0x6000, "Alice Martin", "Chess for two players, with a computer opponent", ""},
    {"TETRIS.ZIP", 2, 51210, 0x585A0000 | 0x4820, "Bob Keller", "Falling blocks game", ""},
    {"PKZ204G.EXE", 3, 202574, 0x1C6B0000 | 0x1000, "Sysop", "File compression utility, version 2.04g",
     "File compression utility, version 2.04g\rCompresses and extracts ZIP archives\r"},
    {"LIST95.ZIP", 3, 110375, 0x1E2F0000, "Ann Marie Lee", "Text file viewer with search", ""},
};

}  // namespace

int LayFileDatabase(const Home& h, std::ostream& log) {
    BoardConfigRec cfg{};
    if (int e = ReadHomeConfig(h, cfg)) return e;
    ServiceScope scope(cfg, LocalMsOf(2024, 3, 1, 10, 0, 0));

    int rc = 0;
    TUsersDatabase users;
    filedb::FileDB db;
    if (users.Init() && db.Init()) {
        for (const SampleFile& f : kFiles) {
            filedb::FileDataRec r{};
            r.Name = f.name;
            r.Area = f.area;
            r.Size = f.size;
            r.FileDate = filedb::StampFromDos(f.dosTime);
            r.UploadDate = filedb::StampNow();
            std::string uploader = f.uploader;
            r.UploaderNumber = filedb::UploaderNumber(users, uploader);
            r.Uploader = uploader;
            r.ShortDesc = f.desc;
            filedb::GenerateKeywords(r.ShortDesc.view(), r);
            filedb::SetExtDesc(r, f.ext);
            int32_t ref = 0;
            if (!db.AddRecord(ref, &r) || scope.Failed()) {
                rc = dos::kWriteFault;
                break;
            }
        }
        log << "  " << cfg.FileDbPath.str() << "ALLFILES.DAT, ALLFILES.IX (" << std::size(kFiles) << " files)\n";
        log << "  " << cfg.FileDbPath.str() << "ALLFILES.QX\n";
    } else {
        rc = dos::kWriteFault;
    }
    db.Done();
    users.Done();
    if (scope.Failed() && rc == 0) rc = dos::kWriteFault;
    return rc;
}

}  // namespace tv::mkhome
