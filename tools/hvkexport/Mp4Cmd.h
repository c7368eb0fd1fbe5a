// hvkexport --mp4 OUT: the media export's split pass over a recording, its channels mixed into
// one 16-bit PCM track at the recording's rate, and the MP4 assembly of that audio with every
// selected video stream as a track of its own (passed through where it can, encoded again with
// --reencode). --native also writes "OUT.hvkn", the native-information file. A stream whose
// interval starts between key frames is encoded again as a whole: our encoder's parameter sets
// are not the recorder's, and one track has one sample description.
#pragma once
#include "SplitCmd.h"

struct Mp4Args {
    SplitArgs s;
    std::string out;
    bool reencode = false;
    bool wide = false;                // tests: the 64-bit forms of mdat and the chunk offsets
    int blackFrom = -1, blackLen = 0; // a blacked-out span of the output, seconds
};

// 1 done, 0 cancelled, -1 failed (the error in g_MessErr).
int RunMp4(CWorkFile& wf, const Mp4Args& a);
