// THUMBGEN: turns GIF images into thumbnail sheets, one GIF87a file showing up to 100 of them
// shrunk into a grid, each labelled with its file name. In BBS mode (/TORVALE) the images come
// from the queue FILEINFO.DAT in the current directory, otherwise from file specifications and
// "@" lists on the command line. Messages go to the given stream; the exit code is always 0.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs.h"
#include "thumbgen/gif_writer.h"

namespace tv::thumb {

class TGifDecoder;
struct ThumbCell;
class TImageStore;

struct Resolution {
    int width, height, mostImages;
};
// Resolution number 0 to 4 (0 behaves as 1).
Resolution ResolutionFor(int number);
// The grid columns for `count` images: the smallest c from 2 on with c * c >= count.
int GridColumns(int count);
// "/RES:" and "/MAX:" numbers: decimal, or hexadecimal with a trailing "H" or a leading "0X".
bool ParseThumbNumber(std::string_view text, unsigned& value);

// The program's state, one object per run.
class ThumbGen {
public:
    explicit ThumbGen(std::ostream& out);
    ~ThumbGen();
    ThumbGen(const ThumbGen&) = delete;
    ThumbGen& operator=(const ThumbGen&) = delete;

    // Runs the program over the arguments (without the program name); returns the exit code.
    int MakeThumbSheets(const std::vector<std::string>& args);

private:
    enum class Step { Go, Stop };

    bool ParseThumbArgs();  // false: the usage was shown
    void ShowThumbUsage();
    void SplitOutputName();
    Step CollectImageFiles();
    Step TakeFileInfoBatch();
    Step MakeSheet();
    Step AddImage(TImageStore& store, int index, int columns, int cellW, int cellH);
    void NextOutputName();

    std::ostream& out_;
    std::vector<std::string> args_;

    bool bbsMode_ = false;
    int resolution_ = 0;
    unsigned maxImages_ = 100;
    bool multi_ = false;
    std::string output_ = "THUMB.GIF";
    std::string outDir_, outName_, outExt_;
    // paths of the current sheet, each whole as given: cut, it would name a folder or another file
    std::vector<std::string> images_;
    size_t nextArg_ = 0;
    dos::TextReader list_;
    bool listOpen_ = false;
    dos::SearchRec search_;
    bool searching_ = false;
    std::string searchDir_;
    int sheetCounter_ = 0;
    Palette palette_;

    std::unique_ptr<TGifDecoder> decoder_;
    std::unique_ptr<ThumbCell> cell_;
};

}  // namespace tv::thumb
