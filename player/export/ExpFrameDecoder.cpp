/*
 * Passes each call on to the decoder that the selector holds at that moment, asking for the
 * pointer anew every time. While there is no decoder, Start, Put and Drain answer false, Queued
 * answers 0 and Stop does nothing, so callers need no check of their own.
 */
#include "ExpFrameDecoder.h"

#include "VidDecBase.h"
#include "VidDecSel.h"

CExpSelDecoder::CExpSelDecoder(CMessError* err, int stream) : m_sel(std::make_unique<CVidDecSel>(err, stream)) { }

// Defined here because the header only declares CVidDecSel, and unique_ptr needs the complete type
// to delete it.
CExpSelDecoder::~CExpSelDecoder() = default;

bool CExpSelDecoder::Open(
    int choice, const CVidFormat& format, const std::string& codecText, VidPicture picture, CVidFormat* decoded)
{
    return m_sel->Open(choice, &format, codecText, picture, decoded);
}

bool CExpSelDecoder::Start(VidFrameCallback callback, void* user, const std::string& tmpFolder, uint32_t sizeMiB)
{
    CVidDecBase* d = m_sel->Decoder();
    return d && d->StartDecode(callback, user, tmpFolder, sizeMiB);
}

bool CExpSelDecoder::Put(const structVidFrame& frame)
{
    CVidDecBase* d = m_sel->Decoder();
    return d && d->PutFrame(&frame);
}

int CExpSelDecoder::Queued() const
{
    CVidDecBase* d = m_sel->Decoder();
    return d ? d->GetQueuedCnt() : 0;
}

void CExpSelDecoder::Stop()
{
    if (CVidDecBase* d = m_sel->Decoder())
        d->StopDecode();
}

bool CExpSelDecoder::Drain()
{
    CVidDecBase* d = m_sel->Decoder();
    if (!d)
        return false;
    d->RequestDrain();
    return true;
}
