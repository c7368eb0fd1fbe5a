// A player for the automation tests: records what the core asks of it and answers as told.
#pragma once
#include "MessError.h"
#include "PlayerCoreHost.h"
#include "WorkBook.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

// Its public fields serve both ways: a test sets the results and states the core will be given,
// and reads back the calls, moves and counters the core left behind. Opening, closing, playing and
// stopping also change the recording and playing flags, so a later question gets a matching
// answer.
class FakePlayerHost : public IPlayerCoreHost {
public:
    bool usable = true, recording = false, playing = false, userControl = true, mainWindow = true;
    int openResult = 1, startResult = 1;
    bool goToResult = true, clockKnown = false;
    uint64_t clock = 0;
    std::set<int> disabled;
    // Mutable, because the const GetWFileName also records itself here.
    mutable std::vector<std::string> calls;
    std::vector<double> moves;
    int closesPosted = 0, quits = 0;
    CWorkBook book;
    // Runs inside the open, close and play start, as the view's own work would (a box, an
    // event loop).
    std::function<void()> duringView;

    bool IsUsable() const override { return usable; }
    bool HasRecording() const override { return recording; }
    int OpenLocalFile(const std::string& path) override
    {
        // Logged before the callback runs, so a test can see from inside the open that it has
        // begun.
        calls.push_back("open " + path);
        During();
        if (openResult > 0)
            recording = true;
        else if (openResult < 0)
            g_MessErr.SetError("FAKEOPEN", 2, "The file cannot be read.");
        // Above 0 a recording is open, 0 fails without an error, and below 0 an error is left in
        // g_MessErr. Neither failure clears a recording that was already open.
        return openResult;
    }
    std::string GetWFileName() const override
    {
        calls.push_back("name");
        return recording ? "/rec/hearing.hvk" : "";
    }
    bool IsCommandEnabled(int id) override { return !disabled.count(id); }
    void CloseFile() override
    {
        calls.push_back("close");
        During();
        // The recording still counts as open while the callback runs.
        recording = false;
    }
    void PostCloseMainWindow() override { ++closesPosted; }
    bool GoToPoint(double seconds) override
    {
        moves.push_back(seconds);
        return goToResult;
    }
    int StartPlay() override
    {
        calls.push_back("play");
        During();
        // A start result of 0 or less leaves the player not playing, even if it played before.
        playing = startResult > 0;
        return startResult;
    }
    bool IsPlaying() const override { return playing; }
    void StopPlay() override
    {
        calls.push_back("stop");
        playing = false;
    }
    bool GetCurrentClockTime(uint64_t* ft) override
    {
        *ft = clock;
        return clockKnown;
    }
    // The book can be filled beforehand, but the core gets it only while a recording is open.
    CWorkBook* GetBook() override { return recording ? &book : nullptr; }
    std::string ErrorReport(CMessError& err) override { return "REPORT\r\n" + err.FormatInfo(true, false); }
    bool HasUserControl() const override { return userControl; }
    bool HasMainWindow() const override { return mainWindow; }
    void PostQuit() override { ++quits; }
    void During()
    {
        if (duringView)
            duringView();
    }
};
