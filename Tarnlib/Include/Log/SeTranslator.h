// Thread numbers of the thread bodies. A hardware fault is not turned into an exception here
// (it ends the process through the crash report); what each body installs is its fixed
// number, so that the report names the thread ("Thr.32 unexp.prog.exc...."). C++ exceptions
// are caught by each body itself and recorded with the body's own site code.
#pragma once

// The numbers of the bodies that install one.
enum SeThreadNumber : int {
    SE_THR_VIDDEC_VCM = 2,   // video decoder of the codec-manager kind
    SE_THR_LONGOP = 3,       // long operation of the work file (sealing, disc burning, network wait)
    SE_THR_BURN = 11,        // audio-CD burning
    SE_THR_VIDDEC_DS = 13,   // video decoder of the filter-graph kind
    SE_THR_VIDDEC_MFT = 14,  // H.264 video decoder that matches pictures by sample number
    SE_THR_WORKCHNL = 23,    // decode-ahead worker of a channel
    SE_THR_FOOTER = 24,      // footer reader of a recording still being recorded
    SE_THR_EXP_COPY = 25,    // recording copy export
    SE_THR_EXP_CDFILE = 26,  // audio-CD file export
    SE_THR_EXP_PDF = 27,     // PDF export
    SE_THR_EXP_WAVBOOK = 29, // WAV export with bookmarks
    SE_THR_EXP_MEDIA = 30,   // media file export
    SE_THR_PLAY = 32,        // play thread
    SE_THR_WAVE_CLOSE = 34,  // wave device close
    SE_THR_WAVE_RESET = 35,  // wave device reset
    SE_THR_NET_POS = 39,     // position look-up of a network recording
    SE_THR_NET_FOOTER = 40,  // footer reader of a network recording
    SE_THR_EXP_MP4 = 44,     // MP4 and web player export
    SE_THR_NETWORK = 46,     // network thread of the server requests
};

// Set at the top of a thread body: the thread carries the number until the scope ends, then
// the number it had before (so a body run inside another keeps nothing of the inner one).
class SeTranslatorRestore {
public:
    explicit SeTranslatorRestore(int threadNumber);
    ~SeTranslatorRestore();
    SeTranslatorRestore(const SeTranslatorRestore&) = delete;
    SeTranslatorRestore& operator=(const SeTranslatorRestore&) = delete;

    // The calling thread's current number (0: none).
    static int Current();

private:
    int m_previous;
};
