// The open recording as the export dialogs read it.
#pragma once
#include "ExpSource.h"

class CWorkFile;

// Cheap to create, since it holds nothing but a reference; the work file does the work behind each
// answer.
class CWorkExpSource : public IExpSource {
public:
    explicit CWorkExpSource(CWorkFile& wf) : m_wf(wf) { }

    double EndSec() const override;
    int64_t EndPos() const override;
    // On false *ft is left as it was.
    bool ClockOfPos(double sec, int direction, uint64_t* ft) override;
    void FindClock(uint64_t ft, BookClockPos* exact, BookClockPos* before, BookClockPos* after) override;
    std::vector<uint64_t> RecordDays() override;
    bool HasRecTimes() override;
    // False means there is no selection, and neither bound is written.
    bool GetSelection(double* bgn, double* end) const override;
    int Version() const override;
    bool ListenOnly() const override;
    bool IsProtected() const override;
    bool IsUnlocked() const override;
    bool HasCutInRange(int64_t fromMs, int64_t toMs) override;
    bool HasSealedBookInRange(int64_t fromSec, int64_t toSec) override;
    std::vector<ExpChnl> ChnlList() const override;
    uint32_t AllChnlMask() const override;
    int VideoCount() const override;
    int ActiveVideoCount() const override;
    bool HasVideo() const override;
    std::string FileName() const override;
    std::vector<uint8_t> WaveFmt() const override;
    bool ExpVideoMask(int startSec, int stopSec, int deltaMs, int mask, int* out, CMessError* err) override;
    void ExpVideoSize(int mask, int* cx, int* cy, uint32_t* rate) override;

private:
    // Not owned, so the work file must outlive this object. Being a reference, it also lets the
    // const methods use non-const parts of the work file, such as the mutex HasVideo locks.
    CWorkFile& m_wf;
};
