/*
 * Keeps frame records in a temporary block file and their entries in memory. Add writes a record
 * and stages its entry; EndWindow gives the staged entries their times and puts them before the
 * held ones, while DropWindow frees them. SendFromLastKey takes frames off the end of the list,
 * from the latest key frame on, and frees each block after use.
 */
#include "BackVideoFrames.h"

#include "AppInfo.h"
#include "FileException.h"
#include "MessError.h"
#include "STLHelper.h"

#include <algorithm>

namespace {

// Areas of a stream's frame file: 512 KiB, three in memory.
constexpr uint32_t kFrameArea = 512 * 1024;
constexpr const char* kFileSite = "BTLMPF4CDEDWHIL";

} // namespace

CBackVideoFrames::CBackVideoFrames(int stream, std::string tempFolder)
    : m_stream(stream), m_folder(std::move(tempFolder))
{ }

CBackVideoFrames::~CBackVideoFrames() = default;

CIntermReusFile* CBackVideoFrames::File()
{
    if (m_file)
        return m_file.get();
    auto f = std::make_unique<CIntermReusFile>(kFrameArea, 3, 0, 2);
    const uint32_t code = f->CreateUniqueFile(m_folder, CAppInfo().GetShortName(), ".tmp", 5, false);
    if (code != 0) {
        g_MessErr.SetError(kFileSite, code, {}, FormatStr("%s, stream=%d", m_folder.c_str(), m_stream));
        return nullptr;
    }
    // Kept only once created, so after a failure the next Add tries again.
    m_file = std::move(f);
    return m_file.get();
}

bool CBackVideoFrames::Add(const uint8_t* rec, Entry e, uint64_t audioOfs, double offsetSec)
{
    CIntermReusFile* f = File();
    if (!f)
        return false;
    try {
        e.nId = f->WriteBlk(rec, e.nLen);
    } catch (CFileException* x) {
        g_MessErr.SetFileError(kFileSite, x, {}, FormatStr("stream=%d", m_stream));
        delete x;
        return false;
    }
    e.dTime = -1;
    m_window.push_back({e, audioOfs, offsetSec});
    return true;
}

void CBackVideoFrames::EndWindow(const std::function<double(uint64_t)>& timeAt)
{
    // Walking backward with push_front keeps stream order: staged c, d before held e, f gives c,
    // d, e, f.
    for (auto it = m_window.rbegin(); it != m_window.rend(); ++it) {
        it->e.dTime = timeAt(it->audioOfs) + it->offsetSec;
        m_list.push_front(it->e);
    }
    m_window.clear();
}

void CBackVideoFrames::DropWindow()
{
    for (const Staged& s : m_window)
        Free(s.e);
    m_window.clear();
}

bool CBackVideoFrames::HasKey() const
{
    return std::any_of(m_list.begin(), m_list.end(), [](const Entry& e) { return e.bKey; });
}

void CBackVideoFrames::Free(const Entry& e)
{
    if (m_file)
        m_file->FreeBlk(e.nId);
}

bool CBackVideoFrames::SendFromLastKey(const Send& send)
{
    const auto key = std::find_if(m_list.rbegin(), m_list.rend(), [](const Entry& e) { return e.bKey; });
    if (key == m_list.rend())
        return true;
    // With 5 frames and key frames at 0 and 3, the reverse search stops at 3, so rend() - key is 4
    // and from is 3.
    const size_t from = size_t(m_list.rend() - key) - 1;
    m_lastKey = int64_t(m_list[from].nXPos);
    std::vector<uint8_t> rec;
    bool ok = true;
    // Erasing moves the next frame to index from. After a failure the rest of the run is still
    // removed and freed, but not sent.
    while (m_list.size() > from) {
        const Entry e = m_list[from];
        m_list.erase(m_list.begin() + long(from));
        if (ok) {
            try {
                rec.resize(e.nLen);
                m_file->ReadBlk(e.nId, rec.data(), e.nLen);
            } catch (CFileException* x) {
                g_MessErr.SetFileError(kFileSite, x, {}, FormatStr("stream=%d", m_stream));
                delete x;
                ok = false;
            }
            ok = ok && send(e, rec);
        }
        Free(e);
    }
    return ok;
}

void CBackVideoFrames::DropAll()
{
    for (const Entry& e : m_list)
        Free(e);
    m_list.clear();
}

void CBackVideoFrames::Release()
{
    m_list.clear();
    m_window.clear();
    if (m_file)
        m_file->FreeAll();
    // A negative value makes Wants answer true whatever the limit, as before the first hand-off.
    m_lastKey = -1;
}
