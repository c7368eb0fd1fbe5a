// What the player view's command rules look at: one snapshot of the open recording, the view
// and the application, taken on the UI thread each time a command is judged. The rules
// themselves (CViewCmdRules) read nothing else, so they can be judged without a window.
#pragma once
#include <cstdint>

struct ViewState {
    bool open = false;
    bool playing = false;
    bool data = false;         // the end position is nonzero
    bool growing = false;      // still being recorded (listen-only)
    bool openedOnline = false; // opened while it was being written
    bool readOnly = false;
    bool serverWritable = false;
    bool network = false;
    bool editAddress = false; // the network descriptor carries an editing address
    bool webEdit = false;     // server editing is active
    bool signedFile = false;
    bool cadBusy = false;
    bool selection = false;
    bool bookLoaded = false;
    bool autoBooks = false; // the recording has session marks, which give its positions clock times
    bool unlocked = false;  // unlocked with its password
    bool atEnd = false;     // less than 0.49 s before the end
    int version = 0;        // major * 100 + minor
    double curSec = 0;
    double speed = 1;
    uint32_t chnlMask = 0; // channels present, by bit
    int chnlCount = 0;
    uint32_t videoMask = 0; // video streams present, by bit
    int maxChnlIndex = 7;
    int playChFirst = 0;
    int recLvFirst = 0;
    // The work file pumps events for a position look-up: file and close commands wait.
    int waitState = 0;
    // The application and its devices.
    int longOpKind = 0;
    bool longOpCancelable = false;
    bool waveDevice = false;
    bool volumeUsable = false;
    bool fontNoteUse = false;
    bool securEnab = false;
    bool display16 = true;
    // The services installed (CmdSvc bits): a command that needs a missing one is disabled.
    uint32_t services = 0;

    bool Writable() const { return open && !growing && (!readOnly || serverWritable); }
    bool HasChnl(int index) const { return index >= 0 && index < 32 && (chnlMask >> index) & 1u; }
    bool HasVideoStrm(int index) const { return index >= 0 && index < 32 && (videoMask >> index) & 1u; }
};
