// Test doubles of what the player view calls: the application's boxes and dialogs, and
// playback. Each records what it was asked and answers as the test set it up.
#pragma once
#include "LogFont.h"
#include "MessError.h"
#include "OpenRequest.h"
#include "ViewHost.h"
#include "ViewPlayer.h"
#include "WorkFile.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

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
        boxes.push_back({text, type});
        if (answers.empty())
            return ViewBox::kIdYes;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void ErrorBox(CMessError& err) override
    {
        errors.push_back(err.GetText());
        err.Clear();
    }
    bool OpenFileDialog(const std::string&, std::string* path) override
    {
        *path = dialogPath;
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
    bool OptionsLoaded() override { return loaded; }
    bool NoSaveOnExit() override { return noSave; }
    bool SaveOptions(CMessError*) override { return ++saves, true; }
    void UpdateTitle() override { }
    void AddRecentFile(const std::string& path) override { recent.push_back(path); }
    int waveOuts = 1;
    int WaveOutCount() override { return waveOuts; }
    bool IsAutomationCall() override { return false; }
    int InsertDiscDialog(const std::string& prompt) override
    {
        discPrompt = prompt;
        return ++discDialogs, 1;
    }
    int BurnNextDiscDialog(const std::string& message, const std::string&) override
    {
        discPrompt = message;
        return ++discDialogs, 1;
    }
    bool ReopenWebFile(const std::string& address) override { return reopen && reopen(address); }
    void FrameCommand(int id) override { frameCmds.push_back(id); }
    std::vector<int> passed;
    int shownHits = 0;
    std::vector<bool> blinks;
    void SetFrameBlink(bool on) override { blinks.push_back(on); }
    void ShowBookItem(const FindHitRec&) override { ++shownHits; }
    void PassOn(Msg msg, intptr_t, intptr_t) override { passed.push_back(int(msg)); }
    std::function<bool(LOGFONT*)> chooseFont;
    int fontChanges = 0;
    bool ChooseFont(LOGFONT* font, bool) override { return chooseFont && chooseFont(font); }
    void NotesFontChanged() override { ++fontChanges; }

    bool HasBox(const std::string& part) const
    {
        for (const Box& b : boxes)
            if (b.text.find(part) != std::string::npos)
                return true;
        return false;
    }
};

class FakeViewPlayer : public IViewPlayer {
public:
    int starts = 0, stops = 0, pauses = 0;
    bool startOk = true;
    std::vector<std::pair<bool, double>> gotos;
    std::vector<int32_t> masks;
    int levelSets = 0;
    double speed = 1;

    bool StartPlay(CWorkFile&, double, bool, bool) override { return ++starts, startOk; }
    void StopPlay(CWorkFile&) override { ++stops; }
    void Pause(CWorkFile&) override { ++pauses; }
    void GoTo(CWorkFile& wf, bool relative, double sec) override
    {
        gotos.emplace_back(relative, sec);
        wf.play->dCurSec = relative ? wf.play->dCurSec + sec : sec;
    }
    void SetChnlPlay(CWorkFile&, int32_t mask) override { masks.push_back(mask); }
    void SetChLevPlaying(CWorkFile&, const int*) override { ++levelSets; }
    void SetSpeed(CWorkFile& wf, double s) override { wf.play->dSpeed = speed = s; }
};
