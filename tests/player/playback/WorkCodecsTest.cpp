/*
 * Checks that opening a recording succeeds or fails with its audio format. Each case builds a raw
 * wave format, writes a small temporary recording around it, and opens that recording through
 * CWorkFile with the work codecs installed. A refused open must leave its reason in the global
 * g_MessErr, which is therefore cleared around each case.
 */
#include "HvkBase.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkCodecs.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestRecording.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::vector<uint8_t> Format(uint16_t tag, uint16_t blockAlign, std::vector<uint8_t> extra)
{
    // Little-endian WAVEFORMATEX fields: one channel, 0x1F40 = 8000 samples and 0x0659 = 1625
    // bytes a second, which is the 13 kBit/s in the expected message. Bits per sample stay 0. Only
    // the low byte of the extra size is written, so extra must stay below 256 bytes.
    std::vector<uint8_t> b = {uint8_t(tag), uint8_t(tag >> 8), 1, 0, 0x40, 0x1F, 0, 0, 0x59, 0x06, 0, 0,
        uint8_t(blockAlign), uint8_t(blockAlign >> 8), 0, 0, uint8_t(extra.size()), 0};
    for (uint8_t x : extra)
        b.push_back(x);
    return b;
}

// A recording of the project's writer with one channel of the given format.
std::string WriteRecording(const std::string& name, const std::vector<uint8_t>& wfmt, const char* fmtName)
{
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string path
        = (std::filesystem::temp_directory_path() / ("wcodecs-" + name + "-" + std::to_string(getpid()) + ".hvk"))
              .string();
    CHvkMeta meta = hvktest::PcmMeta(1);
    meta.m_audio.wfmt = wfmt;
    meta.m_audio.strFmtName = fmtName;
    CHvkBase b;
    CHvkDock dock;
    COneErrInfo err;
    EXPECT_TRUE(b.WriteFile(path, 2100, meta, dock, nullptr, &err)) << err.GetText();
    structHvkTabl t;
    t.nAudioLen = 6500, t.nPosStep = 1, t.items = {{0, 0}};
    hvktest::SetTabl(b, t);
    std::vector<uint8_t> audio(6500, 0);
    EXPECT_TRUE(b.AppendAudio(audio.data(), audio.size(), &err)) << err.GetText();
    return path;
}

} // namespace

TEST(WorkCodecs, OpeningARecordingAsksTheCodecLayer)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> wfmt;
        const char* fmtName;
        bool ok;
        const char* text;
    } const cases[] = {
        {"Pcm", hvktest::Pcm8k(), "PCM", true, ""},
        {"Gsm", Format(0x31, 65, {0x40, 0x01}), "GSM 6.10", true, ""},
        {"NoDecoder", Format(0x7777, 65, {}), "Vendor Codec", false,
            "This file has wave format: Vendor Codec.\r\nMost likely the audio codec is not installed or it is "
            "disabled.\r\nThe \"30583\" driver is not enabled."},
        // IMA ADPCM without its sample width: the decoder refuses it.
        {"RefusedParameters", Format(0x11, 256, {0xF9, 0x01}), "IMA ADPCM", false,
            "\r\nThe \"IMA ADPCM 13 kBit/s, 8000 Hz, Mono\" driver does not support this conversion."},
    };
    InstallWorkCodecs();
    ASSERT_NE(GetWorkCodecs(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteRecording(c.name, c.wfmt, c.fmtName);
        g_MessErr.Clear();
        {
            // The inner scope destroys the work file before its recording is removed.
            CWorkFile wf(nullptr);
            EXPECT_EQ(wf.OpenWFile(path, false, 0, false), c.ok) << g_MessErr.GetText();
        }
        // Tag 0x7777 is the 30583 named in the NoDecoder text.
        if (!c.ok) {
            EXPECT_NE(g_MessErr.GetText().find(c.text), std::string::npos) << g_MessErr.GetText();
        }
        g_MessErr.Clear();
        std::remove(path.c_str());
    }
    // The codec layer is global, so it is taken out again for the tests that follow.
    SetWorkCodecs(nullptr);
}
