// A protected recording of one 8 kHz PCM channel in three equal parts, the middle one sealed
// with the password "secret": what the play tests of the engine and of the view hear through.
#pragma once
#include "CryptData.h"
#include "HvkRInf.h"
#include "WorkFile.h"
#include "WorkKey.h"
#include "player/workfile/WorkTestRecording.h"

#include <QObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace hvktest {

inline const std::string kSealContent = "PLAYKEY-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij";

// Samples that do not repeat within the recording.
inline int16_t SealTestSample(size_t i)
{
    return int16_t(int(i * 7919 % 60000) - 30000);
}

// Audio of kPart samples, a pair of clear markers, the kSealed samples that get sealed (two
// seconds at least: seal marks in neighbouring whole seconds merge), a pair, and kPart last
// samples.
struct SealableRecording {
    const size_t kPart, kSealed;
    std::string path;
    std::vector<uint8_t> stream;
    uint64_t begin = 0, end = 0; // stream positions of the part that gets sealed
    SealableRecording(std::string where, size_t part, size_t sealed)
        : kPart(part), kSealed(sealed), path(std::move(where))
    {
        auto audio = [&](size_t from, size_t count) {
            for (size_t i = from; i < from + count; ++i) {
                const int16_t v = SealTestSample(i);
                stream.push_back(uint8_t(v & 0xFF));
                stream.push_back(uint8_t(uint16_t(v) >> 8));
            }
        };
        auto pair = [&] {
            const char* m = "audi#mrkaudi#mrk";
            stream.insert(stream.end(), m, m + 16);
        };
        audio(0, kPart);
        pair();
        begin = stream.size();
        audio(kPart, kSealed);
        end = stream.size();
        pair();
        audio(kPart + kSealed, kPart);
        CHvkMeta meta = PcmMeta(1);
        meta.m_props.strNameApp = "recorder";
        meta.m_props.nCntExp = 0;
        HvkCryptInfo info;
        CWorkKey::MakeBlock(kSealContent, "secret", "override", info);
        meta.SetCrypt(info);
        CHvkBase b;
        CHvkDock dock;
        COneErrInfo err;
        EXPECT_TRUE(b.WriteFile(path, 2100, meta, dock, nullptr, &err)) << err.GetText();
        structHvkRInf r;
        HvkRInfSess sess;
        sess.nPosEnd = int64_t(stream.size());
        sess.nCtrlSum = int32_t(CalcChecksum(stream.data(), uint32_t(stream.size()), 0));
        r.sessions = {sess};
        b.SetRInf(r);
        structHvkTabl t;
        t.nAudioLen = Samples() * 2, t.nPosStep = 1, t.items = {{0, 0}};
        SetTabl(b, t);
        EXPECT_TRUE(b.AppendAudio(stream.data(), stream.size(), &err)) << err.GetText();
    }
    ~SealableRecording() { std::remove(path.c_str()); }
    SealableRecording(const SealableRecording&) = delete;
    SealableRecording& operator=(const SealableRecording&) = delete;

    size_t Samples() const { return 2 * kPart + kSealed; }
    // Every sample of the recording, sealed or not.
    std::vector<int16_t> All() const
    {
        std::vector<int16_t> s;
        for (size_t i = 0; i < Samples(); ++i)
            s.push_back(SealTestSample(i));
        return s;
    }
    // The samples outside the sealed part.
    std::vector<int16_t> Plain() const
    {
        std::vector<int16_t> s;
        for (size_t i = 0; i < Samples(); ++i)
            if (i < kPart || i >= kPart + kSealed)
                s.push_back(SealTestSample(i));
        return s;
    }
    // Seals the middle part as the recorder's user does with the password, in a work file of
    // its own that is closed again.
    void Seal(QObject* view) const
    {
        CWorkFile wf(view);
        ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        ASSERT_EQ(wf.CheckWPassword("secret"), WKEY_RIGHT);
        ASSERT_NE(wf.book.AddSealMark(true, int64_t(begin - 16), int64_t(begin), 0), 0u);
        ASSERT_NE(wf.book.AddSealMark(false, int64_t(end - 16), int64_t(end), 0), 0u);
        ASSERT_EQ(wf.CryptAllData(1), 1) << g_MessErr.GetText();
        std::vector<uint8_t> onDisk(stream.size(), 0);
        wf.ReadFileAt(wf.nDataOffset, uint32_t(onDisk.size()), onDisk.data());
        ASSERT_FALSE(std::equal(onDisk.begin() + long(begin), onDisk.begin() + long(end), stream.begin() + long(begin)))
            << "the middle part is enciphered on disk";
    }
};

} // namespace hvktest
