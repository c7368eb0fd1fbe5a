/*
 * Feeds audio and video into up to two MP4 outputs at once, the single file and the current part,
 * encoding them on the way where needed. InitMFWriter settles both stream types first, because
 * each output is created from them. A write call hands its data to a converter,
 * WriteConvertedOutput fetches the finished samples, and WriteSample puts each into both outputs
 * under m_writeLock. Finalize drains the converters before it closes the outputs. A failed
 * conversion or output write ends in Abandon, and only Free or a new InitMFWriter clears that
 * state.
 */
#include "MFWriter.h"

#include "H264Frame.h"
#include "MFHelper.h"
#include "MuError.h"
#include "ReleaseModeDebug.h"
#include "RmdTexts.h"
#include "STLHelper.h"

#include <algorithm>

namespace {

constexpr uint32_t kInvalidParameter = 87;
constexpr int64_t kMfUnits = 10000000; // 100-ns units per second

const char* ProfileName(uint32_t profile)
{
    switch (profile) {
    case 66: return "Baseline";
    case 77: return "Main";
    case 88: return "Extended";
    case 100: return "High";
    default: return "?";
    }
}

std::string Suffix(bool has)
{
    return has ? "" : "-no";
}

} // namespace

MFWriter::MFWriter(CReleaseModeDebug* sink) : m_sink(sink ? sink : &g_ReleaseModeDebProt) { }

MFWriter::~MFWriter()
{
    Free();
    ErPr_ERR_DESCR dropped;
    MFHelperShutdown(&m_started, &dropped);
}

std::string MFWriter::PartFileName(const std::string& prefix, uint32_t part)
{
    return prefix + FormatStr("_%06u", part) + ".mp4";
}

bool MFWriter::HasPcmAudio() const
{
    return m_out.hasAudio && m_out.audioFormat && m_out.audioFormat->wFormatTag == WAVE_FORMAT_PCM;
}

void MFWriter::DiscardOutputs()
{
    m_fileWriter.reset(); // an unfinalised writer removes its partial file
    m_partWriter.reset();
}

// Clearing m_initialised makes further write calls fail at their first check; m_failed stays set
// until Free.
void MFWriter::Abandon()
{
    DiscardOutputs();
    m_initialised = false;
    m_failed = true;
}

// Clears the types, counters, indexes and failure mark of a run; m_out, the source positions and
// m_started keep their values.
void MFWriter::Free()
{
    m_failed = false;
    m_audioConv.Close();
    m_videoConv.Free();
    DiscardOutputs();
    m_audioType = CMFMediaType();
    m_videoType = CMFMediaType();
    m_audioIndex = m_videoIndex = -1;
    m_initialised = false;
    m_audioSamples = m_videoSamples = m_videoKeys = m_videoNonKeys = 0;
    m_lastAudioEnd = m_lastVideoTime = -1;
    m_partNumber = 0;
    m_partStart = 0;
}

bool MFWriter::PrepareAudioType(ErPr_ERR_DESCR* d)
{
    const auto bytes = m_out.audioFormat ? WFmtToBytes(*m_out.audioFormat) : std::vector<uint8_t>();
    // Logged before the check below, so that a refused format can still be read in the log.
    m_sink->Print(0, " A: [%s]->%u bit/s", bytes.empty() ? "NULL" : RmdWaveFmtText(bytes.data(), bytes.size()).c_str(),
        m_out.audioBitRate);
    // Only PCM can be encoded: another format would give a stream that never gets a sample.
    if (!HasPcmAudio())
        return MU_FAIL(d, kInvalidParameter, "InitMFWriter", "audio format");
    if (!m_audioConv.InitAacEncoder(m_sink, d)
        || !m_audioConv.InitAudioEncoder(&*m_out.audioFormat, m_out.audioBitRate, d))
        return false;
    m_audioType = m_audioConv.OutputType();
    return true;
}

bool MFWriter::PrepareVideoType(ErPr_ERR_DESCR* d)
{
    const auto& h = m_out.videoFormat;
    const std::string rate
        = m_out.videoBitRate ? FormatStr("Br%u", m_out.videoBitRate) : FormatStr("Q%u", m_out.quality);
    m_sink->Print(0, " V: [%s]->%u fps, %s, prfl=%u=%s, reenc=%s, seqhlen=%u", RmdBmpHeaderText(h).c_str(),
        m_out.frameRate, rate.c_str(), m_out.profile, ProfileName(m_out.profile), m_out.passThrough ? "no" : "yes",
        unsigned(m_out.seqHeader.size()));
    // Nothing is encoded in this case, so the type comes from the caller's header and frame rate,
    // with the caller's parameter sets as its blob.
    if (m_out.passThrough) {
        if (!MakeH264WriterType(h, m_out.frameRate, 0xFFFFFFFFu, m_videoType, d))
            return false;
        m_videoType.blob = m_out.seqHeader;
        return true;
    }
    m_videoConv.SetProfile(m_out.profile);
    m_videoConv.SetBitRate(m_out.videoBitRate);
    if (!m_videoConv.ListEncoders(0, m_sink, d)
        || !m_videoConv.InitMFEncoder(0, &h, nullptr, m_out.frameRate, m_out.quality, 0, d))
        return false;
    m_videoType = m_videoConv.CompressedType();
    return true;
}

std::unique_ptr<CMp4SinkWriter> MFWriter::CreateSinkWriter(const std::string& name, ErPr_ERR_DESCR* d)
{
    auto writer = std::make_unique<CMp4SinkWriter>();
    if (!writer->Create(name, d))
        return nullptr;
    // Audio first, so that every file of one writer numbers its streams alike.
    if (m_out.hasAudio) {
        // Only the first file after Free sets m_audioIndex, which WriteSample then uses for the
        // single file and the parts alike.
        const int index = writer->AddStream(m_audioType, d);
        if (index < 0)
            return nullptr;
        if (m_audioIndex < 0)
            m_audioIndex = index;
    }
    if (m_out.hasVideo) {
        const int index = writer->AddStream(m_videoType, d);
        if (index < 0)
            return nullptr;
        if (m_videoIndex < 0)
            m_videoIndex = index;
    }
    if (!writer->BeginWriting(d))
        return nullptr;
    return writer;
}

bool MFWriter::InitMFWriter(const CMFWriterOut& out, ErPr_ERR_DESCR* d)
{
    if (out.debugSink)
        m_sink = out.debugSink;
    if (!MFHelperStartup(&m_started, d))
        return false;
    Free();
    m_audioInPart = m_videoInPart = false;
    m_out.CopyFrom(out);
    m_sink->Print(0, "InitMFWriter: f=[%s]", m_out.fileName.c_str());
    if (!m_out.partPrefix.empty())
        m_sink->Print(0, " pd=%i pf=[%s]", m_out.partDuration, m_out.partPrefix.c_str());
    // The chain fixes the order: types first, since CreateSinkWriter adds them as streams, then
    // the single file, then part 1. Both outputs are dropped if a later step fails.
    const bool ok = (!m_out.hasAudio || PrepareAudioType(d)) && (!m_out.hasVideo || PrepareVideoType(d))
        && (m_out.fileName.empty() || (m_fileWriter = CreateSinkWriter(m_out.fileName, d)))
        && (m_out.partPrefix.empty() || StartNextPart(d));
    if (!ok) {
        DiscardOutputs();
        return false;
    }
    m_initialised = true;
    return true;
}

bool MFWriter::StartNextPart(ErPr_ERR_DESCR* d)
{
    // The old part is closed before the number rises, because FinishPart passes m_partNumber to
    // the callback. On the first call there is no part and FinishPart just returns true.
    if (!FinishPart(d))
        return false;
    ++m_partNumber;
    m_partWriter = CreateSinkWriter(PartFileName(m_out.partPrefix, m_partNumber), d);
    return bool(m_partWriter);
}

bool MFWriter::FinishPart(ErPr_ERR_DESCR* d)
{
    if (!m_partWriter)
        return true;
    if (!m_partWriter->Finalize(d))
        return false;
    // The part is finalised and its writer gone before the callback runs. WriteSample moves
    // m_partStart only afterwards, so the callback still gets the start of the finished part. A
    // false from it fails the write or Finalize that led here.
    m_partWriter.reset();
    if (!m_out.partCallback)
        return true;
    if (!m_out.partCallback->PartDone(m_partNumber, m_partStart, m_firstSourcePos, d))
        return false;
    m_firstSourcePos = 0;
    return true;
}

// A position of 0 or less leaves the last one standing. With 500, 0, 700 the last goes 500, 500,
// 700 while the first stays 500; once FinishPart has zeroed the first, a call with 0 sets it to
// 700.
void MFWriter::NoteSourcePos(int64_t pos)
{
    if (pos > 0)
        m_lastSourcePos = pos;
    if (m_firstSourcePos == 0)
        m_firstSourcePos = m_lastSourcePos;
}

bool MFWriter::WriteAudioData(const uint8_t* pcm, uint32_t length, int64_t sourcePos, ErPr_ERR_DESCR* d)
{
    if (!m_initialised || !HasPcmAudio())
        return MU_FAIL(d, kInvalidParameter, "MFWriter::WriteAudioData", nullptr);
    NoteSourcePos(sourcePos);
    if (m_audioConv.SubmitToConversion(pcm, length, d) && WriteConvertedOutput(Kind::Audio, d))
        return true;
    Abandon();
    return false;
}

bool MFWriter::WriteVideoData(const uint8_t* frame, uint32_t length, int64_t time, int64_t sourcePos, ErPr_ERR_DESCR* d)
{
    if (!m_initialised || !m_out.hasVideo || m_out.passThrough)
        return MU_FAIL(d, kInvalidParameter, "MFWriter::WriteVideoData", nullptr);
    NoteSourcePos(sourcePos);
    if (m_videoConv.SubmitToConversion(frame, length, time, 0, d) && WriteConvertedOutput(Kind::Video, d))
        return true;
    Abandon();
    return false;
}

bool MFWriter::WriteVideoData(const uint8_t* unit, uint32_t length, int64_t time, int64_t duration, bool key,
    int64_t sourcePos, ErPr_ERR_DESCR* d)
{
    if (!m_initialised || !m_out.hasVideo || !m_out.passThrough)
        return MU_FAIL(d, kInvalidParameter, "MFWriter::WriteVideoData", nullptr);
    NoteSourcePos(sourcePos);
    MFSamplePtr sample = CreateSampleWithBuffer(CreateMemoryBuffer(unit, length, d), d);
    // No output has been touched yet, so the writer stays usable and Abandon is not called.
    if (!sample)
        return false;
    sample->SetSampleTime(time);
    sample->SetSampleDuration(duration);
    // With video present, WriteSample begins a new part only at cleanPoint 1, so this flag decides
    // where parts can be cut.
    if (key)
        sample->cleanPoint = 1;
    LogSample(Kind::Video, *sample);
    if (WriteSample(Kind::Video, *sample, d))
        return true;
    Abandon();
    return false;
}

bool MFWriter::WriteConvertedOutput(Kind kind, ErPr_ERR_DESCR* d)
{
    // One submitted block may yield no sample or several. A false fetch is an error, while success
    // with an empty sample means nothing more for now and ends the loop. After a Drain the same
    // loop collects the tail.
    for (;;) {
        MFSamplePtr sample;
        const bool fetched
            = kind == Kind::Audio ? m_audioConv.GetConvertedData(sample, d) : m_videoConv.FetchOutputSample(sample, d);
        if (!fetched)
            return false;
        if (!sample)
            return true;
        LogSample(kind, *sample);
        if (!WriteSample(kind, *sample, d))
            return false;
    }
}

bool MFWriter::WriteSample(Kind kind, const CMFSample& sample, ErPr_ERR_DESCR* d)
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    const bool clean = sample.cleanPoint == 1;
    const int64_t time = sample.hasTime ? sample.time : 0;
    const int index = kind == Kind::Audio ? m_audioIndex : m_videoIndex;
    if (m_fileWriter && !m_fileWriter->WriteSample(index, sample, d))
        return false;
    if (m_out.partPrefix.empty())
        return true;
    // In 100-ns units: a part starting at 0 with partDuration 10 ends at 100000000. A clean frame
    // at exactly that time still belongs to it; one at 100400000 can open the next part, whose end
    // is then 200400000.
    const int64_t partEnd = m_partStart + int64_t(m_out.partDuration) * kMfUnits;
    // With video, a cut may fall only on a clean video frame; with audio alone any sample will do.
    const bool eligible = !m_out.hasVideo || (kind == Kind::Video && clean);
    // Each part holds both kinds of the output before the next begins.
    const bool full = (!m_out.hasAudio || m_audioInPart) && (!m_out.hasVideo || m_videoInPart);
    if (eligible && time > partEnd && full) {
        if (!StartNextPart(d))
            return false;
        // The sample that caused the cut is written below as the first of the new part.
        m_partStart = time;
        m_audioInPart = m_videoInPart = false;
    }
    (kind == Kind::Audio ? m_audioInPart : m_videoInPart) = true;
    return !m_partWriter || m_partWriter->WriteSample(index, sample, d);
}

void MFWriter::LogSample(Kind kind, const CMFSample& sample)
{
    bool early = false;
    int counter;
    if (kind == Kind::Audio) {
        m_lastAudioEnd = sample.time + sample.duration;
        counter = ++m_audioSamples;
    } else {
        m_lastVideoTime = sample.time;
        counter = ++m_videoSamples;
        // The first two clean and the first two other video samples are logged and dumped even
        // with both log flags off.
        early = (sample.cleanPoint == 1 ? ++m_videoKeys : ++m_videoNonKeys) <= 2;
    }
    if (!m_out.logSamples && !m_out.dumpSamples && !early)
        return;
    const char* key = sample.cleanPoint < 0 ? "no key attr" : sample.cleanPoint ? "Key" : "nokey";
    // V-A is the last video time less the end of the last audio: 20000000 and 19000000 print as
    // 0.100. Before a stream's first sample its -1 counts as practically zero.
    m_sink->Print(0, "Frame %s %i: %s, len %i, time %5.3f%s dur %5.3f%s, V-A %4.3f", kind == Kind::Audio ? "A" : "V",
        counter - 1, key, int(sample.Length()), double(sample.time) / kMfUnits, Suffix(sample.hasTime).c_str(),
        double(sample.duration) / kMfUnits, Suffix(sample.hasDuration).c_str(),
        double(m_lastVideoTime - m_lastAudioEnd) / kMfUnits);
    if (!m_out.dumpSamples && !early)
        return;
    if (kind == Kind::Video) {
        CH264Frame::DumpNals(sample.Data(), sample.Length(), m_sink);
        return;
    }
    std::string hex = "Smpl: ";
    for (uint32_t i = 0; i < std::min<uint32_t>(sample.Length(), 16); ++i)
        hex += FormatStr("%02X ", sample.Data()[i]);
    m_sink->Print(0, "%s", hex.c_str());
}

bool MFWriter::Finalize(ErPr_ERR_DESCR* d)
{
    // Tested before m_initialised, because Abandon clears that too and the next check would then
    // report success.
    if (m_failed) // the outputs were removed when the write failed
        return MU_FAIL(d, MU_E_FAIL, "MFWriter::Finalize", "an earlier write failed");
    if (!m_initialised)
        return true;
    m_initialised = false;
    // Samples still held in the encoders must reach the outputs before these are finalised, and
    // they may even start one more part. FinishPart then closes the last part and reports it.
    const bool ok = (!HasPcmAudio() || (m_audioConv.Drain(d) && WriteConvertedOutput(Kind::Audio, d)))
        && (!m_out.hasVideo || m_out.passThrough || (m_videoConv.Drain(d) && WriteConvertedOutput(Kind::Video, d)))
        && (!m_fileWriter || m_fileWriter->Finalize(d)) && FinishPart(d);
    if (!ok)
        DiscardOutputs();
    return ok;
}

// SPS (7) and PPS (8) may come in either order, and other units ahead of them are passed over. A
// delimiter at 0, SPS at 6, PPS at 30 and slice at 40 give offset 6 and length 34. Another unit
// after only one of the two gives 0, and so does data that ends with the parameter sets, as the
// length is measured up to the unit that follows.
int FindH264SeqHeader(const uint8_t* data, uint32_t length, uint32_t* offset, uint32_t* seqLength)
{
    if (!data || !length)
        return 0;
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t sps = kNone, pps = kNone;
    CH264Frame::NAL nal;
    while (CH264Frame::GetNextNal(data, length, CH264Frame::kAnnexB, nal, nal, true)) {
        if (nal.type == 7)
            sps = nal.offset;
        else if (nal.type == 8)
            pps = nal.offset;
        else if (sps != kNone && pps != kNone) {
            const uint32_t first = std::min(sps, pps);
            if (offset)
                *offset = first;
            if (seqLength)
                *seqLength = nal.offset - first;
            return 1;
        } else if (sps != kNone || pps != kNone)
            return 0;
    }
    return 0;
}
