/*
 * Tries up to three kinds of decoder for one stream and keeps the one that opens. Open checks the
 * format, picks the first kind from the user's choice and the compression, then loops: a kind that
 * fails is destroyed before the next is made, so the Decoder accessor finds one at most. Failures
 * on the way gather in the shared error object; the first is set aside and given back if nothing
 * opens. The setters act on the decoder held at the moment of the call, so they belong after Open.
 */
#include "VidDecSel.h"

#include "MessError.h"
#include "ReleaseModeDebug.h"

#include <optional>

namespace {
// Our H.264 decoder is always there: the operating-system condition of the choice table
// always holds.
constexpr bool kH264DecoderPresent = true;
} // namespace

CVidDecSel::CVidDecSel(CMessError* err, int streamId, Factory factory)
    : m_err(err ? err : &g_MessErr), m_streamId(streamId), m_factory(std::move(factory))
{ }

// Explicit resets fix the order of destruction as VCM, DS, MFT; left to the members it would be
// the reverse of their declaration.
CVidDecSel::~CVidDecSel()
{
    m_pVCM.reset();
    m_pDS.reset();
    m_pMFT.reset();
}

CVidDecBase* CVidDecSel::Decoder() const
{
    if (m_pVCM)
        return m_pVCM.get();
    if (m_pDS)
        return m_pDS.get();
    return m_pMFT.get();
}

int CVidDecSel::DsKind(bool h264, int32_t width, int32_t height, VidPicture picture)
{
    // I420 has its own kind and is tested first, so neither the compression nor the size matters
    // for it.
    if (picture == VidPicture::I420)
        return 5;
    // The comparison makes the last argument a bool, so this calls the other overload and does not
    // recurse.
    return DsKind(h264, width, height, picture == VidPicture::Rgb24);
}

int CVidDecSel::DsKind(bool h264, int32_t width, int32_t height, bool rgbOut)
{
    if (!h264)
        return 0;
    // The height may be negative (rows stored top-down), hence the absolute value. For YUY2 output
    // 1920x1088 is still kind 1, while 1921x1080 is kind 4; RGB output is kind 4 at any size.
    const bool large = width > 1920 || std::abs(height) > 1088;
    return (!kH264DecoderPresent || large || rgbOut) ? 4 : 1;
}

void CVidDecSel::MakeVcm(const CVidFormat& f, const std::string& codecText, const CVidVCMDec::StreamPrm* prm)
{
    m_pVCM = m_factory.vcm ? m_factory.vcm(m_err, m_streamId, &f, codecText, prm)
                           : std::make_unique<CVidVCMDec>(m_err, m_streamId, &f, codecText, prm);
}

void CVidDecSel::MakeDs(const CVidFormat& f)
{
    m_pDS = m_factory.ds ? m_factory.ds(m_err, &f, m_streamId) : std::make_unique<CVidDSDec>(m_err, &f, m_streamId);
}

void CVidDecSel::MakeMft()
{
    if (m_factory.mft) {
        m_pMFT = m_factory.mft(m_err, m_streamId);
        return;
    }
    // The default channel may be null; the global sink then stands in, so the decoder gets a
    // usable pointer.
    CReleaseModeDebug* sink = CMessError::GetDefaultChannel();
    m_pMFT = std::make_unique<CVidDecMFTWrap>(m_err, m_streamId, sink ? sink : &g_ReleaseModeDebProt);
}

bool CVidDecSel::Open(int choice, const CVidFormat* format, const std::string& codecText,
    const CVidVCMDec::StreamPrm* prm, VidPicture picture, CVidFormat* decoded)
{
    if (!format || !decoded)
        return false;
    // CheckVidFormat applies the same limit below; testing it first records an oversized colour
    // count under its own site code. 262134 colours give exactly 1 MiB and pass, one more is
    // refused.
    if (format->BitmapInfoSize() > kMaxVidFormatSize) {
        m_err->SetError("B8I65XK41GMTVBE", 87);
        return false;
    }
    if (!CheckVidFormat(*format, m_err, "R7VF2QK9MZ4XWD1"))
        return false;
    // Works on a copy because AVC1 is renamed to H264: the branches below and VideoConverterMF
    // compare with that one code.
    CVidFormat f = *format;
    if (f.hdr.biCompression == kFourCC_AVC1)
        f.hdr.biCompression = kFourCC_H264;
    const bool h264 = f.hdr.biCompression == kFourCC_H264;
    const bool wasClean = !m_err->IsError();

    // The last of these branches is reached by choice 2 for any compression and by choice 3 for
    // other than H.264. H.264 with choice 0, or another compression with choice 4, ends in code
    // 87.
    if (h264 && kH264DecoderPresent && (choice == 1 || choice == 3 || choice == 4))
        MakeMft();
    else if (!h264 && (choice == 0 || choice == 1))
        MakeVcm(f, codecText, prm);
    else if (choice == 1 || choice == 2 || choice == 3)
        MakeDs(f);
    else {
        m_err->SetError("N1ZAOFXWCF5JTQJ", 87);
        return false;
    }

    std::optional<CMessErrSnapshot> firstFailure;
    auto setAside = [&] {
        if (!firstFailure) {
            firstFailure.emplace();
            m_err->CopyTo(*firstFailure);
        }
    };
    bool ok = false, failed = false;
    // Three rounds cover the longest chain, choice 3 with H.264: MFT, DS, VCM.
    for (int attempt = 0; attempt < 3 && !ok && !failed; ++attempt) {
        if (m_pVCM) {
            if (m_pVCM->InitDecoder(decoded)) {
                ok = true;
                break;
            }
            m_err->AddPoint("XM83KAPBC7FWIZZ");
            setAside();
            m_pVCM.reset();
            if (choice == 1)
                MakeDs(f);
            else
                failed = true;
        } else if (m_pMFT) {
            bool codecApi = false;
            const bool opened = m_pMFT->InitDecoder(picture, &f, decoded, &codecApi);
            if (!opened) {
                m_err->AddPoint("7QJMLL6ORMBKXXQ");
                setAside();
            }
            // Choices 1 and 3 keep this decoder on the hardware path alone. One that opened in
            // software is dropped for DS without being set aside, as it is no failure; choice 4
            // takes either.
            if (opened && (codecApi || (choice != 1 && choice != 3))) {
                ok = true;
                break;
            }
            m_pMFT.reset();
            if (choice == 1 || choice == 3)
                MakeDs(f);
            else
                failed = true;
        } else if (m_pDS) {
            if (m_pDS->InitDecoder(DsKind(h264, f.hdr.biWidth, f.hdr.biHeight, picture), decoded, nullptr)) {
                ok = true;
                break;
            }
            m_err->AddPoint("O1WGN9JGDNLM832");
            setAside();
            // Choice 3 is the one that goes on from DS to VCM; VCM is its last stop, so there is
            // no way back to DS.
            if (choice == 3) {
                m_pDS.reset();
                MakeVcm(f, codecText, prm);
            } else {
                failed = true;
            }
        } else {
            failed = true;
        }
    }
    if (ok) {
        // The failed attempts are in the log; a clean error object stays clean.
        if (wasClean)
            m_err->Clear();
        return true;
    }
    // Reports why the preferred decoder failed, not the last fallback.
    if (firstFailure)
        m_err->SetFromData(*firstFailure);
    return false;
}

void CVidDecSel::SetDecDelayPrm(const structDecDelayPrm* prm)
{
    for (CVidDecBase* d : {static_cast<CVidDecBase*>(m_pVCM.get()), static_cast<CVidDecBase*>(m_pDS.get()),
             static_cast<CVidDecBase*>(m_pMFT.get())}) {
        if (!d)
            continue;
        // Defaults go in first, so null leaves the delay bookkeeping switched off (minimum delay
        // 0).
        d->SetDecDelayPrm(structDecDelayPrm {});
        if (prm)
            d->SetDecDelayPrm(*prm);
    }
}

// The decoder was constructed with the earlier pointer, so it has to be told too; until then the
// earlier object must stay alive. Null selects the global object, as in the constructor.
void CVidDecSel::SetErrObj(CMessError* err)
{
    m_err = err ? err : &g_MessErr;
    for (CVidDecBase* d : {static_cast<CVidDecBase*>(m_pVCM.get()), static_cast<CVidDecBase*>(m_pDS.get()),
             static_cast<CVidDecBase*>(m_pMFT.get())})
        if (d)
            d->SetErrObj(m_err);
}
