/*
 * Sets processing slots to their defaults, turns command line parameters into a slot and a set of
 * run flags, and holds the usage text. ParseCommandLine changes only the fields its switches name,
 * so the slot must have gone through ResetOptions first. A processing switch marks the slot in use
 * and makes the run a batch run; display switches only set flags in the returned FileCommandLine.
 */
#include "filedb/options.h"

#include <cstring>

#include "common/typedfile.h"
#include "filedb/text.h"
#include "platform/dosfs.h"

namespace tv::filedb {

namespace {

constexpr size_t kSlotPathMax = 64;  // the description file and stored path fields

// Sets the fields both kinds of default share. AreaName, PromptDesc, AreaAfterDesc, Uploader and
// GenKeywords aren't touched here; the last three are what the two callers treat differently.
void SetDefaults(FileOptionsRec& s) {
    s.ProcessType = kProcessAdd;
    s.DescFile = "";
    s.UpdateStoredPath = 0;
    s.StoredPath = "";
    s.ScanSubdirs = 0;
    s.FileArea = 1;
    s.DescType = kDescNone;
    s.ExtDesc = 0;
    s.KeepDownloads = 0;
    s.MarkOffline = 0;
    s.UseToday = 0;
    s.CdRom = 0;
    s.NameStart = 1;
    s.NameEnd = 12;
    s.DescStart = 36;
    s.DescEnd = 77;
    s.Unused209[0] = 1;
    s.Unused209[1] = s.Unused209[2] = s.Unused209[3] = 0;
    s.InUse = 0;
}

}  // namespace

void ResetOptions(FileOptionsRec& slot) {
    SetDefaults(slot);
    slot.AreaAfterDesc = 0;
    slot.Uploader = "";
    slot.GenKeywords = 0;
}

void ClearOptions(FileOptionsRec& slot, std::string_view sysopName) {
    SetDefaults(slot);
    slot.Uploader = Upper(Trim(sysopName));
}

FileCommandLine ParseCommandLine(const std::vector<std::string>& args, FileOptionsRec& slot) {
    FileCommandLine cmd;
    bool areaGiven = false;
    // Only the first offending parameter is kept in bad; later ones find usage already set.
    auto usage = [&](const std::string& p) {
        if (!cmd.usage) cmd.bad = p;
        cmd.usage = true;
    };
    for (const std::string& arg : args) {
        std::string p = Upper(Trim(arg));
        // A parameter without a leading slash or dash is passed over, though its presence still
        // makes /F required at the end.
        if (p.empty() || (p[0] != '/' && p[0] != '-')) continue;
        char letter = p.size() > 1 ? p[1] : '\0';
        // The third character is skipped whatever it is: "/F:5" gives "5", while "/F5" has no
        // value.
        std::string value = p.size() > 3 ? p.substr(3) : std::string();
        bool processing = true;
        switch (letter) {
        case 'A':
            // "A..." adds, "U..." updates; anything else is not understood.
            if (!value.empty() && value[0] == 'A') slot.ProcessType = kProcessAdd;
            else if (!value.empty() && value[0] == 'U') slot.ProcessType = kProcessUpdate;
            else usage(p);
            break;
        case 'D':
            if (value.size() > kSlotPathMax && cmd.overlong.empty())
                cmd.overlong = "Description file " + dos::PrintableName(value);
            slot.DescFile = value.substr(0, kSlotPathMax);
            // A name that isn't found leaves DescType as it was, so the slot keeps the type it
            // came with.
            if (!slot.DescFile.empty() && dos::FileExists(slot.DescFile.view())) slot.DescType = kDescFromFile;
            break;
        case 'E': slot.ExtDesc = 1; break;
        case 'F':
            // five digits can pass a Word: such a number is no area, not the area it wraps to
            cmd.area = DigitsValue(value.substr(0, 5));
            slot.FileArea = uint16_t(cmd.area <= 0xFFFF ? cmd.area : 0);
            areaGiven = true;
            break;
        case 'G': slot.GenKeywords = 1; break;
        case 'I': slot.KeepDownloads = 1; break;
        case 'J': slot.AreaAfterDesc = 1; break;
        case 'N': {
            std::string name = value.substr(0, 35);
            for (char& c : name)
                if (c == '_') c = ' ';
            slot.Uploader = name.substr(0, 25);
            break;
        }
        case 'O': slot.MarkOffline = 1; break;
        case 'P': {
            le16* cols[4] = {&slot.NameStart, &slot.NameEnd, &slot.DescStart, &slot.DescEnd};
            for (int i = 0; i < 4; ++i) {
                // WordStartPos counts from 1 and gives 0 when there is no such word, which then
                // sets the column to 0: "2,13" sets 2, 13, 0 and 0. After the last word no
                // separator follows, and substr cuts the huge count that results at the end of the
                // string.
                uint8_t at = WordStartPos(i + 1, value, ",:;");
                std::string word;
                if (at) word = value.substr(at - 1, value.find_first_of(",:;", at - 1) - (at - 1));
                *cols[i] = uint16_t(DigitsValue(word));
            }
            break;
        }
        case 'R': slot.CdRom = 1; break;
        case 'S':
            if (value.size() > kSlotPathMax && cmd.overlong.empty())
                cmd.overlong = "Stored path " + dos::PrintableName(value);
            slot.StoredPath = value.substr(0, kSlotPathMax);
            break;
        case 'T': slot.UseToday = 1; break;
        case 'U': slot.ScanSubdirs = 1; break;
        case 'M': cmd.mono = true; processing = false; break;
        case 'C': cmd.colour = true; processing = false; break;
        case 'K': cmd.noMouse = true; processing = false; break;
        case '5': cmd.tall = true; processing = false; break;
        default: usage(p); processing = false; break;
        }
        // A bad /A value also gets here with processing still true, so "/A:X" asks for the usage
        // screen on a run that isn't interactive.
        if (processing) {
            slot.InUse = 1;
            cmd.interactive = false;
        }
    }
    // Passing cmd.bad back in leaves it empty when the missing /F is the only complaint, and an
    // earlier bad parameter stays in place.
    if (!args.empty() && !areaGiven) usage(cmd.bad);
    return cmd;
}

const std::vector<std::string>& UsageLines() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<std::string> lines = {
        "tvFILE  Version 4.00",
        "Torvale! File Database Utility",
        "Usage: tvFILE [options]",
        "Options are:",
        "/M               Force monochrome display",
        "/C               Force color display",
        "/K               Turn off (kill) mouse",
        "/5               Force EGA/VGA 43/50 line display",
        "/A:add|update    Action mode Add or Update (default is Add)",
        "/D:<descfile>    Description file (if any)",
        "/E               Insert extended descriptions",
        "/F:nnnnn         File area to modify  (REQUIRED)",
        "/G               Generate keywords automatically",
        "/I               Keep download and upload information",
        "/J               File area specified after description",
        "/N:<name>        Name in Uploader field (\"_\" = space)",
        "/O               Mark files not on disk as 'OFFLINE'",
        "/P:n,n,n,n       Set start and end of file name and description",
        "/R               Mark files as 'On CD-ROM'",
        "/S:<storedpath>  Stored Path to use",
        "/T               Use today's date instead of file date",
        "/U               Scan Stored Path subdirectories",
        "/?               Display this help screen",
    };
    return lines;
}

}  // namespace tv::filedb
