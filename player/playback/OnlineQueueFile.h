// The queue files of a recording in progress, one per channel: audio read ahead of the play
// waits there until its time comes. Made when the play starts, or when a channel first sends.
#pragma once
#include <cstddef>

class CIntermReusFile;
class CWorkFile;

// The channel's queue file (bit: the channel's bit number), made in the temporary folder when
// it does not exist yet; null with the error (site) recorded when it cannot be made. Play
// thread, or the start before it runs.
CIntermReusFile* OnlineQueueFile(CWorkFile& wf, size_t bit, const char* site);
