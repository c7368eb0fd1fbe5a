// One video decoder driven a sample at a time: frames go in numbered, pictures come out with
// the number of the frame they belong to. The Media Foundation-style decoder of the player
// drives its transform through this interface (tests hand in scripted ones).
#pragma once
#include "BitmapInfo.h"
#include "VidFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

class CReleaseModeDebug;
struct ErPr_ERR_DESCR;

// One picture given out by a converter.
struct CConverterSample {
    uint32_t flags = 0x30; // 0x31 for a clean point
    int64_t time = 0;      // the number the frame was submitted with
    std::vector<uint8_t> data;
    int64_t serial = 0;
    int64_t nextSerial = 0;
};
using MediaSamplePtr = std::unique_ptr<CConverterSample>;

// Every operation that takes a description fills it and answers false on failure; given none,
// it throws a filled one (ErPr_ERR_DESCR*).
class VideoConverter {
public:
    virtual ~VideoConverter() = default;
    virtual bool Free() = 0;
    // Finds the decoder and writes what it found to the sink.
    virtual bool ListDecoders(uint32_t fourcc, CReleaseModeDebug* sink, ErPr_ERR_DESCR* d) = 0;
    // Sets the decoder up for the input format with the output picture format (RGB24 or YUY2).
    virtual bool InitMFDecoder(const CVidFormat& in, const hvk::platform::BITMAPINFOHEADER* out, ErPr_ERR_DESCR* d) = 0;
    virtual bool StartEncDec(ErPr_ERR_DESCR* d) = 0;
    // The decoder gives out what it still holds; further pictures come from GetConvertedData.
    virtual bool Drain(ErPr_ERR_DESCR* d) = 0;
    virtual bool SubmitToConversion(
        const uint8_t* data, uint32_t size, int64_t time, uint64_t reserved, ErPr_ERR_DESCR* d)
        = 0;
    // The next picture, or none (true with a null record) until more input comes.
    virtual bool GetConvertedData(MediaSamplePtr& out, ErPr_ERR_DESCR* d) = 0;
    // A record GetConvertedData gave, once its picture is used: its memory may serve the next
    // picture. The default frees it.
    virtual void ReturnSample(MediaSamplePtr sample) { sample.reset(); }
    virtual void DumpStreamInfo(CReleaseModeDebug* sink, const char* prefix) = 0;
    // The decoder runs on the hardware path.
    virtual bool HasCodecAPI() const = 0;
};
