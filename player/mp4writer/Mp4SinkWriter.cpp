/*
 * Muxes encoded audio and video samples into an MP4 file through libavformat, with file access
 * going through callbacks on a POSIX descriptor. The calls must come in the order Create,
 * AddStream for each track, BeginWriting, WriteSample, Finalize. Bytes pass from the muxer through
 * the I/O buffer to WritePacket, which keeps a system error in m_ioError until Finalize reports it
 * as the cause. Discard is the common teardown for success, failure and destruction, and m_fd
 * tells it whether a partial file is still to be removed.
 */
#include "Mp4SinkWriter.h"

#include "AvFail.h"
#include "MuError.h"
#include "Win32Error.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace {

std::atomic<int64_t> g_writeLimit {0};
constexpr int kIoBufferSize = 1 << 16;
const AVRational kUnits100ns {1, 10000000};

bool SysFail(ErPr_ERR_DESCR* d, int err, const char* function, const std::string& arg)
{
    return MU_FAIL(d, hvk::platform::Win32FromErrno(err), function, arg.c_str());
}

bool SetExtradata(AVCodecParameters* par, const std::vector<uint8_t>& blob)
{
    if (blob.empty())
        return true;
    // The buffer must come from libavutil's allocator because avcodec frees it with the
    // parameters; the zeroed padding is there for bitstream readers that read past the end.
    par->extradata = static_cast<uint8_t*>(av_mallocz(blob.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        return false;
    std::memcpy(par->extradata, blob.data(), blob.size());
    par->extradata_size = int(blob.size());
    return true;
}

} // namespace

void CMp4SinkWriter::SetWriteLimitForTest(int64_t bytes)
{
    g_writeLimit = bytes;
}

CMp4SinkWriter::~CMp4SinkWriter()
{
    if (!m_done)
        Discard();
}

void CMp4SinkWriter::Discard()
{
    avformat_free_context(m_fmt);
    m_fmt = nullptr;
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    av_packet_free(&m_packet);
    // An open descriptor means the partial file is still this object's. Finalize sets it to -1
    // before renaming, so the finished file is not touched here.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(PartialName().c_str());
    }
    m_begun = false;
}

int CMp4SinkWriter::WritePacket(void* opaque, uint8_t* buf, int size)
{
    auto* self = static_cast<CMp4SinkWriter*>(opaque);
    // A block that would cross the limit is refused whole: with limit 100000, position 65536 and
    // size 65536 nothing is written and ENOSPC is set.
    if (self->m_limit && self->m_pos + size > self->m_limit)
        self->m_ioError = ENOSPC;
    // write may take only part of the block, so the loop goes on from done. A return of 0 counts
    // as EIO, which keeps the loop from spinning, and an error already set skips it.
    for (int done = 0; !self->m_ioError && done < size;) {
        const ssize_t n = ::write(self->m_fd, buf + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            self->m_ioError = n < 0 ? errno : EIO;
        else
            done += int(n);
    }
    if (self->m_ioError)
        return AVERROR(self->m_ioError);
    self->m_pos += size;
    return size;
}

int64_t CMp4SinkWriter::Seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CMp4SinkWriter*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        return ::fstat(self->m_fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is a libavformat flag that lseek does not know, so it is masked out.
    const off_t at = ::lseek(self->m_fd, off_t(offset), whence & ~AVSEEK_FORCE);
    if (at < 0)
        return AVERROR(errno);
    self->m_pos = at;
    return at;
}

bool CMp4SinkWriter::Create(const std::string& target, ErPr_ERR_DESCR* d)
{
    // This must precede the change of m_target, because Discard derives the name of the file it
    // unlinks from it.
    Discard();
    m_done = false;
    m_target = target;
    m_limit = g_writeLimit;
    m_ioError = 0;
    m_pos = 0;
    const std::string partial = PartialName();
    if (::unlink(partial.c_str()) != 0 && errno != ENOENT)
        return SysFail(d, errno, "DeleteFile", partial);
    m_fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return SysFail(d, errno, "MFCreateSinkWriterFromURL", partial);
    if (const int r = avformat_alloc_output_context2(&m_fmt, nullptr, "mp4", nullptr); r < 0) {
        Discard();
        return AV_FAIL(d, r, "MFCreateSinkWriterFromURL", "mp4");
    }
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    m_io = buffer ? avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, WritePacket, Seek) : nullptr;
    m_packet = av_packet_alloc();
    // Without a context the buffer has no owner and is freed here; otherwise Discard frees it
    // through m_io.
    if (!m_io || !m_packet) {
        if (!m_io)
            av_free(buffer);
        Discard();
        return MU_FAIL(d, MU_NO_MEMORY, "MFCreateSinkWriterFromURL", nullptr);
    }
    m_fmt->pb = m_io;
    m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

int CMp4SinkWriter::AddStream(const CMFMediaType& type, ErPr_ERR_DESCR* d)
{
    AVStream* st = m_fmt ? avformat_new_stream(m_fmt, nullptr) : nullptr;
    if (!st) {
        MU_FAIL(d, MU_NO_MEMORY, "IMFSinkWriter::AddStream", nullptr);
        return -1;
    }
    AVCodecParameters* par = st->codecpar;
    if (type.major == CMFMediaType::Major::Audio) {
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_CODEC_ID_AAC;
        par->sample_rate = int(type.samplesPerSec);
        av_channel_layout_default(&par->ch_layout, int(type.channels));
        par->bit_rate = int64_t(type.avgBytesPerSec) * 8;
        par->frame_size = 1024;
        st->time_base = AVRational {1, int(type.samplesPerSec ? type.samplesPerSec : 48000)};
    } else if (type.major == CMFMediaType::Major::Video) {
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_H264;
        par->width = int(type.width);
        par->height = int(type.height);
        par->bit_rate = type.avgBitRate;
        par->sample_aspect_ratio = AVRational {1, 1};
        st->time_base = AVRational {1, 90000};
        if (type.fpsNum && type.fpsDen)
            st->avg_frame_rate = AVRational {int(type.fpsNum), int(type.fpsDen)};
    } else {
        MU_FAIL(d, 87, "IMFSinkWriter::AddStream", "media type");
        return -1;
    }
    if (!SetExtradata(par, type.blob)) {
        MU_FAIL(d, MU_NO_MEMORY, "IMFSinkWriter::AddStream", nullptr);
        return -1;
    }
    return st->index;
}

bool CMp4SinkWriter::BeginWriting(ErPr_ERR_DESCR* d)
{
    if (!m_fmt)
        return MU_FAIL(d, 87, "IMFSinkWriter::BeginWriting", nullptr);
    if (const int r = avformat_write_header(m_fmt, nullptr); r < 0) {
        Discard();
        return AV_FAIL(d, r, "IMFSinkWriter::BeginWriting", m_target.c_str());
    }
    m_begun = true;
    return true;
}

bool CMp4SinkWriter::WriteSample(int stream, const CMFSample& sample, ErPr_ERR_DESCR* d)
{
    if (!m_begun || stream < 0 || unsigned(stream) >= m_fmt->nb_streams)
        return MU_FAIL(d, 87, "IMFSinkWriter::WriteSample", nullptr);
    // The time base is read back from the stream because avformat_write_header may have changed
    // what AddStream set.
    const AVRational tb = m_fmt->streams[stream]->time_base;
    if (av_new_packet(m_packet, int(sample.Length())) < 0)
        return MU_FAIL(d, MU_NO_MEMORY, "IMFSinkWriter::WriteSample", nullptr);
    if (sample.Length())
        std::memcpy(m_packet->data, sample.Data(), sample.Length());
    m_packet->stream_index = stream;
    // Equal pts and dts mean that samples must arrive without reordered frames. In a 1/90000 time
    // base a stamp of 400000 (40 ms) becomes 3600.
    m_packet->pts = m_packet->dts = sample.hasTime ? av_rescale_q(sample.time, kUnits100ns, tb) : AV_NOPTS_VALUE;
    m_packet->duration = sample.hasDuration ? av_rescale_q(sample.duration, kUnits100ns, tb) : 0;
    if (sample.cleanPoint == 1)
        m_packet->flags |= AV_PKT_FLAG_KEY;
    // The muxer takes over the packet's data and may queue it for interleaving, so a write error
    // can surface only in a later call or in Finalize.
    if (const int r = av_interleaved_write_frame(m_fmt, m_packet); r < 0) {
        av_packet_unref(m_packet);
        return AV_FAIL(d, r, "IMFSinkWriter::WriteSample", m_target.c_str());
    }
    return true;
}

bool CMp4SinkWriter::Finalize(ErPr_ERR_DESCR* d)
{
    if (!m_begun)
        return MU_FAIL(d, 87, "IMFSinkWriter::Finalize", nullptr);
    const int r = av_write_trailer(m_fmt);
    // avio_flush returns nothing; a failure of these last bytes shows only in m_ioError, which is
    // tested next.
    if (r >= 0)
        avio_flush(m_io);
    const std::string partial = PartialName();
    bool ok = true;
    // A system error outranks the muxer's code, being its cause. fsync comes before the rename, so
    // the target name is not given to data that has yet to be synced.
    if (r < 0 || m_ioError)
        ok = m_ioError ? SysFail(d, m_ioError, "IMFSinkWriter::Finalize", m_target)
                       : AV_FAIL(d, r, "IMFSinkWriter::Finalize", m_target.c_str());
    else if (::fsync(m_fd) != 0)
        ok = SysFail(d, errno, "FlushFileBuffers", partial);
    else if (::close(std::exchange(m_fd, -1)) != 0) {
        // The exchange has already cleared m_fd, so Discard would not remove the partial file;
        // this branch and the next do it themselves.
        ok = SysFail(d, errno, "CloseHandle", partial);
        ::unlink(partial.c_str());
    } else if (::rename(partial.c_str(), m_target.c_str()) != 0) {
        ok = SysFail(d, errno, "MoveFileEx", m_target);
        ::unlink(partial.c_str());
    }
    if (!ok) {
        Discard();
        return false;
    }
    m_done = true;
    m_fd = -1;
    Discard();
    return true;
}
