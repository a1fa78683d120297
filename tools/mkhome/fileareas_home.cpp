// The files of the sample home's file areas, for tvFILE: files on disk in the Uploads, Games and
// Utilities directories, a FILES.BBS description file in Games and Utilities (a continuation
// line, a download count, a line that names no file and a file that is not on disk), and
// tvFILE's help file TVFILE.HLP.
#include <string>

#include "filedb/help.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

namespace {

struct DiskFile {
    const char* dir;   // below the home
    const char* name;
    uint32_t size;
    uint32_t dosTime;  // the file's DOS date and time
};

const DiskFile kDiskFiles[] = {
    {"FILES\\GAMES\\", "CHESS21.ZIP", 18204, 0x58610000 | 0x6000},
    {"FILES\\GAMES\\", "TETRIS.ZIP", 5121, 0x585A0000 | 0x4820},
    {"FILES\\GAMES\\", "SPACEWAR.ZIP", 30720, 0x58620000 | 0x5000},
    {"FILES\\GAMES\\", "MAZE3D.ZIP", 12288, 0x58630000 | 0x7000},
    {"FILES\\GAMES\\", "SOLITAIR.ZIP", 9016, 0x58640000 | 0x8000},
    {"FILES\\UTILS\\", "PKZ204G.EXE", 20257, 0x1C6B0000 | 0x1000},
    {"FILES\\UTILS\\", "LIST95.ZIP", 11037, 0x1E2F0000},
    {"FILES\\UTILS\\", "BACKUP12.ZIP", 40960, 0x58650000 | 0x3000},
    {"FILES\\UPLOADS\\", "NEWGAME.ZIP", 7000, 0x58660000 | 0x4000},
    {"FILES\\UPLOADS\\", "LETTER.TXT", 1200, 0x58660000 | 0x4100},
};

// A description line: the name in columns 1 to 12, size and date, the description from column 36.
std::string Listed(const char* name, const char* size, const char* date, const char* desc) {
    std::string l = name;
    l.resize(12, ' ');
    std::string s = size;
    l += std::string(9 - s.size(), ' ') + s + "  " + date;
    l.resize(35, ' ');
    return l + desc + "\r\n";
}
std::string Continued(const char* desc) { return std::string(35, ' ') + desc + "\r\n"; }

}  // namespace

int LayFileAreaFiles(const Home& h, std::ostream& log) {
    for (const DiskFile& f : kDiskFiles) {
        std::string path = h.Dos(std::string(f.dir) + f.name), data(f.size, '\0');
        for (uint32_t i = 0; i < f.size; ++i) data[i] = char((i * 7 + f.size) & 0xFF);
        if (uint16_t e = WriteHomeFile(path, data, log)) return e;
        dos::Handle fh = dos::kNoHandle;
        if (uint16_t e = dos::Open(path, dos::kReadWrite | dos::kDenyNone, fh)) return e;
        dos::SetFileTime(fh, f.dosTime);
        dos::Close(fh);
    }
    const std::string games =
        Listed("CHESS21.ZIP", "18204", "03-01-24", "Chess for two players, with a") +
        Continued("| computer opponent") +
        Listed("TETRIS.ZIP", "5121", "02-26-24", "Falling blocks game") +
        Listed("SPACEWAR.ZIP", "30720", "03-02-24", "Two ships, one star and a lot of") +
        Continued("| gravity.  For two players at one") +
        Continued("| keyboard.") +
        Continued("| DWNLDS: 17") +
        Listed("MAZE3D   ZIP", "12288", "03-03-24", "Walk through a maze in three") +
        Continued("| dimensions") +
        Listed("SOLITAIR.ZIP", "9016", "03-04-24", "Klondike solitaire with mouse") +
        Listed("LOSTGAME.ZIP", "4000", "01-01-24", "A game whose file went missing") +
        "\r\n" + Listed("-------", "", "", "Games uploaded by the callers") ;
    const std::string utils =
        Listed("PKZ204G.EXE", "20257", "03-11-94", "File compression utility, version 2.04g") +
        Listed("LIST95.ZIP", "11037", "01-15-95", "Text file viewer with search") +
        Listed("BACKUP12.ZIP", "40960", "03-05-24", "Backs up a hard disk to floppies or to a") +
        Continued("| second drive, with compression and a") +
        Continued("| verify pass; runs on a schedule") +
        Listed("CDINDEX.ZIP", "5555", "03-06-24", "Index of the CD-ROM collection");
    if (uint16_t e = WriteHomeFile(h.Dos("FILES\\GAMES\\FILES.BBS"), games, log)) return e;
    if (uint16_t e = WriteHomeFile(h.Dos("FILES\\UTILS\\FILES.BBS"), utils, log)) return e;
    if (uint16_t e = WriteHomeFile(h.Dos("TVFILE.HLP"), filedb::TvFileHelpText(), log)) return e;
    return 0;
}

}  // namespace tv::mkhome
