// One libx264 encoding session over libavcodec, shared by the program's H.264 encoders (the
// export's encoder and the MP4 converter): constrained baseline profile, no B-frames,
// sequence and picture parameter sets before every key frame, preset "veryfast" (court video
// runs for hours), key frames only on the interval or where asked (no scene-cut keys); the
// low-latency form adds "zerolatency" and encodes on one thread.
//
// Pictures come in as YUY2 (top-down), RGB24 (bottom-up BGR rows padded to four bytes, as in
// a bitmap), converted through swscale, or planar yuv420p, whose planes libx264 takes straight
// from the caller's memory (it copies them into its own picture before Encode returns). Packets come out in Annex B
// form with the caller's stamps; without B-frames they come out in the order of the pictures.
//
// Every libav result is checked. A failure fills the description (or, without one, throws
// it as the program's media code does). One thread at a time drives a session.
#pragma once
#include "ScalerSource.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct ErPr_ERR_DESCR;

class X264Session {
public:
    enum class Input { Yuy2, Rgb24BottomUp, Yuv420p };

    struct Params {
        int width = 0;  // even, > 0
        int height = 0; // even, > 0
        double fps = 25;
        int64_t bitRate = 0;     // average, bits per second; > 0
        int keyInterval = 0;     // frames from one key frame to the next; 0: the library's default
        bool lowLatency = false; // "zerolatency", one thread
        Input input = Input::Yuy2;
        int64_t timeScale = 10'000'000; // stamp units per second (100 ns by default)
    };

    struct Packet {
        std::vector<uint8_t> data; // Annex B
        int64_t stamp = 0;         // presentation time, the caller's units
        bool key = false;
    };

    X264Session() = default;
    ~X264Session();
    X264Session(const X264Session&) = delete;
    X264Session& operator=(const X264Session&) = delete;

    // True when libavcodec has the libx264 encoder.
    static bool Available();
    // Bytes of one input picture of this size and format (RGB24 rows padded to four bytes).
    static size_t PictureSize(Input input, int width, int height);

    // Opens (again) for the parameters: an open session is closed first.
    bool Open(const Params& params, ErPr_ERR_DESCR* d);
    void Close();
    bool IsOpen() const { return m_ctx != nullptr; }
    const Params& GetParams() const { return m_params; }

    // Encodes one picture of PictureSize() bytes (more is ignored, less fails) with its stamp;
    // forceKey makes it a key frame. Packets ready are appended to out.
    bool Encode(
        const uint8_t* picture, size_t size, int64_t stamp, bool forceKey, std::vector<Packet>& out, ErPr_ERR_DESCR* d);
    // Takes the delayed packets out, until the encoder is empty, and appends them to out.
    // The session takes no pictures after it (open it again for a new stream).
    bool Drain(std::vector<Packet>& out, ErPr_ERR_DESCR* d);
    bool IsDrained() const { return m_drained; }

private:
    bool Fill(const uint8_t* picture, ErPr_ERR_DESCR* d);
    // The caller's yuv420p planes become the frame's, without a copy.
    bool Lend(const uint8_t* picture, ErPr_ERR_DESCR* d);
    bool Send(AVFrame* frame, std::vector<Packet>& out, ErPr_ERR_DESCR* d);
    bool Receive(std::vector<Packet>& out, ErPr_ERR_DESCR* d);

    Params m_params;
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_pkt = nullptr;
    SwsContext* m_sws = nullptr;
    CScalerSource m_source;
    bool m_drained = false;
    std::atomic<bool> m_lent {false}; // the encoder holds the caller's picture
};
