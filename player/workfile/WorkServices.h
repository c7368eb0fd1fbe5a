// What the work file calls of video, disc burning and network access. The subsystems that own
// them implement these; the work file only holds and calls them.
#pragma once
#include "IMPfFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HvkVideoStrm;
class CWorkBook;

// Parameters of one video stream of the work file's stream table.
struct WorkVideoPrm {
    int nIndex = -1;
    int32_t nState = 0; // 0 = active
    int32_t nWidth = 0, nHeight = 0;
    int32_t nRate = 0;
    std::vector<uint8_t> bmi;
    void SetFromMeta(uint32_t version, const HvkVideoStrm& desc);
};

// The video output of one stream, owned by the view.
struct IWorkVideoOut {
    virtual ~IWorkVideoOut() = default;
    virtual bool IsWriterActive() const = 0;
    virtual void Stop() = 0;
};

// The audio-CD burner's reports to the work file, and the burner's result texts.
struct IBurnAEventHelper {
    virtual ~IBurnAEventHelper() = default;
    virtual void OnImapiLog(uint32_t result, const char* function) = 0;
    virtual void OnBurnProgress(int percent) = 0;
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
    virtual void SetProxy(bool useProxy, uint32_t timeoutMs) = 0;
    virtual void SetKnownLength(uint64_t length) = 0;
    virtual int InitCache(uint64_t dataStart, uint64_t cacheSize, bool cachePlay, const std::string& folder) = 0;
    virtual void SetReadBlock(uint32_t bytes) = 0;
    virtual uint32_t GetReadBlock() const = 0;
    // Called before a position look-up starts reading, so the reader waits for fresh data.
    virtual void ResetReadEvent() = 0;
    // Read-ahead requests: the sealed areas of the model beyond their first block, each
    // attachment record and the data end (positions are data positions; dataStart is the
    // file offset of the first data byte).
    virtual void QueueAreas(const CWorkBook* book, uint64_t dataStart, uint64_t dataEnd, uint32_t readBlock) = 0;
};

// Creates the network file for a URL; installed by the network subsystem or a test.
using WorkNetFileFactory = std::unique_ptr<IWorkNetFile> (*)(const std::string& url);
void SetWorkNetFileFactory(WorkNetFileFactory f);
WorkNetFileFactory GetWorkNetFileFactory();

// The URL without user name, password and secret query values, for texts shown or logged.
std::string SafeUrlText(const std::string& url);
