// The analyser's phases after the walk: key-frame statistics, the head verdict and totals, the
// control sums, the copy of the header and footer parts, the footer stream and the closing line.
#include "FileAnalyzProc.h"

#include "CryptData.h"
#include "FileException.h"
#include "MessError.h"
#include "STLHelper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

constexpr const char* kSeparator = "============================================================\r\n";

// Padded with blanks on the left to width; a longer text keeps its last characters.
std::string Right(const std::string& text, size_t width)
{
    if (text.size() >= width)
        return text.substr(text.size() - width);
    return std::string(width - text.size(), ' ') + text;
}

std::string Fixed1(double v)
{
    return FormatStr("%.1f", v);
}

std::string LocalTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d at %H:%M:%S", &tm);
    return text;
}

// The first offset o <= count - 8 at which the block holds one of the tags; -1 for none.
int64_t FindTag8(const uint8_t* buf, size_t from, size_t count, std::initializer_list<const char*> tags)
{
    // The size test comes first because count - 8 is unsigned and would wrap to a huge number for
    // a shorter block.
    if (count < 8 || from > count - 8)
        return -1;
    int64_t best = -1;
    for (const char* tag : tags) {
        // After a hit, the other tags are searched only far enough to start no later than it: a
        // hit at 100 limits the search to the first 108 bytes. The earliest tag wins, whatever the
        // order of the list.
        const size_t limit = best >= 0 ? size_t(best) + 8 : count;
        const void* hit = memmem(buf + from, limit - from, tag, 8);
        if (hit)
            best = static_cast<const uint8_t*>(hit) - buf;
    }
    return best;
}

// The running state of one stream over all intervals. The cursor is the next frame to count, and
// the last key frame is remembered across interval borders, so a gap spanning two intervals is
// counted where its second key frame lies. The sums and counts feed the average line.
struct StreamStats {
    int64_t cursor = -1;
    double lastKeyTime = -1.0;
    int64_t lastKeyIndex = -1;
    double sum[3] = {0, 0, 0}; // fps, Tkey, Bkey
    int count[3] = {0, 0, 0};
};

} // namespace

// Writes a table to the log only, so without an open log there is nothing to do. The length comes
// from the audio bytes divided by the byte rate, which therefore must not be zero, and the frame
// lists must be complete before the call.
void CFileAnalyzProc::KeyFrameStats()
{
    if (!m_log.IsOpen() || m_nChnlCount == 0 || m_wfmt.nAvgBytesPerSec == 0)
        return;
    std::vector<int> streams;
    for (int i = 0; i < kStreams; ++i)
        if (!m_cadr[i].empty())
            streams.push_back(i);
    if (streams.empty())
        return;
    WriteLog(std::string(kSeparator) + "interval (sec) |fps |Fkey*|Tkey*|Bkey*| next video stream...\r\n");
    const double d = std::max(0.0, double(m_nTotalAudio) / double(m_wfmt.nAvgBytesPerSec));
    // A division below 1 would leave the interval length undefined.
    const uint32_t division = std::max<uint32_t>(1, m_in.nFpsPart);
    // The added second keeps the step at 1 or more, so the loop always advances; the cap keeps the
    // conversion to 32 bits defined. With 100 seconds and a division of 10 the step is 11: nine
    // full intervals up to 99, then a last one of a single second.
    const double step = std::min(d / division + 1.0, double(UINT32_MAX));
    const int64_t s = int64_t(uint32_t(step));
    // Whole seconds only, and capped within the range of int64_t. Audio shorter than one second
    // gives no interval lines, just the average line.
    const int64_t e = int64_t(std::min(d, 9.0e15));
    StreamStats st[kStreams];
    for (int i : streams)
        st[i].cursor = 0;
    for (int64_t a = 0; a < e;) {
        const int64_t b = std::min(a + s, e);
        std::string line = Right(std::to_string(a), 6) + " -" + Right(std::to_string(b), 6);
        for (int i : streams) {
            StreamStats& x = st[i];
            const auto& list = m_cadr[i];
            int frames = 0, keys = 0, keyGaps = 0, frameGaps = 0;
            double keyTime = 0, frameGap = 0;
            // The upper border belongs to the interval, so a frame at exactly 11.0 counts in 0 -
            // 11 and not again in the next. The cursor never goes back, which relies on the frames
            // being listed in order of time.
            for (; x.cursor < int64_t(list.size()) && list[size_t(x.cursor)].dTime <= double(b); ++x.cursor) {
                const CadrInf& f = list[size_t(x.cursor)];
                ++frames;
                if (!f.bKey)
                    continue;
                // The first key frame of a stream has no predecessor, so it adds to the key count
                // but not to the gaps.
                if (x.lastKeyTime >= 0) {
                    keyTime += f.dTime - x.lastKeyTime;
                    ++keyGaps;
                }
                x.lastKeyTime = f.dTime;
                if (x.lastKeyIndex >= 0) {
                    // The distance is taken between positions in the list: key frames at 0 and 12
                    // give 12.
                    frameGap += double(x.cursor - x.lastKeyIndex);
                    ++frameGaps;
                }
                x.lastKeyIndex = x.cursor;
                ++keys;
            }
            const double values[3] = {double(frames) / double(b - a), keyGaps ? keyTime / keyGaps : 0.0,
                frameGaps ? frameGap / frameGaps : 0.0};
            // Zero values stay out of the averages: rates of 25, 0 and 25 average to 25.0, not
            // 16.7. An interval without key frames therefore does not lower the key-frame figures.
            for (int v = 0; v < 3; ++v)
                if (values[v] > 0) {
                    x.sum[v] += values[v];
                    ++x.count[v];
                }
            line += " " + Right(Fixed1(values[0]), 5) + Right(std::to_string(keys), 6) + Right(Fixed1(values[1]), 6)
                + Right(Fixed1(values[2]), 6);
        }
        WriteLog(line + "\r\n");
        a = b;
    }
    // 14 dashes fill the interval column (6 + 2 + 6 characters), and 6 more stand under each key
    // count, which has no average.
    std::string tail(14, '-');
    for (int i : streams) {
        auto avg = [&](int v) { return st[i].count[v] ? st[i].sum[v] / st[i].count[v] : 0.0; };
        tail += " " + Right(Fixed1(avg(0)), 5) + std::string(6, '-') + Right(Fixed1(avg(1)), 6)
            + Right(Fixed1(avg(2)), 6);
    }
    tail += "\r\n\r\nFkey - count of key frames\r\nTkey - time interval between key frames (sec)\r\n"
            "Bkey - count of frames between key frames\r\n";
    WriteLog(tail);
}

void CFileAnalyzProc::Totals()
{
    // Without m_bHeadEnd the integrity result becomes -1 whatever it was before, so this has to
    // run before the result is reported.
    if (!m_bHeadEnd) {
        m_nInteg = -1;
        WriteLog("head:ERROR\r\n");
    }
    WriteLog(kSeparator);
    WriteLog(FormatStr("Total reads %lld bytes\r\n", (long long)m_nBufPos));
    WriteLog(FormatStr("Total audio %.2f sec\r\n", AudioSeconds(m_nTotalAudio)));
    WriteLog(kSeparator);
}

// Sums the head, data and footer parts in one pass and compares them with the stored sums. The
// states are 0 up to "data#bgn", 1 through "data#end", 3 through "tabl#bgn", 4 through the table's
// end and 5 for the rest; 2 is not used. On entry a zero m_nCtrlSum means there is nothing to
// check; on leaving it is 1 for a full match, -1 for a mismatch and 0 for no stored sums.
void CFileAnalyzProc::CheckSums()
{
    if (m_nCtrlSum == 0) {
        WriteLog("Check control sum is not available (old version).\r\n");
        return;
    }
    enum { kHeadSum, kDataSum, kFootSum };
    uint32_t sums[3] = {0, 0, 0};
    int64_t starts[3] = {0, 0, 0};
    uint32_t stored[3] = {0, 0, 0};
    bool found[3] = {false, false, false};
    // In the newer format the last 4 bytes are the stored footer sum, which cannot be part of what
    // it sums.
    const int64_t scanEnd = m_bOldFormat ? m_nSrcLen : m_nSrcLen - 4;
    int64_t remaining = scanEnd;
    int state = 0;
    intptr_t pass = 0;
    // The table's items (old files), counted from the first byte after its word and length.
    int64_t itemBase = -1;
    // The checksum gets the offset of the bytes within their own part, so starts must be set
    // before the first block of a part is added. The partial results add up modulo 2 to the 32nd.
    auto add = [&](int which, int64_t blockPos, size_t n) {
        if (n)
            sums[which] += CalcChecksum(m_buf.data(), uint32_t(n), uint64_t(blockPos - starts[which]));
    };
    while (remaining > 0) {
        const int64_t blockPos = scanEnd - remaining;
        const uint32_t n = ReadAt(blockPos, uint32_t(std::min<int64_t>(m_nBlockSize, remaining)));
        remaining -= n;
        PostProgress(pass++);
        TestStop();
        const int sum = state == 0 ? kHeadSum : state == 1 ? kDataSum : kFootSum;
        int64_t at = -1;
        switch (state) {
        case 0: at = FindTag8(m_buf.data(), 0, n, {"data#bgn"}); break;
        case 1: at = FindTag8(m_buf.data(), 0, n, {"data#end"}); break;
        case 3: at = FindTag8(m_buf.data(), 0, n, {"tabl#bgn"}); break;
        case 4: at = FindTag8(m_buf.data(), 0, n, {"tabl#end"}); break;
        default: break;
        }
        // The tags "data#end" and "tabl#bgn" belong to the part they are found in, so the cut lies
        // behind them. "data#bgn" opens the data part, so the cut lies in front of it.
        if (at >= 0 && (state == 1 || state == 3))
            at += 8;
        if (state <= 3) {
            // Without a hit the last 7 bytes are held back, as a tag cut by the block's end could
            // begin there. Of 1000 bytes 993 are summed, and while more than 7 remain in the file
            // the next read starts at byte 993.
            const int64_t end = at >= 0 ? at : std::max<int64_t>(0, int64_t(n) - 7);
            add(sum, blockPos, size_t(end));
            if (at >= 0) {
                // Hands back what lies behind the cut, so the next read starts exactly at the new
                // part and its state begins on a fresh block.
                remaining += int64_t(n) - at;
                if (state == 0)
                    starts[kDataSum] = blockPos + at;
                else if (state == 3)
                    itemBase = blockPos + at + 13;
                // The footer's sum covers the tail from its first chunk, whichever that is: a
                // recording without notes or bookmarks starts it with another chunk.
                if (state == 1) {
                    starts[kFootSum] = blockPos + at;
                    state = 3;
                } else {
                    ++state;
                }
            } else if (remaining > 7) {
                remaining += 7;
            }
            continue;
        }
        if (state == 4) {
            // A table longer than a block is taken across blocks: its items lie at fixed places
            // from its start, and the last bytes are read again with the next block so that
            // neither an item nor the end tag is cut. Only items wholly before the end tag count.
            constexpr int64_t kOverlap = 16;
            const bool done = at >= 0 || remaining == 0;
            int64_t summed = int64_t(n);
            if (!done) {
                // The next block starts at an item, at least kOverlap bytes before this end.
                const int64_t first
                    = itemBase >= blockPos ? itemBase - blockPos : (12 - (blockPos - itemBase) % 12) % 12;
                // With the first item at 13 in a block of 1000 bytes, room is 971, which holds 80
                // items. So 13 + 960 = 973 bytes are summed, and the next block begins at byte
                // 973, on an item.
                const int64_t room = int64_t(n) - kOverlap - first;
                summed = room > 0 ? first + room / 12 * 12 : int64_t(n) - kOverlap;
            }
            const int64_t itemsEnd = at >= 0 ? at : int64_t(n);
            const int64_t itemsFrom = at >= 0 ? at : summed;
            // Must come before the sum is taken: it blanks the stored footer sum in the buffer,
            // and the checksum has to see the blanked bytes.
            ReadTableItems(blockPos, itemBase, itemsFrom, itemsEnd, stored, found);
            add(kFootSum, blockPos, size_t(summed));
            if (done)
                state = 5;
            else
                remaining += int64_t(n) - summed;
            continue;
        }
        add(kFootSum, blockPos, n);
    }
    // The newer format keeps the three sums in its last 12 bytes, in the order head, data, footer.
    // They replace anything the table supplied.
    if (!m_bOldFormat) {
        uint8_t tail[12] = {};
        m_src.Seek64(std::max<int64_t>(0, m_nSrcLen - 12), CFile64::begin);
        uint32_t got = 0;
        // One read may deliver less than asked for, so it is repeated until the 12 bytes are
        // there; a zero read means the file ended early.
        while (got < sizeof tail) {
            const uint32_t r = m_src.Read(tail + got, uint32_t(sizeof tail - got));
            if (r == 0)
                break;
            got += r;
        }
        if (got < sizeof tail) {
            m_err.SetError("ANZ3READSUMTAIL", 30, FormatStr("Reading=%d Readed=%d", 12, int(got)));
            throw ReadFailed {};
        }
        for (int i = 0; i < 3; ++i) {
            std::memcpy(&stored[i], tail + 4 * i, 4);
            found[i] = true;
        }
    }
    // An old file without a stored head sum counts as unchecked if the other two are missing as
    // well, but as failed if one of them is there. Otherwise all three must be present and equal.
    if (m_bOldFormat && !found[kHeadSum])
        m_nCtrlSum = found[kDataSum] || found[kFootSum] ? -1 : 0;
    else
        m_nCtrlSum = sums[kHeadSum] == stored[kHeadSum] && found[kDataSum] && found[kFootSum]
                && sums[kDataSum] == stored[kDataSum] && sums[kFootSum] == stored[kFootSum]
            ? 1
            : -1;
    static const char* const kNames[3] = {"HEAD", "DATA", "FOOT"};
    for (int i = 0; i < 3; ++i) {
        const std::string save = found[i] ? FormatStr("0x%08X", stored[i]) : std::string("not found");
        // The overall result decides first: 0 gives "ver n/a" on all three lines. Otherwise each
        // part is judged alone, so one bad part leaves "OK" on the others.
        const char* verdict = m_nCtrlSum == 0 ? "ver n/a" : found[i] && stored[i] == sums[i] ? "OK" : "ERROR";
        WriteLog(FormatStr(
            "Check ctrl sum %s (real/save): 0x%08X / %s = %s\r\n", kNames[i], sums[i], save.c_str(), verdict));
    }
}

// Works on the block in m_buf that was read at blockPos. It takes items that begin before
// startsBefore and end by endsBy, both counted within the block, so an item left for the next
// block is not touched here.
void CFileAnalyzProc::ReadTableItems(
    int64_t blockPos, int64_t itemBase, int64_t startsBefore, int64_t endsBy, uint32_t* stored, bool* found)
{
    if (itemBase < 0)
        return;
    // Moves to the first item border in the block. With the items starting at 100 and the block at
    // 130, the remainder is 6, so p becomes 6, which is file position 136 or 100 + 3 * 12.
    int64_t p = std::max<int64_t>(0, itemBase - blockPos);
    if (const int64_t mis = (blockPos + p - itemBase) % 12)
        p += 12 - mis;
    for (; p < startsBefore && p + 12 <= endsBy; p += 12) {
        int32_t code, value;
        std::memcpy(&code, m_buf.data() + p, 4);
        std::memcpy(&value, m_buf.data() + p + 4, 4);
        // Codes -1, -2 and -3 go to slots 0, 1 and 2, the head, data and footer sums; items with
        // other codes are passed over. If a code repeats, the last one counts.
        if (code < -3 || code > -1)
            continue;
        stored[-code - 1] = uint32_t(value);
        found[-code - 1] = true;
        // The stored sum of the footer is not part of what it sums.
        if (code == -3)
            std::memset(m_buf.data() + p + 4, 0, 4);
    }
}

void CFileAnalyzProc::CopyFooter()
{
    if (m_in.strFoot.empty())
        return;
    // The controller has already written the opening lines to the work file, hence the opening for
    // append. A failure is recorded first and then ends the run by the exception.
    const std::string& path = m_in.strFootWork.empty() ? m_in.strFoot : m_in.strFootWork;
    CFileException fe;
    if (!m_foot.OpenAppend(path, &fe)) {
        m_err.SetFileError("ANZ4OPENFOOTER1", &fe);
        throw ReadFailed {};
    }
    m_foot.Write(FormatStr("File: %s\r\n", m_in.strSrc.c_str()));
    m_foot.Write(kSeparator);
    int64_t bgn = -1, end = -1;
    int64_t remaining = m_nSrcLen;
    m_nPass = 0;
    // Looks for the two data tags and stops reading at the end tag; if it is missing, the file is
    // read to its end. Nothing is copied in this loop, because the sizes go in front of the copied
    // bytes.
    while (remaining > 0 && end < 0) {
        const int64_t pos = m_nSrcLen - remaining;
        const uint32_t n = ReadAt(pos, uint32_t(std::min<int64_t>(m_nBlockSize, remaining)));
        remaining -= n;
        PostProgress(m_nPass++);
        TestStop();
        int64_t from = 0;
        if (bgn < 0) {
            const int64_t at = FindTag8(m_buf.data(), 0, n, {"data#bgn"});
            if (at >= 0) {
                bgn = pos + at;
                from = at;
            }
        }
        if (bgn >= 0) {
            // In the block holding the begin tag the search starts at that tag, so an end tag in
            // front of it is not taken. In later blocks from is 0.
            const int64_t at = FindTag8(m_buf.data(), size_t(from), n, {"data#end"});
            if (at >= 0)
                end = pos + at;
        }
        // Steps back 7 bytes so that a tag split between two blocks lies whole in the next one. No
        // 8-byte tag fits into the overlap, so none is found twice.
        if (end < 0 && remaining > 7)
            remaining += 7;
    }
    if (bgn >= 0) {
        m_foot.Write(FormatStr("header: offset = 0x%llX, size = 0x%llX\r\n", 0ull, (unsigned long long)bgn));
        m_foot.Write(kSeparator);
        CopyRange(0, bgn);
    } else {
        m_foot.Write("Begin data not found!\r\n");
    }
    m_foot.Write(std::string("\r\n") + kSeparator);
    if (end >= 0) {
        // The footer begins behind the 8 bytes of the end tag. If the tag closes the file, the
        // size is 0 and CopyRange copies nothing.
        const int64_t footOff = end + 8;
        const int64_t size = footOff < m_nSrcLen ? m_nSrcLen - footOff : 0;
        m_foot.Write(FormatStr(
            "footer: offset = 0x%llX, size = 0x%llX\r\n", (unsigned long long)footOff, (unsigned long long)size));
        m_foot.Write(kSeparator);
        CopyRange(footOff, m_nSrcLen);
    } else {
        m_foot.Write("End data not found!\r\n");
    }
    m_foot.Write(std::string("\r\n") + kSeparator);
}

// Copies the bytes from from up to, but not including, to, block by block through m_buf, so the
// buffer's old contents are lost. The progress count runs on from the search in CopyFooter.
void CFileAnalyzProc::CopyRange(int64_t from, int64_t to)
{
    for (int64_t at = from; at < to;) {
        PostProgress(m_nPass++);
        TestStop();
        const uint32_t n = ReadAt(at, uint32_t(std::min<int64_t>(m_nBlockSize, to - at)));
        m_foot.Write(m_buf.data(), n);
        at += n;
    }
}

// The stream is optional: a failed opening is logged with its error number and the run goes on.
// The length is logged even when no footer file is open; only the copy needs one.
void CFileAnalyzProc::FooterStream()
{
    WriteLog(kSeparator);
    CFileStream stream;
    CFileException fe;
    if (!stream.Open(m_in.strSrc + ":footer", CFile64::modeRead | CFile64::shareDenyNone | CFile64::typeBinary, &fe)) {
        WriteLog(FormatStr("Stream2: no [err: %d]\r\n", int(fe.m_lOsError)));
        return;
    }
    int64_t length = 0;
    try {
        length = int64_t(stream.GetLength64());
        WriteLog(FormatStr("Stream2: yes\r\nLength: %lld bytes\r\n", (long long)length));
    } catch (CFileException* e) {
        WriteLog(FormatStr("Stream2: yes\r\nLength: [err: %d]\r\n", int(e->m_lOsError)));
        delete e;
        return;
    }
    if (length == 0 || !m_foot.IsOpen())
        return;
    // Copied in blocks: the stream may be as long as the file system allows.
    m_foot.Write("Stream2: \r\n");
    try {
        stream.SeekToBegin64();
        for (int64_t done = 0; done < length;) {
            TestStop();
            const uint32_t n = stream.Read(m_buf.data(), uint32_t(std::min<int64_t>(m_nBlockSize, length - done)));
            // The stream ended before its reported length. The error is recorded with the number
            // of missing bytes, but what was copied stays and the run is not broken off.
            if (n == 0) {
                m_err.SetError("ANZ5STREAMSHORT", 30, FormatStr("%lld", (long long)(length - done)));
                break;
            }
            m_foot.Write(m_buf.data(), n);
            done += n;
        }
    } catch (CFileException* e) {
        // Unlike the read errors of the main file, this one is recorded without throwing, so the
        // closing separator is still written.
        m_err.SetFileError("ANZ5STREAMREAD1", e);
        delete e;
    }
    m_foot.Write(std::string("\r\n") + kSeparator);
}

// The time has the same form as in the opening line of the log, so start and end can be compared
// directly.
void CFileAnalyzProc::ClosingLine()
{
    WriteLog(kSeparator);
    WriteLog(LocalTimeText() + " All Done\r\n");
}
