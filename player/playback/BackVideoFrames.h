// The video frames of one stream that backward play has read but not yet handed on. The
// reader walks the data stream toward its start in windows, so a stream's frames come in
// parts: each window's frames lie before those already held. Pictures can be decoded only
// from a key frame on, so a run of frames is handed to the stream's output once its key
// frame has been read, the latest run first, each run in its forward order.
//
// The records stay as they were stored (a sealed one enciphered) in an intermediate file
// until they are handed on. Used on the play thread only.
#pragma once
#include "IntermReusFile.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBackVideoFrames {
public:
    struct Entry {
        uint64_t nId = 0;  // block of the frame file
        uint32_t nLen = 0; // the whole record
        bool bKey = false;
        uint64_t nXPos = 0;
        double dTime = -1;       // -1 until the audio of its window is counted
        bool bCompleted = false; // its head lay before the window it was met in
        int nStream = 0;
        bool bSealed = false; // lies in a sealed area
    };
    // Hands one record (its bytes may be changed) to the stream's output; false: failed,
    // error recorded.
    using Send = std::function<bool(const Entry&, std::vector<uint8_t>& rec)>;

    CBackVideoFrames(int stream, std::string tempFolder);
    ~CBackVideoFrames();
    CBackVideoFrames(const CBackVideoFrames&) = delete;
    CBackVideoFrames& operator=(const CBackVideoFrames&) = delete;

    // A frame met in the window being walked (stream order); audioOfs: bytes of one channel
    // walked in the window before it, offsetSec: its time offset. false: the file failed
    // (error recorded).
    bool Add(const uint8_t* rec, Entry e, uint64_t audioOfs, double offsetSec);
    // The window has been walked and its audio starts at the time given by timeAt(audioOfs):
    // its frames go before those held.
    void EndWindow(const std::function<double(uint64_t audioOfs)>& timeAt);
    // Drops the frames of a window that is not kept.
    void DropWindow();

    // The frames before the last handed key frame are wanted now: none handed yet, or the
    // last handed key frame lies at or after the limit.
    bool Wants(uint64_t limit) const { return m_lastKey < 0 || uint64_t(m_lastKey) >= limit; }
    bool HasKey() const;
    bool Empty() const { return m_list.empty(); }
    const std::deque<Entry>& Frames() const { return m_list; }

    // Hands the frames from the latest key frame on and removes them. false: reading a
    // frame back or the hand-off failed (error recorded).
    bool SendFromLastKey(const Send& send);
    // Frames with no key frame before them in the whole stream cannot be decoded.
    void DropAll();
    // Back to the state of a new play.
    void Release();

private:
    struct Staged {
        Entry e;
        uint64_t audioOfs = 0;
        double offsetSec = 0;
    };
    CIntermReusFile* File();
    void Free(const Entry& e);

    int m_stream;
    std::string m_folder;
    std::unique_ptr<CIntermReusFile> m_file;
    std::deque<Entry> m_list; // stream order
    std::vector<Staged> m_window;
    int64_t m_lastKey = -1;
};
