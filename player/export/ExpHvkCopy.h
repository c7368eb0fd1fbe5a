// One recording copy export: the plan (exact or partial copy, interval, kept channels and
// streams, sealed-area handling), the beginning of the new container, its data stream, the
// attachments and the closing chunks. The copy is written under a temporary name beside the
// target and renamed into place when complete; a failure or a cancel leaves no file.
//
// A partial copy parses the recording's data stream: sample frames keep the bytes of the
// kept channels, sealed data is deciphered and enciphered again as the copy's sealed areas
// ask, marks and channel-layout records are carried over and video frame records of the kept
// streams are renumbered. Parsed entries wait in an output queue (sample frames in batches
// in a block file) until their turn to be written.
#pragma once
#include "CryptData.h"
#include "ExpHvkRecode.h"
#include "ExpTarget.h"
#include "HvkBase.h"
#include "IntermReusFile.h"
#include "WorkBook.h"
#include "WorkPtc.h"
#include "WorkFile.h"
#include "WorkTabl.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CExpHvkCopy {
public:
    CExpHvkCopy(CWorkFile& wf, const CWorkFile::ExpHvkPrm& prm);
    ~CExpHvkCopy();
    CExpHvkCopy(const CExpHvkCopy&) = delete;
    CExpHvkCopy& operator=(const CExpHvkCopy&) = delete;

    // 1 written, 0 cancelled, -1 failed (the error in g_MessErr).
    int Run();

    // What the plan decided (tests read it).
    bool IsPartial() const { return m_partial; }
    // The decoders of streams encoded again (none: the selector's).
    void SetDecoderFactory(CExpHvkRecode::MakeDecoder make) { m_makeDecoder = std::move(make); }

private:
    // One entry of the output queue.
    struct QueueEntry {
        enum Kind { Samples = 0, Mark = 1, Video = 2, Layout = 3 };
        Kind kind = Samples;
        uint64_t block = 0;          // in the queue file (samples, layout)
        uint32_t length = 0;         // bytes of the block or of the video payload
        uint32_t frames = 0;         // samples: frames in the batch
        bool sealed = false;         // sealed in the copy (samples, video) or a sealed mark
        bool recode = false;         // video: the decoded picture is encoded again
        uint8_t stream = 0;          // video: output number
        uint64_t pos = 0;            // video: payload position in the source data stream
        std::vector<uint8_t> header; // video: the record's header as written
        uint32_t chnl = 0;           // layout: the part-time channel's bit
        uint32_t event = 0;          // layout: the recording's event of the record
        bool start = false;          // layout: the channel joins
    };

    // The plan.
    int Plan();
    bool PlanInterval();
    void PlanStreams();
    // The beginning of the copy: meta record, docket, fixed notes, bookmark model.
    bool BuildMeta(CHvkMeta& meta);
    bool BuildCrypt(CHvkMeta& meta);
    bool WriteBeginning();
    bool BuildBookModel();
    // The data stream.
    int CopyData();
    int CopyExact(uint64_t from);
    int ParseBlock(uint64_t blockPos, uint32_t have, bool atEnd, uint32_t* used);
    int ParseVideo(const uint8_t* p, uint64_t pos, uint32_t length);
    bool OpenRecode(const std::string& folder);
    bool PassFrame(QueueEntry& e, bool key, bool crypt);
    void TakeFrame(uint8_t* frame, uint64_t pos);
    bool FlushBatch();
    bool QueueBlock(QueueEntry::Kind kind, const uint8_t* data, uint32_t n, uint32_t frames, bool sealed);
    int WriteQueue();
    bool WriteSamples(const QueueEntry& e);
    bool PutSamples(const uint8_t* data, uint32_t length, uint32_t frames, bool sealed);
    void SetPresent(uint32_t mask);
    int WriteVideo(const QueueEntry& e);
    int TakeVideo(const QueueEntry& e);
    bool WriteRecord(const QueueEntry& e, const uint8_t* data, uint32_t size, bool key);
    double AudioQueuedMs() const;
    void NoteSealState(bool sealed);
    bool Out(const uint8_t* data, size_t n);
    bool FlushOut();
    // The part-time channels of a partial copy.
    bool StartChannels();
    int TakeLayout(const uint8_t* doc, uint32_t len, uint32_t changed, uint64_t pos);
    int LayoutDecoder(uint32_t bit, bool start);
    bool WriteLayout(const QueueEntry& e);
    bool EndChannels();
    bool CopyPtcItem(uint32_t bit);
    bool WritePtcRecord(uint32_t bit, uint32_t event, bool start, const char* site);
    // The attachments and the closing chunks.
    int CopyAttachments();
    bool CopyOneAttachment(uint32_t id);
    bool CloseData();
    void RebuildSealMarks();
    bool WriteTail();
    int CopyContent();
    // The result.
    int Finish(int result);
    bool Cancelled();
    void Progress(uint64_t done);
    bool DataFail(const char* site, uint64_t pos, const char* what);

    CWorkFile& m_wf;
    CWorkFile::ExpHvkPrm m_prm;
    std::string m_paramLine;
    uint32_t m_version = 0;
    // Plan.
    bool m_partial = false, m_decipher = false, m_hasVideo = false;
    bool m_keepSeal = false; // sealed data read plain is sealed again in the copy
    bool m_reencode = false; // the copy begins between key frames: video is encoded again
    uint32_t m_keptMask = 0;
    int m_keptCount = 0;
    uint32_t m_videoMask = 0;
    std::array<int, 32> m_outStream {};
    double m_beginSec = 0, m_endSec = -1;
    uint64_t m_b = 0, m_e = 0, m_k = 0;
    // The copy.
    CHvkBase m_out;
    CExpTarget m_target; // written under its work name, put in place when complete
    CWorkBook m_book;
    CWorkTabl m_tabl;
    CryptDataCtx m_crypt {};
    // Running state of the data phase.
    uint32_t m_block = 0;       // BA
    uint32_t m_presentMask = 0; // channels present at the parse position
    uint32_t m_frameBytes = 0;  // bytes of a sample frame of those channels
    uint64_t m_p1 = 0, m_p2 = 0;
    uint64_t m_outPos = 0;
    uint32_t m_csum = 0;
    bool m_lastSealed = false;
    bool m_sealedSkipped = false;
    std::array<bool, 32> m_keyTaken {};
    std::vector<std::pair<uint64_t, uint64_t>> m_sealChanges; // (time-line, data position)
    std::vector<BookArea> m_srcSeal;                          // the recording's sealed areas
    uint32_t m_baseMask = 0;
    uint64_t m_dataEnd = 0, m_flushed = 0;
    bool IsSrcSealed(uint64_t pos) const;
    std::vector<uint8_t> m_read, m_batch, m_outBuf, m_payload, m_pending;
    size_t m_batchLen = 0; // bytes of the batch in m_batch
    uint32_t m_batchFrames = 0;
    bool m_batchSealed = false;
    std::unique_ptr<CIntermReusFile> m_queueFile;
    std::unique_ptr<CExpHvkRecode> m_recode;
    CExpHvkRecode::MakeDecoder m_makeDecoder;
    std::unique_ptr<CWorkPtc> m_copyPtc; // the copy's part-time channels
    bool m_ptcStarted = false;           // the channels active at the begin are written
    bool m_drained = false;              // every decoder has handed over its pictures
    std::vector<uint8_t> m_encoded;
    std::deque<QueueEntry> m_queue;
    uint64_t m_total = 0;
};
