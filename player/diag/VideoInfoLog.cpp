/*
 * Sends pieces of the video report to the log held in g_VideoInfoLog, and drops them while there
 * is none. A CVideoInfoSink sets that pointer for its lifetime; the functions that report lines
 * and errors go through VideoInfoWrite.
 */
#include "VideoInfoLog.h"

#include "C_Exception.h"
#include "DebugProt.h"
#include "MessError.h"
#include "Win32Error.h"

#include <cerrno>

std::atomic<CDebugProt*> g_VideoInfoLog {nullptr};

CVideoInfoSink::CVideoInfoSink(CDebugProt* log)
{
    g_VideoInfoLog.store(log);
}

CVideoInfoSink::~CVideoInfoSink()
{
    // Stores null rather than an earlier log, so sinks must not be nested.
    g_VideoInfoLog.store(nullptr);
}

void VideoInfoWrite(const std::string& piece)
{
    if (CDebugProt* log = g_VideoInfoLog.load())
        log->Write(piece, false, false);
}

std::string VideoIndent(int level)
{
    // Level 1 gives 4 spaces and level 2 gives 6; 0 and below give none.
    return std::string(level <= 0 ? 0 : static_cast<size_t>(2 + 2 * level), ' ');
}

void VideoInfoLine(int level, const std::string& content)
{
    VideoInfoWrite(VideoIndent(level) + content + "\r\n");
}

std::string VideoSectionLine(const char* title, bool begin)
{
    return std::string(title) + (begin ? " (begin) " : " (end) ") + "=================\r\n";
}

void VideoInfoErrorBlock(const CMessError& err)
{
    if (!g_VideoInfoLog.load())
        return;
    std::string info = err.FormatInfo(true, true);
    if (info.size() < 2 || info.compare(info.size() - 2, 2, "\r\n") != 0)
        info += "\r\n";
    VideoInfoWrite("\r\nerror -------------------\r\n" + info + "-------------------------\r\n");
}

void VideoInfoCallFailed(CMessError& err, const char* site, uint32_t code, const std::string& text)
{
    err.SetError(site, code, text);
    VideoInfoErrorBlock(err);
}

// The failure stays in err even with no log set, and false tells the caller to look there.
bool VideoInfoGuard(
    CMessError& err, const char* siteException, const char* siteOther, const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (C_Exception* e) {
        // Delete comes last, since SetError still reads from e.
        err.SetError(siteException, static_cast<uint32_t>(e->GetCode()), e->GetText(), e->GetTrace());
        e->Delete();
    } catch (...) {
        err.SetError(siteOther, hvk::platform::Win32FromErrno(errno));
    }
    VideoInfoErrorBlock(err);
    return false;
}
