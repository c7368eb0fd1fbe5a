// Playback's members of a work file, kept apart so playback fills them without touching the
// work file's own structure. The work file owns one and reads the few it needs.
//
// Flags that the threads of a play poll, and the current time, are atomics; compound state
// (counters that move together, buffer contents, queues) keeps its lock. Lock order: the
// buffer table before the output queue; the decoded-queues table before a channel's queue.
// The driver callback takes the output queue, releases it, then takes the stop state.
#pragma once
#include "ChnlsActvCtrl.h"
#include "WorkPlayback.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CIntermReusFile;

// The output device chosen by the view.
struct DescPlayDev {
    int32_t nDevId = -1;  // -1: none
    int32_t nDevId2 = -1; // only logged ("to_ch")
    std::string strName;  // for error texts
};

// One block of audio kept in an intermediate file.
struct DescAudioBlk {
    uint64_t nId = 0;
    uint32_t nLen = 0;
    double dTime = 0;
    uint32_t nChnl = 0; // decoded-block queues only
};

// The decoded blocks of one channel: written by its worker, read by the play loop.
struct DescDecodedQueue {
    std::unique_ptr<CIntermReusFile> file;
    std::vector<DescAudioBlk> blocks;
    uint64_t nBytes = 0; // of the blocks
    std::mutex cs;
};

struct CWorkPlayState {
    CWorkPlayState();
    ~CWorkPlayState();

    std::atomic<double> dCurSec {0.0};
    std::atomic<bool> bPlaying {false};
    std::atomic<bool> bStopping {false};
    std::atomic<bool> bPaused {false};
    std::atomic<bool> bResetting {false};
    std::atomic<bool> bVideoPlay {false};
    std::atomic<bool> bBackwards {false};
    std::atomic<bool> bStopRequested {false};
    std::atomic<bool> bPlayThreadStop {false};
    // Reset handshake with the play loop.
    std::atomic<bool> bHold {false}, bHoldAck {false}, bLoopActive {false};
    std::atomic<bool> bEndOfData {false};
    // The still-frame step of a paused play with video runs.
    std::atomic<bool> bStillFrame {false};
    // Seek and skip set it: the next continue has no speech pre-roll.
    std::atomic<bool> bNoPreRoll {false};
    // The play loop waits for the data of a protected recording another program records.
    std::atomic<bool> bWaitForData {false};
    std::atomic<double> dSpeed {1.0};
    double dSpeedKept = 1.0; // the speed of the last start not made by a foot pedal

    DescPlayDev dev;
    // Channel activity: the controller of the last search (its results or jump position stay
    // until the next one), and whether a search runs (read by the view).
    CChnlsActvCtrl cad;
    std::atomic<bool> bCadRunning {false};
    bool bStereo = false;
    int32_t nStereoLeft = 0, nStereoRight = 0;
    uint32_t nBlockBytes = 0;  // 30 ms of the play format
    uint32_t nMaxOutBlock = 0; // largest block the speed stage makes of one input block
    uint32_t nBufCount = 65;

    // Start positions of a play or continue (bytes of audio, then data-stream positions).
    int64_t nPlayAPos = 0, nPlayXPos = 0, nAToCodec = 0, nVToCodec = 0, nVToDevice = 0;
    double dPreRoll = 0;

    // Blocks handed to the device and not returned, and the recording bytes they cover.
    std::mutex csPlayOut;
    int32_t nQueuedBlocks = 0;
    int64_t nQueuedBytes = 0;
    // Read without a lock by the reset and close waits; written under csPlayOut.
    std::atomic<int32_t> nQueuedBlocksPoll {0};

    std::atomic<uint32_t> nLastLevel {0};
    std::vector<int> chnlLevels; // under csLevels; 32 by channel bit number, empty: none set
    bool bGainOn = false;        // under csLevels
    double dGainFactor = 1.0;    // under csLevels
    // Speech options the next start hands to the speech stage (UI thread).
    int nSpeechUse = 0, nSpeechReduc = 0, nSpeechAgc = 0, nSpeechVad = 0;
    // Raised when the mixing method or the stages' options (low cut, tone) may have changed
    // (the speech setter, after the options dialog too): the play loop reads them again at its
    // next block instead of at every block.
    std::atomic<uint32_t> nStageOptsGen {0};

    // Wave output bookkeeping.
    std::atomic<uint64_t> nFirstWriteTick {0};
    std::atomic<bool> bFirstPlayed {false};
    std::atomic<bool> bUnderrun {false};
    std::atomic<uint64_t> nUnderrunTick {0};
    std::atomic<bool> bFirstBufLog {false};

    std::atomic<uint32_t> nChnlPlayMask {~0u}; // stored under csChnlMask; all bits: every channel
    std::atomic<int64_t> nLastBookCheck {0};

    // Whether the played blocks have crossed the selection's start and end since the view
    // armed the selection (UI thread).
    bool bSelBgnSeen = false, bSelEndSeen = false;

    // Skip of a sealed area a reader has marked (under csSkip): the stream position in the
    // area (-1 none), the word of the message (+1 tracked kind, -1 forward, 0 backward), the
    // time playback must reach before it is posted, and the end of the last tracked skip,
    // before which the forward reader does not skip again.
    std::mutex csSkip;
    bool bSkipPending = false, bSkipPosted = false, bSkipHandled = false;
    int nSkipKind = -1;
    int64_t nSkipXPos = -1;
    double dSkipSec = 0;
    int64_t nTrackedSkipEnd = -1;
    int nTrackedKind = 0;

    // The online queue of a recording in progress: one file per channel (by channel bit
    // number) that holds the audio read but not yet played. Made by the start for the first
    // channels and by the forward reader for channels that join later; used by the play
    // thread only while it runs, freed by the stop after it has ended.
    std::vector<std::unique_ptr<CIntermReusFile>> onlineFiles;

    // Per video stream, for a play: outputs blanked when a sealed area was skipped (they take
    // pictures again from the next key frame), and outputs that got a key frame since their
    // last blank. Set by the skip on the UI thread, read and moved by the readers.
    std::array<std::atomic<bool>, 32> videoBlanked {}, videoKeySeen {};
    // Both cleared: a play loop starts.
    void ClearVideoMarks();
    // A stream's output was blanked: it waits for a key frame.
    void MarkVideoBlanked(size_t stream);

    // Decoded-block queues, one per recorded channel, indexed like the workers.
    std::mutex csDecodeBufs;
    std::vector<std::unique_ptr<DescDecodedQueue>> decoded;

    // Decode-ahead workers, one per bit of the recording's channel mask, in bit order; and the
    // engine that plays this file (installed by playback). Both made by InitDecodeWorkers.
    std::vector<std::unique_ptr<IWorkChnl>> chnls;
    std::unique_ptr<IWorkPlayEngine> pEngine;

    // Stop flags of the decode-ahead workers (set by PlayStopPost).
    std::vector<std::unique_ptr<std::atomic<bool>>> decStop;
    // The last state of a network file's reader that the view was told of.
    std::atomic<int> nLastIFileState {-1};
    // Raised at each start: messages posted by an earlier play carry an older number.
    std::atomic<uint32_t> nPlayNo {0};
    // Played blocks while a played-position message waits for the window (under
    // csPlayedPos): they are added to it when it is handled, not posted one by one.
    std::mutex csPlayedPos;
    bool bPlayedPosPosted = false;
    // A message of the device's current batch of played blocks is posted: the later blocks of
    // the batch wait for its end instead of each posting anew (the window is quick to take a
    // message, so they would).
    bool bPlayedBatchOpen = false;
    bool bPlayedPosWaiting = false; // played blocks wait for a message
    uint64_t nPlayedSrc = 0, nPlayedOut = 0;
    std::mutex csRestart, csStopState, csFirstBuf, csChnlMask, csLevels, csProvider, csAPause, csBufTable;
};
