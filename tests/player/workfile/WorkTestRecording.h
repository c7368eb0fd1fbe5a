// What tests that write a small recording with the project's writer start from: the metadata
// of 8 kHz 16-bit PCM (16000 bytes a second of one channel) with the channels of a mask, and
// the position table handed to the writer. Free of the test framework, so fuzz harnesses take
// it too.
#pragma once
#include "HvkBase.h"
#include "HvkMeta.h"
#include "HvkTabl.h"
#include "OneErrInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hvktest {

// The wave format: 1 channel, 8000 Hz, 16000 bytes a second, block align 2, 16 bits, no extra
// bytes.
inline std::vector<uint8_t> Pcm8k()
{
    return {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 0, 0};
}

inline CHvkMeta PcmMeta(uint32_t mask = 1)
{
    CHvkMeta meta;
    meta.Reset();
    meta.m_audio.wfmt = Pcm8k();
    meta.m_audio.strFmtName = "PCM";
    meta.m_audio.dwChnlMask = mask;
    meta.m_audio.FixChannels();
    return meta;
}

inline void SetTabl(CHvkBase& b, const structHvkTabl& t)
{
    CHvkTabl tabl;
    tabl.Set(t);
    b.SetTabl(tabl);
}

// Writes a complete recording: the description, the table, the part-time channels if any,
// then the data as they are. False when the writer refuses; the reason goes to err if given.
inline bool WriteRecording(const std::string& path, const CHvkMeta& meta, const structHvkTabl& t, const uint8_t* data,
    size_t size, const HvkPtcList* ptc = nullptr, COneErrInfo* err = nullptr)
{
    CHvkBase b;
    CHvkDock dock;
    COneErrInfo own;
    COneErrInfo* e = err ? err : &own;
    if (!b.WriteFile(path, 2100, meta, dock, nullptr, e))
        return false;
    SetTabl(b, t);
    if (ptc)
        b.SetPtc(*ptc);
    return size == 0 || b.AppendAudio(data, size, e);
}

} // namespace hvktest
