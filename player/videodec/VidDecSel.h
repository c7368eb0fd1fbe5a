// Chooses, creates and opens the decoder of one compressed video stream from the user's
// choice ("VideoDSDecoder" 0..4) and the stream's compression, falling back along the
// choice's order when a decoder cannot be opened, and holds the one that opened.
//
// | choice | H.264                              | any other compression |
// | 0      | none                               | VCM                   |
// | 1      | MFT (kept on the hardware path), DS | VCM, DS              |
// | 2      | DS                                 | DS                    |
// | 3      | MFT (hardware path), DS, VCM       | DS, VCM               |
// | 4      | MFT                                | none                  |
//
// No lock: opened, set and deleted by the thread that owns the video output or the export,
// never while a decoder's worker runs.
#pragma once
#include "VidDSDec.h"
#include "VidDecMFTWrap.h"
#include "VidVCMDec.h"

#include <functional>
#include <memory>
#include <string>

class CVidDecSel {
public:
    // How the decoders are made (tests hand in scripted ones); empty members make the real.
    struct Factory {
        std::function<std::unique_ptr<CVidVCMDec>(
            CMessError*, int, const CVidFormat*, const std::string&, const CVidVCMDec::StreamPrm*)>
            vcm;
        std::function<std::unique_ptr<CVidDSDec>(CMessError*, const CVidFormat*, int)> ds;
        std::function<std::unique_ptr<CVidDecMFTWrap>(CMessError*, int)> mft;
    };

    CVidDecSel(CMessError* err, int streamId, Factory factory = {});
    ~CVidDecSel();
    CVidDecSel(const CVidDecSel&) = delete;
    CVidDecSel& operator=(const CVidDecSel&) = delete;

    // Once per selector. The codec text and the stream parameters (none: null) go to the VCM
    // decoder, which gives RGB24 whatever is asked. decoded receives the picture format of the
    // decoder that opened.
    bool Open(int choice, const CVidFormat* format, const std::string& codecText, const CVidVCMDec::StreamPrm* prm,
        VidPicture picture, CVidFormat* decoded);
    // rgbOut: RGB24, else YUY2 where the decoder gives it.
    bool Open(int choice, const CVidFormat* format, const std::string& codecText, const CVidVCMDec::StreamPrm* prm,
        bool rgbOut, CVidFormat* decoded)
    {
        return Open(choice, format, codecText, prm, rgbOut ? VidPicture::Rgb24 : VidPicture::Yuy2, decoded);
    }
    // Without stream parameters.
    bool Open(int choice, const CVidFormat* format, const std::string& codecText, bool rgbOut, CVidFormat* decoded)
    {
        return Open(choice, format, codecText, nullptr, rgbOut, decoded);
    }
    bool Open(
        int choice, const CVidFormat* format, const std::string& codecText, VidPicture picture, CVidFormat* decoded)
    {
        return Open(choice, format, codecText, nullptr, picture, decoded);
    }
    void SetDecDelayPrm(const structDecDelayPrm* prm);
    // The error object of the selector and its decoders from now on (the open may record its
    // attempts in one of its own).
    void SetErrObj(CMessError* err);

    CVidVCMDec* Vcm() const { return m_pVCM.get(); }
    CVidDSDec* Ds() const { return m_pDS.get(); }
    CVidDecMFTWrap* Mft() const { return m_pMFT.get(); }
    // The decoder held, tested in the order VCM, DS, MFT; null when none.
    CVidDecBase* Decoder() const;

    // The decoder kind handed to the DS decoder for a stream.
    static int DsKind(bool h264, int32_t width, int32_t height, bool rgbOut);
    static int DsKind(bool h264, int32_t width, int32_t height, VidPicture picture);

private:
    void MakeVcm(const CVidFormat& f, const std::string& codecText, const CVidVCMDec::StreamPrm* prm);
    void MakeDs(const CVidFormat& f);
    void MakeMft();

    CMessError* m_err;
    int m_streamId;
    Factory m_factory;
    std::unique_ptr<CVidVCMDec> m_pVCM;
    std::unique_ptr<CVidDSDec> m_pDS;
    std::unique_ptr<CVidDecMFTWrap> m_pMFT;
};
