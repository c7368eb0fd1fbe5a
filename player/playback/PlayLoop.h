// One run of the play thread's loop: each pass makes at most one output block. It collects
// one block of decoded samples per channel from the workers' queues, has the reader hand the
// workers more of the recording when a channel runs short, mixes and processes the block and
// writes it to the device. It also answers the hold of a reset, ends the play when the data
// has ended and played, and keeps the reading within the stop-read distance of the played
// position.
//
// Runs on the play thread only; everything it shares with other threads goes through the
// play state's flags and locks (decoded queues, buffer table, output queue, skip state).
#pragma once
#include "BlockMix.h"
#include "MessError.h"
#include "PlayReadBwd.h"
#include "PlayReadFwd.h"
#include "StageChain.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CWorkFile;
class CWorkPlay;
class CWorkChnl;
struct CWorkPlayState;

class CPlayLoop {
public:
    CPlayLoop(CWorkPlay& engine, CWorkFile& wf);
    ~CPlayLoop();
    CPlayLoop(const CPlayLoop&) = delete;
    CPlayLoop& operator=(const CPlayLoop&) = delete;

    // Runs until a stop is asked for or the data has ended and played; false after a failure
    // (error recorded with its site; the caller asks for the stop).
    bool Run();

private:
    struct Fail { };
    // The input of one channel slot for the current block, and how far the head block of its
    // decoded queue is taken.
    struct Slot {
        uint32_t bit = 0;
        std::vector<uint8_t> buf;
        uint32_t fill = 0;
        uint32_t readOfs = 0;
        bool started = false; // its first data has been collected (since the last reset)
    };

    void SetUp();
    void SetUpTone();
    // false: leave the loop.
    bool Pass();
    void ResetForHold();
    void RestartReading();
    void Collect();
    void CollectSlot(size_t i, struct DescDecodedQueue& q);
    // Channels may join during the play (described channels of a recording from 20.00).
    bool HasLateChannels() const;
    void AlignLateChannels();
    // The channels the recording has: its base channels and the described ones. A recording in
    // progress reserves slots for every channel above its highest one, most of which never come.
    uint32_t RecordedMask() const;
    uint32_t ActiveMask() const;
    bool NeedsRead() const;
    void ReadPass();
    // The last read found no data of a recording that is still growing: the file is checked
    // and the online-wait dialog shown.
    void DataRanShort();
    // false: a stop or hold came while the file could not be read.
    bool ProbeFile();
    void ShowOnlineWait();
    void HideOnlineWait();
    // The reader seam: one read in the direction of the play; 1 data handed on, 0 nothing to
    // read now, -1 failed (error recorded).
    int ReadOnce();
    // The backward reader has handed on every byte before the start position.
    bool BackwardAtStart() const { return m_bwd->IsStart(); }
    // The audio read position of the reader in use.
    uint64_t ReadAPos() const;
    bool SkipPending() const;
    // The reading is the stop-read distance ahead (ReadFar also logs it).
    bool IsReadFar() const;
    bool ReadFar() const;
    // Forward through a recording that is not growing: a read pass may read several times.
    bool ReadsAhead() const;
    // Another read may follow in the same read pass.
    bool MayReadOn() const;
    // Wakes the workers that have a conversion's worth of input.
    void WakeWorkers();
    bool Feed(uint32_t chnlBit, const uint8_t* data, uint32_t len, double time);
    // Audio already in the play format, of channels that are all there from the start, needs
    // no worker: the reader hands it straight to the channels' decoded queues.
    bool FeedsDirect() const;
    void CloseInactiveWorkers(uint32_t mask);
    void CheckEndOfData();
    // The reading has come to the end: the workers convert what they hold.
    void DataEnded();
    // A read failed: the error is kept, the data read before plays out, then the play stops.
    void FailAhead();
    bool EndOfDataPass();
    bool WorkersBusy() const;
    // More converted audio can still reach the slot: its worker is busy or its queue holds some.
    bool SlotCanGrow(size_t i) const;
    bool DecodedLeft() const;
    bool StagesHold() const;
    void Process(bool input);
    void Output();
    // false: the block lies within the pre-roll and is dropped.
    bool SkipPrime();
    void LogDelay();
    CWorkChnl* Worker(size_t slot) const;
    void FindWorkers();
    // The mixing method and the stages' options, again when a setter has marked them changed.
    void ReadStageOptions();
    // A row of channel levels, taken from the rows already used where there is one.
    std::vector<int> TakeLevelRow();
    [[noreturn]] void Failed(const char* site);

    CWorkPlay& m_eng;
    CWorkFile& m_wf;
    CWorkPlayState& m_ps;
    std::unique_ptr<CPlayReadFwd> m_fwd;
    std::unique_ptr<CPlayReadBwd> m_bwd;
    std::unique_ptr<CBlockMix> m_mix;
    std::unique_ptr<CStageChain> m_chain;
    StageChainStages m_stages;
    StageChainPass m_pass;
    WAVEFORMATEX m_chnlFmt {};
    std::vector<Slot> m_slots;
    std::vector<MixSlot> m_mixSlots;
    std::deque<std::vector<int>> m_levelQueue;
    std::vector<std::vector<int>> m_levelFree;
    std::vector<CWorkChnl*> m_workers; // by slot; null where a slot has no worker of this kind
    MixChoice m_choice;
    int m_mixMethod = 0;
    StageChainParams m_stageParams;
    uint32_t m_stageOptsGen = 0;
    uint32_t m_block = 0, m_share = 0;
    double m_stopRead = 0, m_stillDist = 0;
    double m_blockStart = 0;
    uint64_t m_primeBytes = 0; // speech pre-roll still to be processed unheard (play format)
    bool m_notifyTone = false;
    bool m_firstWriteLogged = false;
    bool m_restart = false;
    int m_lastDelayMs = 0;
    int m_drainPasses = 0;
    int m_lastRead = 1;
    bool m_waitShown = false;
    bool m_failAhead = false;
    bool m_direct = false; // FeedsDirect, decided at the set-up
    CMessErrSnapshot m_failError;
};
