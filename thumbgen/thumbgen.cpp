#include "thumbgen/thumbgen.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "thumbgen/gif_decoder.h"
#include "thumbgen/thumbnail.h"

namespace tv::thumb {

namespace {

constexpr size_t kMaxPath = 79;
constexpr const char* kFileInfo = "FILEINFO.DAT";
constexpr const char* kFileInfoTemp = "FILEINFO.$$$";

std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return u;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Length of the directory part of a path (up to and including the last "\", "/" or ":").
size_t DirLength(std::string_view path) {
    size_t p = path.find_last_of("\\/:");
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string BaseName(std::string_view path) { return std::string(path.substr(DirLength(path))); }

// An 8.3 name in plain ASCII without wildcards: a search for it finds that file alone, under
// whatever case of its letters the folder holds.
bool IsPlainShortName(std::string_view name) {
    if (name == "." || name == ".." || !dos::IsShortName(name)) return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return c == '*' || c == '?' || uint8_t(c) >= 0x80; });
}

// The extension of the file name, upper-cased, without the dot.
std::string Extension(std::string_view path) {
    std::string_view name = path.substr(DirLength(path));
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : Upper(name.substr(dot + 1));
}

}  // namespace

Resolution ResolutionFor(int number) {
    switch (number) {
    case 2: return {800, 600, 64};
    case 3: return {1024, 768, 100};
    case 4: return {1280, 1024, 100};
    default: return {640, 480, 36};
    }
}

int GridColumns(int count) {
    int c = 2;
    while (c < 10 && c * c < count) ++c;
    return c;
}

bool ParseThumbNumber(std::string_view text, unsigned& value) {
    std::string t = Upper(text);
    int base = 10;
    if (t.size() > 1 && t.back() == 'H') {
        base = 16;
        t.pop_back();
    } else if (StartsWith(t, "0X")) {
        base = 16;
        t = t.substr(2);
    }
    if (t.empty()) return false;
    uint64_t v = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = std::min<uint64_t>(v * uint64_t(base) + uint64_t(d), 0xFFFFFFFFu);
    }
    value = unsigned(v);
    return true;
}

ThumbGen::ThumbGen(std::ostream& out) : out_(out) {}
ThumbGen::~ThumbGen() = default;

void ThumbGen::ShowThumbUsage() {
    static const char* const kLines[] = {
        "THUMBGEN Version 4.0",
        "Torvale! GIF Thumbnail Generator",
        "",
        "Usage:  THUMBGEN /TORVALE [/RES:n]",
        "   or:  THUMBGEN filespec [filespec ...] [/RES:n] [/MAX:m] [/MULTI] [/OUT:name]",
        "",
        "  /TORVALE  For use by Torvale GIF thumbnail feature",
        "",
        "  filespec  Names of the input filenames (may be more than one, and may",
        "            use wildcards)",
        "            @filename means filename is a text file that contains a list",
        "            of files to process",
        "",
        "  /RES:n    n is the resolution number:",
        "            1 = 640x480x256 (default)     3 = 1024x768x256",
        "            2 = 800x600x256               4 = 1280x1024x256",
        "",
        "  /MAX:m    m is the maximum number of images per thumbnail",
        "",
        "  /MULTI    Create multiple thumbnail files (xxx.GIF, xxx1.GIF, xxx2.GIF, ...)",
        "",
        "  /OUT:name Name of the output GIF file (default THUMB.GIF)",
    };
    for (const char* l : kLines) out_ << l << "\n";
}

bool ThumbGen::ParseThumbArgs() {
    if (args_.empty()) return false;
    std::string first = Upper(args_[0]);
    if (first == "?" || (first.size() == 2 && first[0] == '-')) return false;
    for (const std::string& a : args_) {
        std::string u = Upper(a);
        unsigned n = 0;
        if (u == "/TORVALE") {
            bbsMode_ = true;
        } else if (StartsWith(u, "/RES:")) {
            if (!ParseThumbNumber(u.substr(5), n)) return false;
            resolution_ = int(std::min(n, 4u));
        } else if (StartsWith(u, "/MAX:")) {
            if (!ParseThumbNumber(u.substr(5), n)) return false;
            maxImages_ = std::min(n, 100u);
        } else if (u == "/MULTI") {
            multi_ = true;
        } else if (StartsWith(u, "/OUT:")) {
            // The name is taken whole: cut to a length it would name another file (or lose its
            // extension), where the file layer refuses a DOS path that is too long. A Linux path
            // ("/" in it) keeps its letters as typed.
            output_ = a.find('/', 5) == std::string::npos ? u.substr(5) : a.substr(5);
            // the extension is always GIF
            size_t dir = DirLength(output_);
            size_t dot = output_.rfind('.');
            if (dot != std::string::npos && dot >= dir) output_.resize(dot);
            output_ += ".GIF";
        } else if (u[0] == '/') {
            return false;
        }
    }
    return true;
}

void ThumbGen::SplitOutputName() {
    size_t dir = DirLength(output_);
    outDir_ = output_.substr(0, dir);
    std::string rest = output_.substr(dir);
    size_t dot = rest.rfind('.');
    outName_ = dot == std::string::npos ? rest : rest.substr(0, dot);
    outExt_ = dot == std::string::npos ? std::string() : rest.substr(dot);
}

void ThumbGen::NextOutputName() {
    ++sheetCounter_;
    // The name part gives way to the number, so that the two keep within the eight characters of
    // a DOS name (LONGNAM1, LONGNA10, LONGN100): a longer one would be taken for another sheet's.
    const std::string number = std::to_string(sheetCounter_);
    if (outName_.size() + number.size() > 8) outName_.resize(8 - std::min<size_t>(number.size(), 8));
    output_ = outDir_ + outName_ + number + outExt_;
}

ThumbGen::Step ThumbGen::CollectImageFiles() {
    while (images_.size() < maxImages_) {
        if (listOpen_) {
            std::string line;
            if (list_.ReadLine(line, std::string::npos)) {
                if (Extension(line) == "GIF") images_.push_back(line);
            } else {
                list_.Close();
                listOpen_ = false;
            }
            continue;
        }
        if (searching_) {
            std::string name = search_.Name;
            if (dos::FindNext(search_) != 0) searching_ = false;
            if (Extension(name) == "GIF") images_.push_back(searchDir_ + name);
            continue;
        }
        if (nextArg_ >= args_.size()) break;
        const std::string& arg = args_[nextArg_++];
        if (arg[0] == '@') {
            if (list_.Open(arg.substr(1)) != 0) out_ << "Error opening " << arg.substr(1) << "\n";
            else listOpen_ = true;
        } else if (arg[0] != '/') {
            searchDir_ = arg.substr(0, DirLength(arg));
            // A plain name (as a shell gives each file of a folder) is looked up by itself: a
            // search would read the whole folder for each of them.
            const std::string name = BaseName(arg);
            if (IsPlainShortName(name) && dos::FileExists(arg)) {
                if (Extension(name) == "GIF") images_.push_back(searchDir_ + Upper(name));
                continue;
            }
            search_ = dos::SearchRec();
            if (dos::FindFirst(arg, 0, search_) != 0) out_ << "File not found: " << arg << "\n";
            else searching_ = true;
        }
    }
    return Step::Go;
}

ThumbGen::Step ThumbGen::TakeFileInfoBatch() {
    dos::TextReader in;
    if (in.Open(kFileInfo) != 0) {
        out_ << "Error opening FILEINFO.DAT\n";
        return Step::Stop;
    }
    dos::TextWriter tmp;
    if (tmp.Create(kFileInfoTemp) != 0) {
        out_ << "Error creating FILEINFO.$$$\n";
        return Step::Stop;
    }
    std::string line;
    if (in.ReadLine(line)) {
        tmp.WriteLine(line);  // the header
        for (;;) {
            std::string rec[7];
            int got = 0;
            while (got < 7 && in.ReadLine(rec[got])) ++got;
            if (got == 0) break;
            bool take = false;
            if (got == 7) {
                if (rec[6].size() > kMaxPath) rec[6].resize(kMaxPath);
                take = images_.size() < maxImages_ && rec[4] != "Y" && Extension(rec[6]) == "GIF";
                if (take) images_.push_back(rec[6]);
            }
            for (int i = 0; i < got; ++i) tmp.WriteLine(i == 4 && take ? std::string_view("Y") : std::string_view(rec[i]));
            if (got < 7) break;
        }
    }
    // A queue that could not be read whole is kept as it is: its copy would lose the rest.
    bool readFailed = in.Failed();
    in.Close();
    if (readFailed) {
        tmp.Close();
        dos::Delete(kFileInfoTemp);
        out_ << "Error reading FILEINFO.DAT\n";
        return Step::Stop;
    }
    // A copy that could not be written whole, or not put in place, goes: the queue stays as it was.
    if (tmp.Close() != 0) {
        dos::Delete(kFileInfoTemp);
        out_ << "Error writing FILEINFO.$$$\n";
        return Step::Stop;
    }
    // The new queue replaces the old one in one step, so a reader never sees it missing.
    if (dos::RenameReplace(kFileInfoTemp, kFileInfo) != 0) {
        dos::Delete(kFileInfoTemp);
        out_ << "Error renaming FILEINFO.$$$ to FILEINFO.DAT\n";
        return Step::Stop;
    }
    return Step::Go;
}

ThumbGen::Step ThumbGen::AddImage(TImageStore& store, int index, int columns, int cellW, int cellH) {
    const std::string& path = images_[size_t(index)];
    std::string name = BaseName(path);
    ThumbCell& cell = *cell_;
    cell.Reset(&store, (index % columns) * cellW, (index / columns) * cellH, cellW, cellH);
    // The names come from lists and the upload queue: the console shows them without controls.
    const std::string label = dos::PrintableName(name);
    out_ << "Adding file " << label << "     ";
    dos::Handle h;
    if (dos::Open(path, dos::kReadOnly | dos::kDenyNone, h) != 0) {
        out_ << "Error: Could not open " << dos::PrintableName(path) << "\n";
    } else {
        uint32_t size = 0, pos = 0;
        dos::FileSize(h, size);
        cell.Attach(*decoder_);
        char pct[16];
        int shown = 0;
        out_ << "  0%";
        out_.flush();
        uint8_t block[1024];
        bool readError = false, dataError = false;
        for (;;) {
            uint32_t done = 0;
            if (dos::Read(h, block, sizeof block, done) != 0) {
                readError = true;
                break;
            }
            if (done == 0) break;
            pos += done;
            if (!decoder_->Feed(block, done)) {
                dataError = true;
                break;
            }
            if (cell.storeFailed) break;
            int tenth = size ? int(uint64_t(pos) * 10 / size) * 10 : 100;
            if (tenth > shown && tenth <= 100) {
                shown = tenth;
                std::snprintf(pct, sizeof pct, "%3d%%", shown);
                out_ << "\b\b\b\b" << pct;
                out_.flush();
            }
        }
        dos::Close(h);
        if (cell.storeFailed) return Step::Stop;
        if (!readError && !dataError && !decoder_->Finish()) dataError = true;
        if (readError) out_ << " Error reading GIF file, skipping " << label << "\n";
        else if (dataError) out_ << " Error in GIF file, skipping " << label << "\n";
        else out_ << "\b\b\b\b, done.\n";
    }
    // The label sits on the image's bottom 8 rows; an image less than 8 rows high gets it from
    // the top of its own cell, not over the cell above.
    if (!store.DrawLabel(cell.x, cell.y + std::max(cell.height - 8, 0), name)) return Step::Stop;
    return Step::Go;
}

ThumbGen::Step ThumbGen::MakeSheet() {
    Resolution res = ResolutionFor(resolution_);
    int count = int(images_.size());
    int columns = GridColumns(count);
    int cellW = res.width / columns, cellH = res.height / columns;
    out_ << "Initializing " << res.width << "x" << res.height << " image\n";
    TImageStore store;
    if (!store.Init(res.width, res.height, out_)) return Step::Stop;
    for (int i = 0; i < count; ++i)
        if (AddImage(store, i, columns, cellW, cellH) == Step::Stop) return Step::Stop;
    out_ << "Converting image to " << output_ << "\n";
    if (!store.SaveAsGif(output_, palette_)) return Step::Stop;
    return Step::Go;
}

int ThumbGen::MakeThumbSheets(const std::vector<std::string>& args) {
    args_ = args;
    BuildPalette(palette_);
    if (!ParseThumbArgs()) {
        ShowThumbUsage();
        return 0;
    }
    maxImages_ = std::min(maxImages_, unsigned(ResolutionFor(resolution_).mostImages));
    SplitOutputName();
    decoder_.reset(new (std::nothrow) TGifDecoder);
    cell_.reset(new (std::nothrow) ThumbCell);
    if (!decoder_ || !cell_) return 0;
    nextArg_ = 0;
    listOpen_ = false;
    searching_ = false;
    sheetCounter_ = 0;
    for (;;) {
        images_.clear();
        Step s = bbsMode_ ? TakeFileInfoBatch() : CollectImageFiles();
        if (s == Step::Stop || images_.empty()) break;
        if (MakeSheet() == Step::Stop) break;
        NextOutputName();
        if (!multi_) break;
    }
    if (listOpen_) list_.Close();
    return 0;
}

}  // namespace tv::thumb
