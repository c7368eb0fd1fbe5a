// The decoder behind an exported stream's frame reader: compressed frames in, decoded
// pictures out through a callback on the decoder's own thread. The program's decoder is the
// selector's (CExpSelDecoder); tests hand in scripted ones.
#pragma once
#include "VidFormat.h"
#include "VidFrame.h"

#include <memory>
#include <string>

class CMessError;
class CVidDecSel;

class IExpFrameDecoder {
public:
    virtual ~IExpFrameDecoder() = default;
    virtual bool Start(VidFrameCallback callback, void* user, const std::string& tmpFolder, uint32_t sizeMiB) = 0;
    virtual bool Put(const structVidFrame& frame) = 0;
    // Frames held by the decoder and not answered yet.
    virtual int Queued() const = 0;
    // Ends decoding; what the decoder still holds is handed over first.
    virtual void Stop() = 0;
    // No more frames come: the decoder decodes what it has, gives out every picture it holds
    // and then calls back with the end record kEndDrained. False: it cannot be asked (the
    // reader then waits for its pictures up to its time-out).
    virtual bool Drain() { return false; }
};

// The video decoder the selector opens for a stream (VCM, DirectShow or Media Foundation).
class CExpSelDecoder : public IExpFrameDecoder {
public:
    CExpSelDecoder(CMessError* err, int stream);
    ~CExpSelDecoder() override;
    // decoded receives the picture format of the decoder that opened.
    bool Open(
        int choice, const CVidFormat& format, const std::string& codecText, VidPicture picture, CVidFormat* decoded);
    bool Start(VidFrameCallback callback, void* user, const std::string& tmpFolder, uint32_t sizeMiB) override;
    bool Put(const structVidFrame& frame) override;
    int Queued() const override;
    void Stop() override;
    bool Drain() override;

private:
    std::unique_ptr<CVidDecSel> m_sel;
};
