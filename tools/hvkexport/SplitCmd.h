// hvkexport --split: the media export's split pass over a recording, its results written to
// a folder so that they can be looked at and checked.
#pragma once
#include <string>

class CExpMetaXml;
class CWorkFile;

struct SplitArgs {
    std::string in, dir;
    int from = 0, to = -1;
    int mask = -1;        // channels
    int streams = -1;     // video streams
    bool native = false;  // also the native-information file, over a media-data file
    std::string password; // deciphers sealed data
    int fps = 0;          // the frame plan at this output rate
    bool avi = false;     // with the AVI policy
    bool decode = false;  // the first stream through the frame reader
};

// 1 done, 0 cancelled, -1 failed (the error in g_MessErr).
int RunSplit(CWorkFile& wf, const SplitArgs& a);

// The export metadata of the recording (notes, dockets, bookmarks) handed to the builder.
void SetMetaData(CWorkFile& wf, CExpMetaXml& meta);
