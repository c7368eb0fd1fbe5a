// What the work file calls of video, disc burning and network access. The subsystems that own
// them implement these; the work file only holds and calls them.
#pragma once
#include "IMPfFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CWorkBook;

// The video output of one stream, owned by the view (the video library makes them).
struct IWorkVideoOut {
    virtual ~IWorkVideoOut() = default;
    virtual bool IsWriterActive() const = 0;
    // Playing the stream must end: its decoders stop their workers.
    virtual void Stop() = 0;
    virtual bool HasGraph() const { return false; }
    // A new renderer after the pipeline reported a failure; false when none could be made.
    virtual bool RebuildRenderer() { return false; }
    // A black picture in place of the last one shown (a sealed area was skipped).
    virtual void ShowBlank() { }
    // A paused play moved without a still frame of the new position: the presenter starts
    // afresh with a black picture (false: there is no presenter), and once it had time to show
    // it, holds it as the paused picture.
    virtual bool BeginBlackRefresh() { return false; }
    virtual void EndBlackRefresh() { }
};

// One report of a running audio-CD write. Every field starts at 0.
struct BurnProgressInfo {
    int32_t currentAction = 0;                  // 0 unknown, 1 preparing, 2 writing, 3 finishing
    int32_t elapsedTime = 0, remainingTime = 0; // seconds
    int32_t currentTrack = 0;
    int32_t startLba = 0, sectorCount = 0;
    int32_t lastReadLba = 0, lastWrittenLba = 0;
    int32_t totalSystemBuffer = 0, usedSystemBuffer = 0, freeSystemBuffer = 0;
};

// The audio-CD burner's reports to the work file, and the burner's result texts.
struct IBurnAEventHelper {
    virtual ~IBurnAEventHelper() = default;
    virtual void OnImapiLog(uint32_t result, const char* function) = 0;
    // False: the user cancelled, the track being written stops.
    virtual bool OnBurnProgress(const BurnProgressInfo& progress) = 0;
};
struct IWorkDiscErrors {
    virtual ~IWorkDiscErrors() = default;
    virtual std::string GetErrorText(uint32_t result) const = 0;
};

// The network file of a recording opened by URL: an IMPfFile over ranged reads. A recording
// that the server holds locked makes the first Read throw a COneErrInfo* with code 12152.
struct IWorkNetFile : IMPfFile {
    static constexpr uint32_t kBusyCode = 12152;
    virtual ~IWorkNetFile() = default;
    virtual std::string GetUrl() const = 0;
    // The recording's reference on the web access server where it can be edited (empty: a
    // plain address). Set before the open connects.
    virtual void SetServerTag(const std::string& /*tag*/) { }
    virtual std::string GetServerTag() const { return {}; }
    virtual void SetProxy(bool useProxy, uint32_t timeoutMs) = 0;
    // Called by the network footer reader's thread as the recording grows.
    virtual void SetKnownLength(uint64_t length) = 0;
    // 0 on success. cachePlay: the option "IFileCachePlay".
    virtual int InitCache(uint64_t dataStart, uint64_t cacheSize, int cachePlay, const std::string& folder) = 0;
    virtual void SetReadBlock(uint32_t bytes) = 0;
    virtual uint32_t GetReadBlock() const = 0;
    // Called before a position look-up starts reading, so the reader waits for fresh data.
    virtual void ResetReadEvent() = 0;
    // Read-ahead requests: the sealed areas of the model beyond their first block, each
    // attachment record and the data end (positions are data positions; dataStart is the
    // file offset of the first data byte).
    virtual void QueueAreas(const CWorkBook* book, uint64_t dataStart, uint64_t dataEnd, uint32_t readBlock) = 0;
    // What playback sets and asks. While online the block cache does not read ahead; the play
    // rate (stream bytes a second) times the read-ahead setting is how far it reads ahead.
    virtual void SetOnline(bool /*online*/) { }
    virtual void SetPlayRate(uint64_t /*bytesPerSec*/) { }
    virtual void SetPlayBackwards(bool /*backwards*/) { }
    // Cancels a pending wait of the HTTP reader; nothing when none.
    virtual void CancelWait() { }
    // 0 without an HTTP reader, 2 while the reader waits for the server's data, else 1.
    virtual int GetState() const { return 0; }
    // Share links of storage services become download addresses here; 1 when ready.
    virtual int PrepareAddress() { return 1; }
    // A read with its own range request: also served while the server still records the file
    // (only the first plain read reports that state).
    virtual uint32_t ReadRange(uint64_t pos, void* buf, uint32_t count)
    {
        Seek(int64_t(pos), IMPfFile::begin);
        return Read(buf, count);
    }
};

// The local copies of attachments uploaded while the recording is edited on the server; the
// view installs it while server editing runs.
struct IWorkWebAttach {
    virtual ~IWorkWebAttach() = default;
    virtual bool FindAttachment(uint32_t id, std::string* path) const = 0;
};

// The footer connection of a network recording that is still being recorded: a second HTTP
// connection that fetches the footer resource published beside the recording (its URL followed
// by "_footer").
struct IWorkFooterConn {
    virtual ~IWorkFooterConn() = default;
    // 0 on failure (error in GetErrorCode/GetErrorText).
    virtual int InitSession(bool useProxy, uint32_t timeoutMs) = 0;
    // 1 when connected to the resource's URL.
    virtual int Connect(const std::string& url) = 0;
    // Requests the resource from a position to its end and waits for the answer; false on a
    // failed request.
    virtual bool SeekFromBegin(uint64_t pos) = 0;
    // Content length of the answer, and its bytes (the count read).
    virtual uint64_t GetContentLength() const = 0;
    virtual uint32_t ReadContent(uint8_t* buf, uint32_t size) = 0;
    virtual uint32_t GetErrorCode() const = 0;
    virtual std::string GetErrorText() const = 0;
    // Ends a pending request or read at once (it fails), from any thread; without one pending,
    // the next fails instead. The reader's stop calls it.
    virtual void Abort() { }
};
using WorkFooterConnFactory = std::unique_ptr<IWorkFooterConn> (*)();
void SetWorkFooterConnFactory(WorkFooterConnFactory f);
WorkFooterConnFactory GetWorkFooterConnFactory();

// What playback knows of the installed audio codecs; installed by playback at start-up. Without
// it the open does not test the codecs.
struct IWorkCodecs {
    virtual ~IWorkCodecs() = default;
    // The largest format size (18 + extra bytes) the installed codecs use.
    virtual size_t GetMaxFormatSize() const = 0;
    // True when a codec knows the wave format (WAVEFORMATEX bytes).
    virtual bool HasCodec(const uint8_t* wfmt, size_t len) const = 0;
    // The codecs' own words for a format they cannot play ("The "..." driver is not
    // enabled."), added to the open's error text; empty when they have none.
    virtual std::string GetMissingText(const uint8_t*, size_t) const { return {}; }
};
void SetWorkCodecs(IWorkCodecs* codecs);
IWorkCodecs* GetWorkCodecs();

// Creates the network file for a URL; installed by the network subsystem or a test.
using WorkNetFileFactory = std::unique_ptr<IWorkNetFile> (*)(const std::string& url);
void SetWorkNetFileFactory(WorkNetFileFactory f);
WorkNetFileFactory GetWorkNetFileFactory();

// The footer resource of a recording's URL: "_footer" after the resource's path, before any
// query or fragment, so the request keeps its parameters.
std::string FooterUrlOf(const std::string& url);

// The URL without user name, password and secret query values, for texts shown or logged.
std::string SafeUrlText(const std::string& url);
// A text (an error of the network layer) with every copy of the URL and of its footer
// resource's URL made safe.
std::string SafeUrlsIn(std::string text, const std::string& url);
