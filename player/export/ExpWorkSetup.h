// What the work file's export bodies share: the engine of one export set up on the
// recording, the options and the progress target, and the bookmarks of the exported range in
// a model of their own.
#pragma once
#include "ExportArea.h"

#include <cstdint>
#include <functional>
#include <string>

class CExpDataProc;
class CExpRmd;
class CWorkBook;
class CWorkFile;

// The temporary files, progress, pause and cancel, the recording, the mix limiter and the
// decoder and reader options; report (optional) takes the percent.
void SetUpExpEngine(CWorkFile& wf, CExpDataProc& proc, CExpRmd& log, const std::function<void(int)>& report);
// The bookmarks of the exported range (pos), in a model of their own cut as the export cuts the
// recording; the attached files go with them unless dropped. False with the error in g_MessErr.
bool CopyExpBook(CWorkFile& wf, CWorkBook& copy, const ExportArea::structExpPos& pos, int sealMode, int32_t chnls,
    bool dropAttachments);
// Whether an interval begins later than its key frame by more than the look-back, so that the
// recorded video cannot be copied from its key frame on (range begin in whole seconds).
bool ExpKeyTooFarBack(const ExportArea::structExpPos& pos, int rangeBegin, int lookBackMs);
// Every interval of copied video starts at its key frame.
void ExpStartAtKeyFrames(ExportArea::structExpPos& pos);
// After an export that wrote its file (res 1): the content folder (empty: none) copied into
// the file's folder. The copy's result is the export's; when it is below 1 the file is
// removed, below 0 the site is added to g_MessErr. Any other res is returned as it is.
int ExpCopyContent(CWorkFile& wf, int res, const std::string& folder, const std::string& output,
    const std::function<void(int)>& report, const char* site);
