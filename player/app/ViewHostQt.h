// The player view's services as the running program gives them: Qt's boxes, the program's
// open dialog and password dialog, the burner's disc prompts, the application's error box and
// option set. The parts other subsystems will supply (the URL dialog, server editing, the
// frame's own commands) answer "not done" until they are installed.
#pragma once
#include "ViewHost.h"

#include "WaveDevs.h"

#include <functional>

class CMainApp;
class QWidget;

class CViewHostQt : public IViewHost {
public:
    explicit CViewHostQt(CMainApp& app) : m_app(app) { }

    // The window that owns the boxes and dialogs.
    void SetOwner(QWidget* owner) { m_owner = owner; }
    // Set by an import of settings: the options at exit are the imported ones.
    void SetNoSaveOnExit() { m_bNoSave = true; }
    // Where the frame's own commands go once it takes them.
    void SetFrameCommands(std::function<void(int)> fn) { m_frameCmd = std::move(fn); }
    void SetServices(std::function<uint32_t()> fn) { m_services = std::move(fn); }
    uint32_t InstalledServices() const override { return m_services ? m_services() : 0; }
    void SetVerifyAfterOpen(std::function<void()> fn) { m_verifyOpen = std::move(fn); }
    void VerifyAfterOpen() override
    {
        if (m_verifyOpen)
            m_verifyOpen();
    }
    void SetTitleUpdate(std::function<void()> fn) { m_title = std::move(fn); }
    // The frame's stop of its channel-activity detector.
    void SetChnlActivityStop(std::function<void()> fn) { m_stopCad = std::move(fn); }
    void StopChnlActivity() override
    {
        if (m_stopCad)
            m_stopCad();
    }

    void Prot(const std::string& text) override;
    int MessageBox(const std::string& text, uint32_t type) override;
    void ErrorBox(CMessError& err) override;
    bool OpenFileDialog(const std::string& folder, std::string* path) override;
    int EnterPassword(CWorkFile& wf) override;
    bool AttachDialog(AttachChoice& choice) override;
    bool IsModalActive() override;
    int OpenUrlDialog(CWorkFile& wf, const std::string& address, const std::string& context) override;
    bool OptionsLoaded() override;
    bool NoSaveOnExit() override { return m_bNoSave; }
    bool SaveOptions(CMessError* err) override;
    void UpdateTitle() override;
    void AddRecentFile(const std::string& path) override;
    int WaveOutCount() override;
    void PublishLogState(bool playing, uint32_t outs, uint32_t graphs) override;
    // A client of the automation server is being served: nobody is there to answer questions.
    bool IsAutomationCall() override;
    int InsertDiscDialog(const std::string& prompt) override;
    int BurnNextDiscDialog(const std::string& message, const std::string& drives) override;
    // The reopen of a recording edited on the server goes back to the view.
    void SetReopenWeb(std::function<bool(const std::string&)> fn) { m_reopenWeb = std::move(fn); }
    bool ReopenWebFile(const std::string& address) override { return m_reopenWeb && m_reopenWeb(address); }
    bool ChooseFont(LOGFONT* font, bool scriptSel) override;
    // The notes window takes the note font.
    void NotesFontChanged() override;
    // The bookmark list takes the view's bookmark messages.
    void PassOn(Msg msg, intptr_t wParam, intptr_t lParam) override;
    void ReleaseSoundImage() override;
    // A hit in the file notes shows in the notes window, the others in the bookmark window.
    void ShowBookItem(const FindHitRec& hit) override;
    void SetFrameBlink(bool on) override
    {
        if (m_blink)
            m_blink(on);
    }
    void SetBlinkHook(std::function<void(bool)> fn) { m_blink = std::move(fn); }
    // The percent goes to the frame's title and the debug log's status line (-1: none).
    void ShowTitleProgress(int percent) override;
    void SetTitleProgressHook(std::function<void(int)> fn) { m_titleProgress = std::move(fn); }
    void FrameCommand(int id) override;
    // After the recording went: the windows that showed it (the find dialog) let it go.
    void SetRecordingClosedHook(std::function<void()> fn) { m_closed = std::move(fn); }
    void RecordingClosed() override
    {
        if (m_closed)
            m_closed();
    }

private:
    CMainApp& m_app;
    QWidget* m_owner = nullptr;
    bool m_bNoSave = false;
    std::function<void(int)> m_frameCmd;
    std::function<uint32_t()> m_services;
    std::function<void()> m_verifyOpen;
    std::function<bool(const std::string&)> m_reopenWeb;
    std::function<void()> m_title;
    std::function<void(bool)> m_blink;
    std::function<void(int)> m_titleProgress;
    std::function<void()> m_stopCad;
    std::function<void()> m_closed;
    CWaveDevs m_outs; // read once, at the first question
    bool m_bOutsRead = false;
};
