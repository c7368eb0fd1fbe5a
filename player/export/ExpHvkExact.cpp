// The data stream of an exact copy: the recording's bytes between the interval's positions,
// unchanged. Each piece is read once into the copy buffer, where the checksum runs over it,
// and the kernel copies the same bytes from file to file (copy_file_range), so that they pass
// through no write buffer; where either file is no plain file, or the kernel cannot copy
// between the two, the piece is written from the buffer. The writeback of each piece starts
// at once, so that the writer's closing flush finds little left to do.
#include "ExpHvkCopy.h"

#include "HvkJournal.h"
#include "MPfFile.h"
#include "MessError.h"
#include "STLHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr uint32_t kExactPiece = 1u << 20;

int Descriptor(IMPfFile* f)
{
    const auto* p = dynamic_cast<CMPfFile*>(f);
    return p ? p->Descriptor() : -1;
}

// The n bytes at in's position from into out at to: false when the kernel cannot copy them
// (nothing is lost: the caller writes them itself).
bool KernelCopy(int in, uint64_t from, int out, uint64_t to, uint32_t n)
{
    loff_t i = loff_t(from), o = loff_t(to);
    for (uint32_t left = n; left;) {
        const ssize_t r = copy_file_range(in, &i, out, &o, left, 0);
        if (r <= 0) {
            if (r < 0 && errno == EINTR)
                continue;
            return false;
        }
        left -= uint32_t(r);
    }
    return true;
}

} // namespace

int CExpHvkCopy::CopyExact(uint64_t from)
{
    if (!FlushOut())
        return -1;
    const int in = Descriptor(m_wf.hvk.GetFile());
    const int out = Descriptor(m_out.m_pFile);
    bool kernel = in >= 0 && out >= 0;
    if (in >= 0)
        posix_fadvise(in, off_t(m_wf.nDataOffset + from), off_t(m_e - from), POSIX_FADV_SEQUENTIAL);
    m_read.resize(kExactPiece);
    for (uint64_t at = from; at < m_e;) {
        if (Cancelled())
            return 0;
        Progress(at - from);
        const uint32_t want = uint32_t(std::min<uint64_t>(m_read.size(), m_e - at));
        const uint64_t dst = m_out.GetDataStart() + m_flushed;
        COneErrInfo oe;
        std::lock_guard lock(m_wf.csFile); // the bytes summed are the bytes copied
        const uint32_t got = m_wf.ReadFileAt(m_wf.nDataOffset + at, want, m_read.data(), &oe);
        if (got == 0) {
            g_MessErr.SetError("6QGGF46BMJWVAAJ", oe.GetCode() ? oe.GetCode() : 30, "The recording's data ends early.",
                FormatStr("at %llu of %llu", (unsigned long long)at, (unsigned long long)m_e));
            return -1;
        }
        kernel = kernel && KernelCopy(in, m_wf.nDataOffset + at, out, dst, got);
        try {
            if (!kernel)
                HvkWriteAll(*m_out.m_pFile, dst, m_read.data(), got);
        } catch (...) {
            if (!g_MessErr.SetFromException("8FDG7FP6TBY39RA"))
                throw;
            return -1;
        }
        if (out >= 0)
            sync_file_range(out, off_t(dst), off_t(got), SYNC_FILE_RANGE_WRITE);
        m_csum += CalcChecksum(m_read.data(), got, 12 + m_outPos);
        m_outPos += got;
        m_flushed += got;
        at += got;
    }
    return 1;
}
