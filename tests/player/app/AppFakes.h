// Fakes at the application's boundaries: the screen side of the boxes, the bus of running
// instances and the player view the frame asks.
#pragma once
#include "AppBoxUi.h"
#include "AppInstances.h"
#include "FrameView.h"
#include "MessError.h"

#include <string>
#include <vector>

// Records each box instead of showing it, so code that asks a question goes on at once with
// whatever answer holds. A test sets answer before the call and reads the recorded entries after
// it; they pile up until the test clears them.
struct FakeBoxUi : IAppBoxUi {
    struct Box {
        QWidget* owner;
        std::string text, title;
        uint32_t type;
        std::string points; // of an error box
    };
    int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& title, uint32_t type) override
    {
        messages.push_back({owner, text, title, type, {}});
        return answer;
    }
    void ShowErrorBox(QWidget* owner, const std::string& title, CMessError* err, const std::string& details) override
    {
        // A null err still adds an entry, with empty text, code 0 and empty points, so the number
        // of entries equals the number of calls.
        errors.push_back({owner, err ? err->GetText() : std::string(), title, err ? err->GetCode() : 0,
            err ? err->GetPoint() : std::string()});
        lastDetails = details;
    }
    std::vector<Box> messages;
    std::vector<Box> errors; // type holds the error code
    std::string lastDetails;
    int answer = MsgBox::kIdOk;
};

struct FakeInstances : IAppInstances {
    bool Start(std::string* why) override
    {
        // The reason is written only when the start fails and the caller passed a string for it.
        if (!bus && why)
            *why = "no bus";
        return bus;
    }
    void Stop() override { }
    int CountInstances() override { return count; }
    bool GetOtherRects(QRect* main, QRect* thin) override
    {
        // A default QRect is empty, so unless a test sets other there is no second instance to
        // report and both outputs stay untouched.
        if (other.isEmpty())
            return false;
        *main = other;
        *thin = QRect();
        return true;
    }
    void SendToOthers(Msg msg) override { sent.push_back(msg); }
    bool bus = true;
    int count = 1;
    QRect other;
    std::vector<Msg> sent;
};

// Answers the frame from plain fields and counts or lists what it is told to do. The initial saved
// and sealPending let a close go through.
struct FakeFrameView : IFrameView {
    bool IsCommandEnabled(int) const override { return true; }
    void DoCommand(int id, bool) override { commands.push_back(id); }
    void StopPlay() override { ++stops; }
    int CancelLongOp() override { return cancelAnswer; }
    bool CheckSaveFile(int) override { return saved; }
    int SealBeforeClose(int) override { return sealPending; }
    void CloseFile(int, int, int) override { ++closes; }
    void OnOpenFileMsg(const std::string& path) override { opened.push_back(path); }
    int OpenDropFile(const std::string&) override { return 1; }
    void ConnectFootCtrl(bool on) override { footCalls.push_back(on); }
    int FootCtrlStatus() const override { return footStatus; }
    void UpdateView() override { }
    std::vector<int> commands;
    std::vector<std::string> opened;
    std::vector<bool> footCalls;
    int stops = 0, closes = 0, cancelAnswer = 1, sealPending = 0, footStatus = 0;
    bool saved = true;
};
