// Recordings for the shell libraries' tests, written by the project's writer: the items, the
// docket definition and the notes a test names, over a second of 8 kHz PCM (16000 bytes).
#pragma once
#include "HvkBase.h"
#include "HvkBook.h"
#include "HvkDock.h"
#include "HvkDockDef.h"
#include "HvkDockVal.h"
#include "HvkFNote.h"
#include "HvkTabl.h"
#include "OneErrInfo.h"
#include "player/workfile/WorkTestRecording.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace shelltest {

constexpr uint64_t kDay0 = 125911584000000000ull; // 2000-01-01 00:00
constexpr uint64_t kHour = 36000000000ull;
constexpr uint64_t kDay = 24 * kHour;

inline CHvkBookMark Mark(uint32_t kind, uint32_t num, int64_t pos, std::string publ = "", std::string speaker = "",
    std::string priv = "", uint64_t time = kDay0 + 9 * kHour)
{
    CHvkBookMark m;
    m.nId = int32_t((kind << 28) | num);
    m.nPos = pos;
    m.ftCrUtc = m.ftCrLoc = time;
    m.strPublNote = std::move(publ);
    m.strSpeaker = std::move(speaker);
    m.strPrivNote = std::move(priv);
    return m;
}

// A docket's stored text with the values of the slots given (empty ones left out).
inline std::string DocketText(const std::vector<std::string>& values, const std::string& comment = "", int kind = 0,
    const CHvkDockDef* def = nullptr)
{
    CHvkDockVal v(kind);
    for (size_t i = 0; i < values.size() && i < size_t(kHvkDockSlots); ++i)
        v.SetText(int(i), values[i].c_str());
    v.m_str[kHvkDockNotes] = comment;
    return v.FormatText(def, true);
}

struct RecShape {
    std::vector<CHvkBookMark> marks;
    CHvkDockDef def;
    std::string note;
    std::vector<HvkFNoteItem> noteItems;
    uint32_t audioBytes = 16000;
    bool zeroRate = false;
    uint64_t tablLen = 0; // the position table's audio length; 0: none written
};

inline std::string TempPath(const std::string& tag)
{
    return (std::filesystem::temp_directory_path() / ("shell-" + tag + "-" + std::to_string(getpid()) + ".hvk"))
        .string();
}

// Writes the recording and returns its bytes (empty when the writer refused).
inline std::vector<uint8_t> Bytes(const RecShape& s, const std::string& tag = "rec")
{
    const std::string path = TempPath(tag);
    CHvkMeta meta = hvktest::PcmMeta(1);
    if (s.zeroRate)
        meta.m_audio.wfmt[8] = meta.m_audio.wfmt[9] = 0;
    CHvkDock dock;
    s.def.ToDock(&dock);
    COneErrInfo err;
    CHvkBase b;
    if (!b.WriteFile(path, 2100, meta, dock, nullptr, &err))
        return {};
    CHvkBook book;
    book.marks = s.marks;
    b.SetBook(book);
    structHvkFNote notes;
    notes.strNote = s.note;
    notes.items = s.noteItems;
    b.SetFNote(notes);
    if (s.tablLen) {
        structHvkTabl t;
        t.nAudioLen = s.tablLen;
        t.nPosStep = 1;
        hvktest::SetTabl(b, t);
    }
    std::vector<uint8_t> audio(s.audioBytes, 0);
    if (!b.AppendAudio(audio.data(), audio.size(), &err))
        return {};
    b.Close();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());
    return bytes;
}

} // namespace shelltest
