// The level data of the sound image: one level slot for every 0.1 s of the open recording,
// each with the minimum and maximum of the mixed 16-bit mono signal and the bookmarks whose
// time falls into it. The background worker (CWorkSndImg) feeds it PCM: it mixes the channels,
// runs the speech stage when that is on, cuts the signal into slots at their exact sample
// boundaries and computes each slot's levels. The display draws only from its own copy of the
// slots (TakeSnapshot), which copies just the blocks of slots changed since the last copy.
//
// Threads: the UI thread sets it up, edits the bookmark marks and takes snapshots; the worker
// feeds it. Clear, Init and ResetLevels run only while the worker is stopped. Slots and marks
// are guarded by one lock; the changed and repaint flags are atomics; the worker reaches the
// UI only through a notifier the UI installs and clears (under its own mutex).
#pragma once
#include "BookHost.h"
#include "ChnlsLmtr.h"
#include "SpeechPlay.h"
#include "WFmtUtil.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMainOpt;

class SndImgData : public IBookSoundImage {
public:
    struct MSS_BOOK_DESCR {
        uint32_t id = 0; // bookmark item id, its kind in the top 4 bits
        std::string text;
        bool operator==(const MSS_BOOK_DESCR&) const = default;
    };
    struct MSS_DESCR {
        int state = 0; // 0 not computed, 1 computed, kMissing: its audio could not be read
        int skip = 0;  // 1 inside a sealed area whose audio cannot be deciphered
        std::vector<MSS_BOOK_DESCR> books;
        float levels[4] = {0, 0, 0, 0}; // min and max of channel 0, then of channel 1 (mono: 0)
    };
    struct INTERVAL_DESCR {
        double begin = 0;
        double end = -1; // -1: to the end of the recording
        bool operator==(const INTERVAL_DESCR&) const = default;
    };
    // Kept for the sound image view, so that a new view on the same recording starts where
    // the last one was.
    struct ViewState {
        int valid = 0;
        double levelZoom = 0, secPerPixel = 0, detailStart = 0;
        bool fillStep = false; // the step follows the detail's width (no step of the user's)
    };

    // Slots copied by TakeSnapshot as one unit.
    static constexpr size_t kBlockSlots = 1024;
    // The state of a slot whose audio could not be read (a damaged record, a failed run): no
    // longer work, drawn as missing.
    static constexpr int kMissing = 2;

    SndImgData();
    ~SndImgData() override;
    SndImgData(const SndImgData&) = delete;
    SndImgData& operator=(const SndImgData&) = delete;

    // The option set ReadOptions reads (none: the options' defaults); not owned.
    void SetOptions(CMainOpt* opts) { m_pOpts = opts; }
    // Called (on the worker's thread) whenever the slots changed; installed and cleared by the
    // UI, which posts from it and never does more. None: nothing is told.
    void SetNotifier(std::function<void()> notify);

    // ---- set-up and state
    void Clear();
    void Init(const WAVEFORMATEX& imageFmt, double durationSec);
    void ReadOptions();
    bool IsEmpty() const;
    bool IsComplete();
    bool IsSpeechOn() const { return m_speechUse != 0 || m_speechAgc != 0; }
    void ResetLevels();
    void MarkSkipped(double beginSec, double endSec);
    // The uncomputed slots that [beginSec, endSec) overlaps become missing (worker thread, or
    // with the worker stopped); every uncomputed one with MarkMissingRest.
    void MarkMissing(double beginSec, double endSec);
    void MarkMissingRest();

    // ---- finding work
    int FindEmptySlot(int first) const;
    int FindEmptySlotAt(double sec) const;
    double FirstEmptySec(double sec) const;
    double NextFilledSec(double sec) const;
    // Requires FirstEmptySec(sec) >= 0; the list stays as returned until the next call.
    const std::vector<INTERVAL_DESCR>& GetEmptyIntervals(double sec);

    // ---- feeding PCM (worker thread)
    void BeginInterval(double decodeStartSec, double intervalBeginSec, uint32_t blockBytes);
    // Channel buffers of 16-bit PCM with their lengths (0: the channel is absent here); the
    // mixed length is lenBytes. False when no slot is left to fill.
    bool MixAndAdd(const uint8_t* const* bufs, const uint32_t* lens, int count, uint32_t lenBytes);
    void AddPCM(const uint8_t* data, size_t len);
    // A partly filled slot is finished with silence (the real end of the data).
    void FinishSlot();
    // Closes the interval. complete: the interval's data ran to its end, so the last partial
    // slot is finished with silence; otherwise (a cancel, a failure) it stays uncomputed.
    // dataEnd: that end is the end of the recording's data, and the slots after it are silence.
    void EndInterval(bool complete, bool dataEnd = false);
    void NotifyChanged();
    bool HasCurrentSlot() const { return m_cur >= 0; }

    // ---- reading for the display (UI thread)
    bool TakeSnapshot();
    const std::vector<MSS_DESCR>& DisplaySlots() const { return m_display; }
    std::string GetBookTextNear(double sec, double widthSec) const;
    // The stretches of missing slots in the display's copy (end exclusive).
    std::vector<INTERVAL_DESCR> DisplayMissing() const;
    double Duration() const { return m_duration; }
    const WAVEFORMATEX* ImageFormat() const { return m_fmt.get(); }
    double Peak() const;
    std::atomic<bool> bRepaint {false};
    ViewState viewState;

    // ---- bookmark marks (UI thread; the bookmark model calls the last two)
    void AddBook(double sec, const MSS_BOOK_DESCR& book);
    void RemoveBook(double sec, uint32_t id) override;
    void UpdateBook(double sec, uint32_t id, const std::string& text) override;

    // The slots as they are now, copied under the lock (tests and tools).
    std::vector<MSS_DESCR> CopySlots() const;
    int SlotCount() const;
    int SamplesPerSlot() const { return m_samplesPerSlot; }
    int MixMethod() const { return m_mixMethod; }

private:
    static double SlotSec(int index) { return index * 0.001 * 100; }
    int SlotOfSec(double sec) const;
    // The slot a bookmark mark at a time lives in: a time in the last partial 0.1 s (or past
    // the end) has the last slot; -1 when there is none.
    int BookSlotOf(double sec) const;
    using BookIt = std::vector<MSS_BOOK_DESCR>::iterator;
    std::vector<MSS_BOOK_DESCR>* BooksAt(double sec, uint32_t id, BookIt* it);
    void MarkDirty(int slot);
    void MarkAllDirty();
    // First sample (counted from the recording's start) of a slot.
    int64_t SlotStartSample(int slot) const;
    int SlotState(int slot) const;
    void MarkSilentFrom(int64_t sample);
    void ComputeSlot();
    void ResetSlotSums();
    uint32_t MixSimple(const uint8_t* const* bufs, const uint32_t* lens, int count, uint32_t samples);
    uint32_t MixLimited(const uint8_t* const* bufs, const uint32_t* lens, int count, uint32_t samples, int present);
    void SetUpSpeech(uint32_t blockBytes);
    CMainOpt& Opts() const;

    CMainOpt* m_pOpts = nullptr;
    mutable std::recursive_mutex m_lock; // slots, marks, dirty blocks, peak
    std::vector<MSS_DESCR> m_slots;
    std::vector<uint8_t> m_dirty; // per block of kBlockSlots slots
    std::vector<MSS_DESCR> m_display;
    std::atomic<bool> m_changed {true};
    std::atomic<bool> m_complete {false};
    double m_peak = 0;
    std::vector<INTERVAL_DESCR> m_intervals;
    std::unique_ptr<WAVEFORMATEX> m_fmt;
    double m_duration = 0;
    int m_samplesPerSlot = 0;

    std::mutex m_notifyMx;
    std::function<void()> m_notify;

    // Options, read while the worker is stopped.
    int m_mixMethod = 0;
    double m_lmtrDb = 0, m_gateDb = 0, m_attackMs = 0, m_releaseMs = 0;
    int m_gateType = 0;
    int m_speechUse = 0, m_speechReduc = 0, m_speechAgc = 0, m_speechVad = 0;
    int m_speechLowRelease = 5000;

    // The worker's own state while an interval is open.
    int m_cur = -1;
    double m_intervalStart = -1;
    int64_t m_sample = 0; // next fed sample, counted from the recording's start
    int64_t m_slotFill = 0;
    double m_slotMin = 0, m_slotMax = 0;
    std::unique_ptr<CChnlsLmtr> m_lmtr;
    std::vector<double> m_frame;
    std::vector<uint8_t> m_mix;
    CSpeechPlay m_speech;
    uint32_t m_speechBlock = 0;
};
