// A recorder for tests: writes the head region of a 21.00 recording (one channel of 8 kHz
// 16-bit PCM, 16000 bytes a second), appends audio to its open data chunk and publishes
// footers in the footer stream beside it, which also serves as the network footer resource.
#pragma once
#include "HvkBase.h"
#include "OneErrInfo.h"
#include "ReleaseModeDebug.h"
#include "Tarnlib/HvkBase/HvkTestFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hvktest {

// A file in the temporary folder, named for the test file (prefix), this process and `name`.
inline std::string TempFilePath(const char* prefix, const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(getpid()) + "-" + name))
        .string();
}

// Keeps what a work file logs.
class LogSink : public CReleaseModeDebug {
public:
    void Output(int32_t, const char* text) override
    {
        std::lock_guard lock(m_mx);
        m_text += text ? text : "";
    }
    std::string Text()
    {
        std::lock_guard lock(m_mx);
        return m_text;
    }

private:
    std::mutex m_mx;
    std::string m_text;
};

class LiveRecorder {
public:
    static constexpr uint32_t kBytesPerSec = 16000;

    struct Footer {
        std::vector<std::pair<uint32_t, int64_t>> points; // ms, data position
        uint64_t audioLen = 0;
        std::string notes;
        std::vector<std::pair<int32_t, int64_t>> marks; // id, audio position (= data position)
        int64_t dataEnd = -1;                           // third value of the data record; -1: the data written so far
        HvkPtcList ptc;                                 // channel and stream descriptions
    };

    explicit LiveRecorder(std::string path) : m_path(std::move(path))
    {
        Bytes f;
        PutStr(f, "ORLTWQMS");
        Put32(f, 21);
        Put32(f, 0);
        const Bytes meta = Chunk("meta", MetaXml());
        f.insert(f.end(), meta.begin(), meta.end());
        m_dataChunk = f.size();
        PutStr(f, "data#bgn");
        Put32(f, 0);
        m_dataStart = f.size();
        Save(m_path, f, false);
        std::remove(FooterPath().c_str());
    }
    ~LiveRecorder()
    {
        std::remove(m_path.c_str());
        std::remove(FooterPath().c_str());
    }

    const std::string& Path() const { return m_path; }
    std::string FooterPath() const { return CHvkBase::FooterStreamPath(m_path); }
    uint64_t DataStart() const { return m_dataStart; }
    uint64_t DataLen() const { return m_dataLen; }

    void AppendSeconds(double sec)
    {
        const size_t n = size_t(sec * kBytesPerSec);
        Save(m_path, Bytes(n, 0x33), true);
        m_dataLen += n;
    }

    // Bytes of the data stream other than audio (an in-band record).
    void AppendBytes(const std::vector<uint8_t>& b)
    {
        Save(m_path, Bytes(b.begin(), b.end()), true);
        m_dataLen += b.size();
    }

    // Publishes a footer under a new stamp.
    void Publish(const Footer& ft)
    {
        const HvkWaveFields w {8000, kBytesPerSec, 2};
        COneErrInfo err;
        const int64_t base = int64_t(m_dataStart + m_dataLen + 8);
        Bytes body;
        std::vector<HvkChunkEntry> table;
        auto add = [&](const char* id, const std::vector<uint8_t>& chunk) {
            if (chunk.empty())
                return;
            HvkChunkEntry e;
            e.SetId(id);
            e.offset = base + int64_t(body.size());
            e.size = int64_t(chunk.size());
            table.push_back(e);
            body.insert(body.end(), chunk.begin(), chunk.end());
        };
        Bytes data;
        PutStr(data, "data#bgn");
        Put32(data, 0);
        Put32(data, 0); // the record starts at byte 16 of the chunk
        Put64(data, m_dataChunk);
        Put64(data, m_dataLen);
        Put64(data, uint64_t(ft.dataEnd >= 0 ? ft.dataEnd : int64_t(m_dataLen)));
        PutStr(data, "data#end");
        add("data", data);
        std::vector<uint8_t> chunk;
        if (!ft.points.empty()) {
            structHvkTabl t;
            t.nPosStep = 1;
            t.nAudioLen = ft.audioLen;
            for (const auto& [ms, pos] : ft.points)
                t.items.push_back({ms, pos});
            ASSERT_TRUE(CHvkTabl::BuildChunk(t, chunk, &err)) << err.GetText();
            add("tabl", chunk);
        }
        if (!ft.notes.empty()) {
            structHvkFNote n;
            n.strNote = ft.notes;
            chunk.clear();
            ASSERT_TRUE(CHvkFNote::WriteChunk(2100, n, chunk, &err, nullptr)) << err.GetText();
            add("info", chunk);
        }
        if (!ft.marks.empty()) {
            CHvkBook set;
            for (const auto& [id, pos] : ft.marks) {
                CHvkBookMark m;
                m.nId = id;
                m.nPos = pos;
                m.nDataPos = pos;
                m.strPublNote = "note " + std::to_string(id);
                set.marks.push_back(m);
            }
            chunk.clear();
            ASSERT_TRUE(CHvkBook::WriteChunk(2100, w, set, chunk, &err, nullptr)) << err.GetText();
            add("mark", chunk);
        }
        if (!ft.ptc.empty()) {
            chunk.clear();
            ASSERT_TRUE(CHvkPtc::WriteChunk(2100, w, ft.ptc, chunk, &err)) << err.GetText();
            add("ptci", chunk);
        }
        std::vector<uint8_t> head;
        CHvkBase::BuildHead(table, head, base + int64_t(body.size()));
        body.insert(body.end(), head.begin(), head.end());
        Bytes foot;
        Put32(foot, uint32_t(++m_stamp));
        foot.push_back(0);
        Put64(foot, uint64_t(base));
        Put32(foot, uint32_t(body.size()));
        foot.insert(foot.end(), body.begin(), body.end());
        // In place, stamp last: the reader keeps the stream open and sees either the old
        // footer or the whole new one.
        std::fstream out(FooterPath(), std::ios::binary | std::ios::in | std::ios::out);
        if (!out)
            out.open(FooterPath(), std::ios::binary | std::ios::out | std::ios::trunc);
        out.seekp(4);
        out.write(reinterpret_cast<const char*>(foot.data() + 4), std::streamsize(foot.size() - 4));
        out.flush();
        out.seekp(0);
        out.write(reinterpret_cast<const char*>(foot.data()), 4);
        out.flush();
    }

    // Appends audio and publishes the footer of Points() for it.
    void AppendAndPublish(double sec)
    {
        AppendSeconds(sec);
        Publish(Points());
    }

    // One point a second up to the data written so far, a table as long as that data.
    Footer Points() const
    {
        Footer f;
        for (uint64_t pos = 0; pos <= m_dataLen; pos += kBytesPerSec)
            f.points.push_back({uint32_t(pos / kBytesPerSec * 1000), int64_t(pos)});
        f.audioLen = m_dataLen;
        return f;
    }

private:
    static void Save(const std::string& path, const Bytes& b, bool append)
    {
        if (append) {
            std::ofstream(path, std::ios::binary | std::ios::app)
                .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
            return;
        }
        const std::string tmp = path + ".tmp";
        std::ofstream(tmp, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        std::rename(tmp.c_str(), path.c_str());
    }

    std::string m_path;
    uint64_t m_dataChunk = 0, m_dataStart = 0, m_dataLen = 0;
    int32_t m_stamp = 0;
};

} // namespace hvktest
