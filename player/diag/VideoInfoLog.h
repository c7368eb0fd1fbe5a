// The shared rules of the video system report's writers: one sink (the log of the system
// trace, set only while the report runs), pieces written whole with their own line breaks,
// three indentation levels, the error block of a failed call and the guard against
// exceptions. Every routine of the report writes only through these.
#pragma once
#include <atomic>
#include <functional>
#include <string>

class CDebugProt;
class CMessError;

// The report's sink; null except while the report runs (then nothing is written).
extern std::atomic<CDebugProt*> g_VideoInfoLog;

// Sets the sink for the life of the object and clears it again at the end.
class CVideoInfoSink {
public:
    explicit CVideoInfoSink(CDebugProt* log);
    ~CVideoInfoSink();
    CVideoInfoSink(const CVideoInfoSink&) = delete;
    CVideoInfoSink& operator=(const CVideoInfoSink&) = delete;
};

// Writes one piece to the sink at once, without a time stamp (nothing without a sink).
void VideoInfoWrite(const std::string& piece);
// "    " (level 1), "      " (level 2), "        " (level 3).
std::string VideoIndent(int level);
// One list line: indentation, content, CR LF.
void VideoInfoLine(int level, const std::string& content);
// A section's frame line: "<title> (begin) =================\r\n" or " (end) ".
std::string VideoSectionLine(const char* title, bool begin);
// Records a failed call in the routine's error object and writes the error block.
void VideoInfoCallFailed(CMessError& err, const char* site, uint32_t code, const std::string& text);
// The error block: "\r\nerror -------------------\r\n", the information block, 25 dashes.
void VideoInfoErrorBlock(const CMessError& err);
// Runs body; a C_Exception is recorded under siteException, anything else under siteOther,
// each followed by the error block. False when body was left by an exception.
bool VideoInfoGuard(
    CMessError& err, const char* siteException, const char* siteOther, const std::function<void()>& body);
