// The running program as the docket, note and symbol windows see it: the application's options,
// last note edit and boxes, the player view's server sends and its open recording's notes.
#pragma once
#include "BookWndHost.h"
#include "SymbolKeyFilter.h"

class CMainApp;
class CMainView;

class CAppBookWndHost : public IBookWndHost {
public:
    explicit CAppBookWndHost(CMainApp& app);

    CMainOpt& Options() override;
    CSymbolKeyFilter& SymbolKeys() override { return m_keys; }
    void SetLastEdit(QWidget* edit, int start, int end) override;
    QWidget* GetLastEdit(int* start, int* end) const override;
    int MessageBox(const std::string& text, uint32_t type) override;
    void MessErrBox() override;
    // The server's answers carry no refusal yet: a send that went through counts as taken.
    int SendDocket(const CHvkDockVal& values, bool* refused) override;
    int SendFixNotes(const WorkNotesData& notes, bool* refused) override;
    void PostWebEditChange() override;
    void RequestInsertSymbol() override;
    NotesAccess RecordingNotes() override;

private:
    CMainView* View() const;

    CMainApp& m_app;
    CSymbolKeyFilter m_keys;
};
