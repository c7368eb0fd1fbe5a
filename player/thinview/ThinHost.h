// What the compact player asks of the player: the command state and the commands (carried out
// by the main window after the current event), the play state and position, the recording's
// channels and its clock time, drops and pastes of recordings. UI thread only.
#pragma once
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

class CMainOpt;
class QMimeData;

class IThinHost {
public:
    virtual ~IThinHost() = default;
    virtual CMainOpt& Options() = 0;
    virtual bool IsCommandEnabled(int id) const = 0;
    // Posts the command to the main window.
    virtual void PostCommand(int id) = 0;
    // Ends the application (posted).
    virtual void CloseMain() = 0;
    virtual bool HasRecording() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsPaused() const = 0;
    virtual double LengthSec() const = 0;
    virtual double PlaySec() const = 0;
    // The speed step the faster or slower command takes now (0 without a recording).
    virtual double SpeedStep(int cmd) const = 0;
    struct Channel {
        std::string name;
        uint32_t bit = 0;
    };
    virtual std::vector<Channel> Channels() const = 0;
    // The played channels changed by the channel box.
    virtual void SetPlayChnls(int mask) = 0;
    // The recording has time records, and the clock time (100 ns units since 1601, local) at
    // the play position.
    virtual bool HasTimeRecords() const = 0;
    virtual bool ClockTimeAtPos(uint64_t* fileTime) = 0;
    // Opens the first local file of a drop or paste.
    virtual void OpenDrop(const QMimeData* mime) = 0;
    // The main window's normal rectangle, the default placement.
    virtual QRect MainRect() const = 0;
};
