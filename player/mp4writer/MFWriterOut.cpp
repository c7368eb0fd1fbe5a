/*
 * Copies a writer description whole, then drops format data that its streams make no use of.
 */
#include "MFWriterOut.h"

void CMFWriterOut::CopyFrom(const CMFWriterOut& o)
{
    *this = o;
    if (!o.hasAudio)
        audioFormat.reset();
    else if (audioFormat && audioFormat->wFormatTag == WAVE_FORMAT_PCM)
        audioFormat->extra.clear(); // PCM is its 18 bytes
    if (!o.hasVideo)
        videoFormat = {};
}
