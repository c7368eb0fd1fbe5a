// Test doubles of what the player view calls: the application's boxes and dialogs, and
// playback. Each records what it was asked and answers as the test set it up.
#pragma once
#include "LogFont.h"
#include "MessError.h"
#include "OpenRequest.h"
#include "ViewHost.h"
#include "ViewPlayer.h"
#include "WorkFile.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

// Calls are kept in public vectors and counters, and answers come from public fields, so a test
// sets the fields first and reads the records afterwards. Left alone, message boxes say Yes, while
// the file, password and URL dialogs decline.
class FakeViewHost : public IViewHost {
public:
    struct Box {
        std::string text;
        uint32_t type;
    };
    std::vector<Box> boxes;
    std::deque<int> answers; // answers of the boxes in turn; then "Yes"
    std::vector<std::string> errors;
    std::vector<std::string> log;
    std::string dialogPath;
    bool dialogOk = false;
    // Left empty, the password dialog is still counted and returns 0.
    std::function<int(CWorkFile&)> enterPass;
    int passDialogs = 0;
    std::function<int(CWorkFile&, const std::string&)> urlDialog;
    std::vector<std::string> urlAddresses;
    bool loaded = true, noSave = false;
    int saves = 0;
    std::vector<int> frameCmds;
    std::vector<std::string> recent;
    std::function<bool(const std::string&)> reopen;
    int discDialogs = 0;
    std::string discPrompt;

    void Prot(const std::string& text) override { log.push_back(text); }
    int MessageBox(const std::string& text, uint32_t type) override
    {
        // Recorded before the answer is chosen, so a box that gets the default answer is listed
        // too.
        boxes.push_back({text, type});
        // front() on an empty deque is undefined, hence the test first. With answers = {kIdNo} the
        // first box gets No and the second gets Yes.
        if (answers.empty())
            return ViewBox::kIdYes;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void ErrorBox(CMessError& err) override
    {
        // The text has to be taken before Clear() empties the error. The caller gets its error
        // object back cleared.
        errors.push_back(err.GetText());
        err.Clear();
    }
    bool OpenFileDialog(const std::string&, std::string* path) override
    {
        *path = dialogPath;
        // The path is written even when the dialog is declined, so a caller has to go by the
        // return value.
        return dialogOk;
    }
    int EnterPassword(CWorkFile& wf) override
    {
        ++passDialogs;
        return enterPass ? enterPass(wf) : 0;
    }
    int OpenUrlDialog(CWorkFile& wf, const std::string& address, const std::string&) override
    {
        urlAddresses.push_back(address);
        return urlDialog ? urlDialog(wf, address) : 0;
    }
    // The services around the view this host stands in for: every one unless a test takes some.
    uint32_t services = ~0u;
    uint32_t InstalledServices() const override { return services; }
    bool OptionsLoaded() override { return loaded; }
    bool NoSaveOnExit() override { return noSave; }
    // The comma counts the save and then yields true, so saving succeeds on this host.
    bool SaveOptions(CMessError*) override { return ++saves, true; }
    void UpdateTitle() override { }
    std::vector<int> titlePercents;
    void ShowTitleProgress(int percent) override { titlePercents.push_back(percent); }
    void AddRecentFile(const std::string& path) override { recent.push_back(path); }
    int waveOuts = 1;
    int WaveOutCount() override { return waveOuts; }
    bool automation = false;
    bool IsAutomationCall() override { return automation; }
    int InsertDiscDialog(const std::string& prompt) override
    {
        // Both disc dialogs share discPrompt and discDialogs: the prompt is that of the last
        // dialog, the count covers both kinds.
        discPrompt = prompt;
        return ++discDialogs, 1;
    }
    int BurnNextDiscDialog(const std::string& message, const std::string&) override
    {
        discPrompt = message;
        return ++discDialogs, 1;
    }
    // The function is tested first because calling an empty std::function throws. Without one the
    // answer is false.
    bool ReopenWebFile(const std::string& address) override { return reopen && reopen(address); }
    void FrameCommand(int id) override { frameCmds.push_back(id); }
    std::vector<int> passed;
    int shownHits = 0;
    std::vector<bool> blinks;
    void SetFrameBlink(bool on) override { blinks.push_back(on); }
    void ShowBookItem(const FindHitRec&) override { ++shownHits; }
    // Only the message number is kept; the two parameters are dropped.
    void PassOn(Msg msg, intptr_t, intptr_t) override { passed.push_back(int(msg)); }
    std::function<bool(LOGFONT*)> chooseFont;
    int fontChanges = 0;
    bool ChooseFont(LOGFONT* font, bool) override { return chooseFont && chooseFont(font); }
    void NotesFontChanged() override { ++fontChanges; }

    // Looks for a case-sensitive part of the text in the boxes recorded since the list was last
    // cleared.
    bool HasBox(const std::string& part) const
    {
        for (const Box& b : boxes)
            if (b.text.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// Playback is reduced to the state in wf.play: flags, speed and position change at once, with no
// thread or device. A successful start, a stop, a pause, a move and a speed change all write
// through wf.play, so it must exist by then.
class FakeViewPlayer : public IViewPlayer {
public:
    int starts = 0, stops = 0, pauses = 0;
    bool startOk = true;
    // The error a failing start records (code 0: none).
    int startErr = 0;
    std::vector<int> pauseCallers;
    std::vector<std::pair<int, double>> gotos; // kind, seconds
    bool gotoOk = true;
    int gotoErr = 0;
    std::vector<int32_t> masks;
    int levelSets = 0;
    double speed = 1;
    std::vector<std::pair<double, bool>> speeds; // speed, temporary
    std::vector<std::array<int, 4>> speech;
    std::vector<std::pair<bool, int>> gains;
    std::vector<std::tuple<double, int, int>> startArgs; // speed, reverse, foot
    ViewPlayDev lastDev;

    int StartWPlay(CWorkFile& wf, const ViewPlayDev& dev, double s, int reverse, int foot) override
    {
        ++starts;
        startArgs.emplace_back(s, reverse, foot);
        lastDev = dev;
        // A failing start with code 0 records nothing, which lets a test tell a silent failure
        // from a reported one.
        if (!startOk && startErr)
            g_MessErr.SetError("FAKESTARTWPLAY1", startErr, "The device failed.");
        // A failed start leaves the play state as it was; only the call itself is recorded.
        if (startOk) {
            wf.play->bPlaying = true;
            wf.play->bBackwards = reverse != 0;
            // A speed of 0 or less keeps the one already set.
            if (s > 0)
                wf.play->dSpeed = s;
        }
        return startOk ? 1 : 0;
    }
    // The first error of the play's threads, found by the stop (code 0: none).
    int stopErr = 0;
    void StopPlay(CWorkFile& wf) override
    {
        ++stops;
        // The stop reports the error and still clears both flags below.
        if (stopErr)
            g_MessErr.SetError("FAKESTOPPLAY001", uint32_t(stopErr), "Playback failed.");
        wf.play->bPlaying = false;
        wf.play->bPaused = false;
    }
    void PlayPause(CWorkFile& wf, int caller) override
    {
        ++pauses;
        pauseCallers.push_back(caller);
        // Toggles, so a second call resumes. bPlaying stays set during a pause.
        wf.play->bPaused = !wf.play->bPaused;
    }
    bool SetWCurrPos(CWorkFile& wf, int kind, double sec) override
    {
        gotos.emplace_back(kind, sec);
        if (!gotoOk) {
            // Without a chosen code the failure uses 30, so a refused move has a nonzero code. The
            // position does not change.
            g_MessErr.SetError("FAKESETWCURPOS1", gotoErr ? gotoErr : 30, "The position failed.");
            return false;
        }
        const double end = wf.GetEndSec(true), cur = wf.play->dCurSec;
        // Kind 0 counts from the start, 1 back from the end, 2 from the current position; another
        // kind stays put. With an end of 4 and a position of 1, kind 1 with 1 second gives 3, and
        // kind 2 with -3 gives -2, which is then clamped to 0.
        const double to = kind == 0 ? sec : kind == 1 ? end - sec : kind == 2 ? cur + sec : cur;
        // The inner max keeps the upper bound at 0 or more, since std::clamp is undefined when the
        // bounds cross.
        wf.play->dCurSec = std::clamp(to, 0.0, std::max(0.0, end));
        return true;
    }
    void SetChnlPlay(CWorkFile&, int32_t mask) override { masks.push_back(mask); }
    void SetChLevPlaying(CWorkFile&, const int*) override { ++levelSets; }
    void SetSpeed(CWorkFile& wf, double s, bool temporary) override
    {
        speeds.emplace_back(s, temporary);
        // A temporary speed changes the state just like a lasting one; only the record in speeds
        // tells them apart.
        wf.play->dSpeed = speed = s;
    }
    void SetSpeechOpt(CWorkFile&, int use, int reduc, int agc, int vad) override
    {
        speech.push_back({use, reduc, agc, vad});
    }
    void SetPlayGain(CWorkFile&, bool on, int dB) override { gains.emplace_back(on, dB); }
};
