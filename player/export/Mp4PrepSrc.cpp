/*
 * Builds the parts of one export track, appending each part to the list before its source is
 * filled, so the list owns it even if the work then fails or is cancelled. For video, Body either
 * encodes the whole stream again as one part or walks the records from BuildTimeline, making a
 * black part or calling VideoRecord, which splits a record into title, passed-through and
 * encoded-again pieces. These methods share one Run: F and B place the next part, u and S say
 * which frame comes next. A result of 1 goes on, 0 stops as cancelled, and a negative one stops as
 * failed.
 */
#include "Mp4PrepSrc.h"

#include "ExpDataProc.h"
#include "ExpMp4Prm.h"
#include "ExpPtcPos.h"
#include "File64.h"
#include "FileException.h"
#include "MessError.h"
#include "VideoFilePrm.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

// Rounds in two steps, first to tenths of a millisecond, then to whole ones. Because 0.49 is added
// and not 0.5, an exact half goes down: 1.5 ms gives 15 tenths, then 1.99, cut to 1, while 1.6 ms
// gives 2.09, cut to 2. The result is unsigned, so a negative time has to be sorted out by the
// caller first.
uint32_t CMp4PrepSrc::R(double seconds)
{
    const double y = seconds * 1000;
    return uint32_t(std::trunc(std::trunc(y * 10 + 0.49) / 10 + 0.49));
}

void CMp4PrepSrc::Log(const std::string& text) const
{
    char head[32];
    std::snprintf(head, sizeof head, "Mp4Prep[%d]: ", m_logIndex);
    m_err->Prot(head + text);
}

// The kind name is read through part.src, so the source must already have been moved into the
// part.
void CMp4PrepSrc::Announce(const _Mp4ElPart& part, bool all) const
{
    char line[160];
    std::snprintf(line, sizeof line, "create %s [%u, %u]%s\r\n", part.src->GetKindName(), part.start, part.end,
        all ? "re-encode all" : "");
    Log(line);
}

// The part ends at the play time worked out from the file's size and fmt, plus the lengths of the
// blacked-out intervals: 60 s of audio and one interval of 2 s end at 62000. A null empty adds
// nothing; the other pointers are required.
int CMp4PrepSrcA::InitAudioData(CFile64* audio, const WAVEFORMATEX* fmt, CExpMp4Prm* prm,
    const ExportArea::structExpEmpty* empty, Mp4ElParts* parts)
{
    if (!audio || !fmt || !prm || !parts) {
        m_err->SetError("CN95RE266S00QN7", 87);
        return -1;
    }
    double seconds = 0;
    try {
        seconds = WFmtBytesToSec(fmt, int64_t(audio->GetLength64()), -1);
    } catch (CFileException* e) {
        // The exception arrives as a pointer, so this handler must delete it once it has been
        // recorded.
        m_err->SetFileError("TRCDJ9WTCKSHGDB", e);
        delete e;
        return -1;
    }
    if (empty)
        for (double l : empty->length)
            seconds += l;
    auto part = std::make_unique<_Mp4ElPart>();
    part->end = R(seconds);
    auto src = std::make_unique<CMp4ElSrcFile>(m_err, m_proc, CMp4ElSrc::stpAudio);
    // A plain pointer is kept because ownership moves to the part, and then to the list, before
    // the source is used below.
    CMp4ElSrcFile* file = src.get();
    part->src = std::move(src);
    Announce(*part);
    parts->push_back(std::move(part));
    const int r = file->CreateAudioPart(m_folder, m_prefix, audio, fmt, prm, empty);
    if (r < 0)
        m_err->AddPoint("1HAMRQSIMV9Q38Y");
    return r < 0 ? -1 : r;
}

// ---- video ----

struct CMp4PrepSrcV::Run {
    CFile64* data;
    const Exp::SrcCadrList* frames;
    const CVideoFilePrm* desc;
    int stream;
    const WAVEFORMATEX* fmt;
    uint32_t audioMs;
    CExpMp4Prm* prm;
    const ExportArea::structExpPos* pos;
    const ExportArea::structExpEmpty* empty;
    // May be null; the stream then counts as active throughout and no title parts are made.
    const Exp::CPtcPos* active;
    bool redraw;
    Mp4ElParts* parts;
    // Audio length plus the blacked-out lengths, in milliseconds; the progress shares are taken
    // from it.
    uint32_t total = 0;
    // A part starts in output time at F + B. Making pieces of recorded frames or title moves F,
    // making black parts moves B.
    uint32_t F = 0, B = 0; // frame-time position, black offset
    int64_t S = 0;         // where the next frame search starts
    // Both ends are inclusive indexes into frames. FramePiece moves u forward, so a later active
    // span of the same record goes on where the previous one stopped.
    int64_t u = 0, v = -1; // the current record's frames
    int32_t Time(int64_t i) const { return (*frames)[size_t(i)].time; }
    const Exp::_SrcCadrInf& At(int64_t i) const { return (*frames)[size_t(i)]; }
};

// Joins the export intervals and the blacked-out ones into one list sorted by start, then closes
// the holes between them. With intervals 2 s to 5 s and 8 s to open, total 9000 and nothing
// blacked out, the raw records are 2000-5000 and 8000-14000, and the result is 0-3000 and
// 3000-9000.
std::vector<CMp4PrepSrcV::_Part> CMp4PrepSrcV::BuildTimeline(
    const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty* empty, uint32_t total)
{
    std::vector<_Part> t;
    uint32_t gap = 0, prevEnd = 0;
    for (int i = 0; i < pos.Count(); ++i) {
        const uint32_t start = R(pos.secBgn[size_t(i)]);
        // Adds up the time left out before and between the intervals. An open end, given as a
        // negative value, lies that much later than total: in the example above 2000 + 3000 + 9000
        // = 14000.
        gap += start - prevEnd;
        const uint32_t end = pos.secEnd[size_t(i)] < 0 ? gap + total : R(pos.secEnd[size_t(i)]);
        t.push_back({start, end, -1});
        prevEnd = end;
    }
    if (empty)
        for (int j = 0; j < empty->Count(); ++j)
            t.push_back({R(empty->start[size_t(j)]), R(empty->start[size_t(j)] + empty->length[size_t(j)]), j});
    // The sort is stable, so at equal starts a video record stays ahead of a blacked-out one, as
    // they were added.
    std::stable_sort(t.begin(), t.end(), [](const _Part& a, const _Part& b) { return a.start < b.start; });
    uint32_t prev = 0;
    for (_Part& p : t) {
        // The record moves left to the previous end and keeps its length. The end is corrected
        // first because the shift is computed from the old start. A record that begins before the
        // previous end stays where it is.
        if (p.start >= prev) {
            p.end -= p.start - prev;
            p.start = prev;
        }
        prev = p.end;
    }
    return t;
}

int CMp4PrepSrcV::InitVideoData(CFile64* data, const Exp::SrcCadrList* frames, const CVideoFilePrm* desc, int stream,
    const WAVEFORMATEX* fmt, uint32_t audioMs, CExpMp4Prm* prm, const ExportArea::structExpPos* pos,
    const ExportArea::structExpEmpty* empty, const Exp::CPtcPos* active, bool redraw, Mp4ElParts* parts)
{
    if (!data || !frames || !desc || !fmt || !prm || !pos || !parts) {
        m_err->SetError("B6PGCHXUV1CWXIM", 87);
        return -1;
    }
    m_logIndex = stream;
    Run r {data, frames, desc, stream, fmt, audioMs, prm, pos, empty, active, redraw, parts};
    const bool keepReencode = prm->reencode;
    // Swapping in null and then putting the result back is how the current step pointer is read,
    // so that it can be restored after Body has detached it.
    int* steps = m_proc->SwapStepIndex(nullptr);
    m_proc->SwapStepIndex(steps);
    const int res = Body(r);
    // Body sets reencode to true on both of its paths. The caller's value is put back whatever the
    // result, since the same prm decides, for a later stream, whether it may be passed through.
    prm->reencode = keepReencode;
    m_proc->SwapStepIndex(steps); // back when the part making had it detached
    m_proc->SetProgressWeight(0, 0);
    return res;
}

int CMp4PrepSrcV::Body(Run& r)
{
    double black = 0;
    if (r.empty)
        for (double l : r.empty->length)
            black += l;
    r.total = r.audioMs + R(black);
    // Pictures drawn again (to the size limit) cannot pass through: no part could be copied
    // at the size the others are drawn at.
    if (r.prm->reencode || r.redraw || (r.prm->probeMask >> r.stream & 1)) {
        CMp4ElSrcFile* f = nullptr;
        {
            auto src = std::make_unique<CMp4ElSrcFile>(m_err, m_proc, CMp4ElSrc::stpRecode);
            f = src.get();
            Announce(Append(r, 0, r.total, std::move(src)), true);
        }
        r.prm->reencode = true;
        const int res = f->CreateRecodedPart(m_folder, m_prefix, r.fmt, r.audioMs, r.data, r.frames, r.desc, r.stream,
            r.prm, r.redraw, r.empty, r.active);
        if (res < 0)
            m_err->AddPoint("U9WWLJZIHUED69B");
        return res < 0 ? -1 : res;
    }
    r.prm->reencode = true;
    const std::vector<_Part> timeline = BuildTimeline(*r.pos, r.empty, r.total);
    char line[128];
    std::snprintf(line, sizeof line, "vid[%d] raw intervals (sec): %d\r\n", r.stream, int(timeline.size()));
    std::string text = line;
    for (const _Part& p : timeline) {
        std::snprintf(line, sizeof line, "%s: %0.3f - %0.3f\r\n", p.kind == -1 ? "video" : "black", p.start / 1000.0,
            p.end / 1000.0);
        text += line;
    }
    Log(text);
    // The parts below count no steps of their own.
    if (int* steps = m_proc->SwapStepIndex(nullptr))
        std::atomic_ref<int>(*steps).fetch_add(1);
    for (size_t i = 0; i < timeline.size(); ++i) {
        const _Part& rec = timeline[i];
        int res = 1;
        if (rec.kind >= 0) {
            auto src = std::make_unique<CMp4ElSrcFile>(m_err, m_proc, CMp4ElSrc::stpDCut);
            CMp4ElSrcFile* f = src.get();
            const _Mp4ElPart& part = Append(r, rec.start, rec.end, std::move(src));
            Announce(part);
            ProgressStep(r, part);
            res = f->CreateBlackPart(m_folder, m_prefix, rec.end - rec.start, r.fmt, r.desc, r.prm, r.empty, rec.kind);
            if (res < 0)
                m_err->AddPoint("731UR0Y7UMWLI8I");
            // Video records after this one subtract the longer offset to get back to frame time.
            r.B += rec.end - rec.start;
        } else
            res = VideoRecord(r, rec, i + 1 == timeline.size());
        if (res != 1)
            return res < 0 ? -1 : 0;
    }
    return 1;
}

int CMp4PrepSrcV::VideoRecord(Run& r, const _Part& rec, bool last)
{
    // Output time is turned into frame time, with the end exclusive. The last record gets one
    // millisecond more so that a frame exactly at its end still belongs to it: 3000-9000 with B at
    // 1000 becomes 2000-8000, or 2000-8001 for the last.
    const uint32_t pos = rec.start - r.B, o = rec.end - r.B + (last ? 1 : 0);
    int64_t first = -1, lastFound = -1, pending = -1;
    for (int64_t i = r.S; i < int64_t(r.frames->size()); ++i) {
        const int32_t t = r.Time(i);
        if (t == Exp::_SrcCadrInf::kNoTime) {
            if (pending < 0)
                pending = i;
            continue;
        }
        // Times are taken to rise with the index, so the first one at or past the end closes the
        // search.
        if (uint32_t(t) >= o)
            break;
        if (uint32_t(t) < pos) {
            pending = -1;
            continue;
        }
        lastFound = i;
        if (pending >= 0)
            first = pending;
        else if (first < 0)
            first = i;
    }
    r.S = lastFound >= 0 ? lastFound + 1 : 0;
    // Without an active list there is no title to fall back on, so a record with no timed frame is
    // an error.
    if (lastFound < 0 && !r.active) {
        char t[64];
        std::snprintf(t, sizeof t, "pos: %u-%u", pos, o);
        m_err->SetError("D8GWAUBHP2XM45B", 13, {}, t);
        return -1;
    }
    int res = 1;
    if (lastFound < 0) {
        // No frame at all while the stream's channel comes and goes: the title stands in.
        res = InactivePiece(r, pos, o);
    } else {
        r.u = first, r.v = lastFound;
        if (!r.active)
            res = FramePiece(r, o);
        else {
            std::vector<std::pair<uint32_t, uint32_t>> spans;
            for (const Exp::_PosPrm& p : r.active->pos) {
                // The division brings the span to milliseconds, the unit of pos and o.
                const uint32_t s = uint32_t(p.begin / 10000), e = uint32_t(p.end / 10000);
                // Keeps spans that overlap the record; one that merely touches it, ending at pos
                // or starting at o, is dropped.
                const bool keep
                    = (s >= pos && s < o) || (e > pos && e <= o) || (pos > s && pos < e) || (o > s && o < e);
                if (keep)
                    spans.emplace_back(s, e);
            }
            // Walks the spans in list order and fills the holes with titles. For a record 0-10000
            // and a span 2000-5000 this gives a title to 2000, frames to 5000 and a title to
            // 10000.
            uint32_t at = pos;
            for (const auto& [s, e] : spans) {
                if (res == 1 && at < s) {
                    res = InactivePiece(r, at, s);
                    at = s;
                }
                if (res == 1) {
                    const uint32_t end = std::min(e, o);
                    res = FramePiece(r, end);
                    at = end;
                }
            }
            if (res == 1 && at < o)
                res = InactivePiece(r, at, o);
        }
    }
    // Frame pieces end at a frame's time, not at the record's end, so F is set to the end here to
    // keep such differences from adding up over the records.
    r.F = o;
    return res;
}

// Both a and b are frame times; B is added for the part. The title repeats until the part's end,
// which CMp4SrcTrack::ReadSample checks.
int CMp4PrepSrcV::InactivePiece(Run& r, uint32_t a, uint32_t b)
{
    auto src = std::make_unique<CMp4ElRepeat>(m_err, m_proc, CMp4ElSrc::stpRepeat);
    CMp4ElRepeat* f = src.get();
    const _Mp4ElPart& part = Append(r, a + r.B, b + r.B, std::move(src));
    Announce(part);
    ProgressStep(r, part);
    const int res = f->CreateTitlePart(m_folder, m_prefix, r.fmt, r.desc, r.prm, r.active);
    if (res < 0)
        m_err->AddPoint("0DRE4HDQL8R3LXY");
    r.F += b - a;
    return res;
}

// Finds the last frame, inclusive, that can share a part with u. A run without skip stops at the
// first skip frame or, if limited, at a time past limit. A run with skip also takes in the
// following frames without skip until a key frame, as passing through can only start there: skip,
// plain, plain, key ends at the second plain one.
int64_t CMp4PrepSrcV::RunEnd(const Run& r, int64_t u, uint32_t limit, bool limited) const
{
    const bool k = r.At(u).skip != 0;
    int64_t e = u;
    for (int64_t i = u + 1; i <= r.v; ++i) {
        const Exp::_SrcCadrInf& f = r.At(i);
        if ((f.skip != 0) == k) {
            if (!k && limited && uint32_t(f.time) > limit)
                break;
        } else if (!k || f.key)
            break;
        e = i;
    }
    return e;
}

int CMp4PrepSrcV::RecodedRun(Run& r, int64_t u, int64_t e)
{
    // Decoding has to start at a key frame, so the search goes back from u, past the start of the
    // record if need be. If there is none, the run starts at u itself.
    int64_t key = u;
    while (key > 0 && !r.At(key).key)
        --key;
    if (!r.At(key).key)
        key = u;
    Exp::SrcCadrList copy;
    for (int64_t i = key; i <= e; ++i) {
        Exp::_SrcCadrInf f = r.At(i);
        // Frames ahead of the run are there for decoding only, so they lose their time and are
        // marked skip. Times within the run are made relative to F, because the part is encoded as
        // a piece starting at zero.
        if (i < u) {
            f.time = Exp::_SrcCadrInf::kNoTime;
            f.skip = 1;
        } else if (r.F && f.time != Exp::_SrcCadrInf::kNoTime && uint32_t(f.time) >= r.F)
            f.time -= int32_t(r.F);
        copy.push_back(f);
    }
    auto src = std::make_unique<CMp4ElSrcFile>(m_err, m_proc, CMp4ElSrc::stpRecode);
    CMp4ElSrcFile* f = src.get();
    // A run of one frame at the part's start would last nothing and hold no picture: it lasts
    // one frame period.
    uint32_t end = uint32_t(r.Time(e)) + r.B;
    // At 25 frames per second this gives 40 ms; the max keeps a rate of zero from dividing by
    // zero.
    if (end <= r.F + r.B)
        end = r.F + r.B + uint32_t(1000 / std::max(r.desc->m_nFrameRate, 1));
    const _Mp4ElPart& part = Append(r, r.F + r.B, end, std::move(src));
    Announce(part);
    ProgressStep(r, part);
    const uint32_t length = part.end - part.start;
    // The copied list is a local variable, so the pointer to it is good only during this call.
    // Blacked-out intervals and active spans were already split off, hence the two nulls.
    const int res = f->CreateRecodedPart(
        m_folder, m_prefix, r.fmt, length, r.data, &copy, r.desc, r.stream, r.prm, r.redraw, nullptr, nullptr);
    if (res < 0)
        m_err->AddPoint("26L00JFY5KWJV6K");
    r.F += length;
    return res;
}

int CMp4PrepSrcV::FramePiece(Run& r, uint32_t d)
{
    int64_t u = r.u;
    int64_t c = u;
    while (c < r.v && r.Time(c) == Exp::_SrcCadrInf::kNoTime)
        ++c;
    uint32_t C = uint32_t(r.Time(c));
    while (C < d && u < r.v) {
        int64_t e;
        int res;
        if (r.At(u).skip) {
            e = RunEnd(r, u, 0, false);
            res = RecodedRun(r, u, e);
        } else {
            e = RunEnd(r, u, d, true);
            if (e == u) {
                // One frame cannot pass through on its own: it is encoded again.
                res = RecodedRun(r, u, e);
            } else {
                auto src = std::make_unique<CMp4ElSrcFix>(m_err, m_proc, CMp4ElSrc::stpFixed);
                CMp4ElSrcFix* f = src.get();
                const _Mp4ElPart& part = Append(r, r.F + r.B, uint32_t(r.Time(e)) + r.B, std::move(src));
                Announce(part);
                ProgressStep(r, part);
                // Gets the full frame list with absolute indexes and B, unlike RecodedRun, which
                // hands over a copy with shifted times.
                res = f->Init(r.frames, u, e, r.B, r.data, r.desc, r.prm, r.stream);
                if (res < 0)
                    m_err->AddPoint("NIM1Q6HGSXFU1BH");
                r.F += part.end - part.start;
                // A false from BeforeBlock is reported as a cancel.
                if (res == 1 && !m_proc->BeforeBlock(100))
                    res = 0;
            }
        }
        if (res != 1)
            return res < 0 ? -1 : 0;
        u = std::min(e + 1, r.v);
        C = uint32_t(r.Time(u));
    }
    r.u = u;
    return 1;
}

// Called before a part is made: the previous part's share is added to the base as done, and this
// part's share becomes the weight. A part of 15000 in a total of 60000 weighs 0.25 and moves the
// next base on by 25.
void CMp4PrepSrcV::ProgressStep(Run& r, const _Mp4ElPart& part)
{
    const int base = m_proc->ProgressBase() + int(m_proc->ProgressWeight() * 100);
    m_proc->SetProgressWeight(r.total ? double(part.end - part.start) / r.total : 0, base);
}

_Mp4ElPart& CMp4PrepSrcV::Append(Run& r, uint32_t start, uint32_t end, std::unique_ptr<CMp4ElSrc> src)
{
    auto part = std::make_unique<_Mp4ElPart>();
    part->start = start, part->end = end;
    part->src = std::move(src);
    r.parts->push_back(std::move(part));
    // The part has its own heap allocation, so the reference stays good when the list grows later.
    return *r.parts->back();
}
