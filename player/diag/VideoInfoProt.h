// The "Video info" section of the system trace: the media libraries' versions, the devices
// and components of every filter category (FFmpeg's decoders and encoders, ALSA's playback
// and capture devices; categories without a counterpart here give the empty-category notice),
// then the video encoder list. Writes through the video report's sink while it runs.
#pragma once
#include "CompressorsInfo.h"

#include <string>
#include <vector>

class CDebugProt;

// One device or component of a category, as the report lists it; empty texts leave out their
// line.
struct VideoInfoDevice {
    std::string name;
    std::string clsid;
    std::string descr;
    std::string devPath;
    std::string displayName;
    std::string path;    // the file it lives in
    std::string fileVer; // that file's version
};

// A category found beside the fixed ones, with its devices.
struct VideoInfoCategory {
    std::string title;
    std::string guid;
    std::vector<VideoInfoDevice> devices;
};

// What the report lists (the program: the machine's libraries and devices; tests: fakes).
class IVideoInfoSource {
public:
    virtual ~IVideoInfoSource() = default;
    // The lines in place of the system's media runtime file information.
    virtual std::string RuntimeText() = 0;
    // The devices of a row of the category table; false when it has no counterpart here.
    virtual bool Devices(int row, std::vector<VideoInfoDevice>* out) = 0;
    // Categories registered beside the table's rows.
    virtual std::vector<VideoInfoCategory> ExtraCategories() = 0;
    virtual IVideoCompressors& Compressors() = 0;
};

IVideoInfoSource& SystemVideoInfoSource();
// The file a library function was loaded from (empty when unknown).
std::string LibraryFileOf(const void* symbol);

struct VideoCategoryRow {
    const char* title;
    const char* guid; // registry form
};
// The 27 rows of the category table, in report order.
const std::vector<VideoCategoryRow>& VideoCategoryTable();
constexpr int kVideoCaptureRow = 7;
constexpr int kCategoriesRow = 26;
extern const char* const kEmptyCategoryNotice;

// Nothing for a null log; skip non-zero passes over the video capture category.
void VideoInfoProt(CDebugProt* log, int skip, IVideoInfoSource& source = SystemVideoInfoSource());
void FilterCategoriesProt(int skip, IVideoInfoSource& source);
void CategoryDevicesProt(const std::vector<VideoInfoDevice>& devices);
