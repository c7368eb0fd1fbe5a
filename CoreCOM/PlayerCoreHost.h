// What the automation object needs of the running player: its main window and view, the open
// recording and the view's commands, run exactly as the user's commands would be.
#pragma once
#include <cstdint>
#include <string>

class CMessError;
class CWorkBook;

class IPlayerCoreHost {
public:
    virtual ~IPlayerCoreHost() = default;
    // The main window and its view exist and the main window is enabled (no modal dialog).
    virtual bool IsUsable() const = 0;
    virtual bool HasRecording() const = 0;
    // The view's open: negative failed (the error in g_MessErr), 0 not opened, positive opened.
    virtual int OpenLocalFile(const std::string& path) = 0;
    virtual std::string GetWFileName() const = 0;
    virtual bool IsCommandEnabled(int id) = 0;
    virtual void CloseFile() = 0;
    // Asks the main window to close, as its close button would.
    virtual void PostCloseMainWindow() = 0;
    virtual bool GoToPoint(double seconds) = 0;
    // Negative failed (the error in g_MessErr), 0 not started, positive playing.
    virtual int StartPlay() = 0;
    virtual bool IsPlaying() const = 0;
    virtual void StopPlay() = 0;
    // The wall-clock time of the current position (or of the slider while it is dragged);
    // false without a recording or session times.
    virtual bool GetCurrentClockTime(uint64_t* fileTime) = 0;
    // The open recording's bookmark model; null without a recording.
    virtual CWorkBook* GetBook() = 0;
    // The application's error report for an error object, without the options.
    virtual std::string ErrorReport(CMessError& err) = 0;

    // The application's side of the last client's leaving: whether the user started and uses
    // the program (it then keeps running), and the end of a program only clients kept.
    virtual bool HasUserControl() const = 0;
    virtual bool HasMainWindow() const = 0;
    virtual void PostQuit() = 0;
};
