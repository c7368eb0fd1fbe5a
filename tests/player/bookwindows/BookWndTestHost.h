// The docket, note and symbol windows' tests: one offscreen application, a settings store of
// their own, and a host that records boxes, sends and requests and answers sends as told.
#pragma once
#include "BookWndHost.h"
#include "HvkDockVal.h"
#include "MainOpt.h"
#include "SymbolKeyFilter.h"
#include "WorkInfo.h"
#include "player/settings/OptStoreEnv.h"

#include <QApplication>
#include <QWidget>
#include <QPointer>
#include <cstdlib>
#include <string>
#include <vector>

// Supplies the one QApplication a process may have and a window host that runs without a player.
// The application is built on the first call and never deleted; its argc and argv are static
// because QApplication keeps referring to them. The host stores what the windows send it in public
// fields and answers with values a test sets beforehand, such as answer, refuse and sendResult.
// BookWndTest joins the two for each test.
inline QApplication& BookWndTestApp()
{
    static int argc = 1;
    static char name[] = "BookWindowsTests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class FakeBookWndHost : public IBookWndHost {
public:
    // The filter gets a function and not a value, so a test can change charset later and the
    // filter sees the new one.
    FakeBookWndHost() : keys(BuildSymbolKeyTable(), [this] { return charset; }) { }

    CMainOpt& Options() override { return options; }
    CSymbolKeyFilter& SymbolKeys() override { return keys; }
    void SetLastEdit(QWidget* edit, int start, int end) override
    {
        last = edit;
        lastStart = start;
        lastEnd = end;
    }
    // Either pointer may be null when the caller does not need that end of the selection.
    QWidget* GetLastEdit(int* start, int* end) const override
    {
        if (start)
            *start = lastStart;
        if (end)
            *end = lastEnd;
        return last.data();
    }
    int MessageBox(const std::string& text, uint32_t type) override
    {
        boxes.push_back(text);
        boxTypes.push_back(type);
        return answer;
    }
    void MessErrBox() override { ++errorBoxes; }
    // refused is written without a check and must not be null. The refusal and the result are set
    // separately, so a test can combine them freely.
    int SendDocket(const CHvkDockVal& values, bool* refused) override
    {
        sentDockets.push_back(values);
        *refused = refuse;
        return sendResult;
    }
    int SendFixNotes(const WorkNotesData& notes, bool* refused) override
    {
        sentNotes.push_back(notes);
        *refused = refuse;
        return sendResult;
    }
    void PostWebEditChange() override { ++webChanges; }
    void RequestInsertSymbol() override { ++symbolRequests; }
    NotesAccess RecordingNotes() override { return access; }

    CMainOpt options;
    uint8_t charset = 0;
    CSymbolKeyFilter keys;
    // A QPointer turns null when the edit is destroyed, so GetLastEdit never returns a dangling
    // widget.
    QPointer<QWidget> last;
    int lastStart = 0, lastEnd = 0;
    std::vector<std::string> boxes;
    std::vector<uint32_t> boxTypes;
    int answer = 1; // what every box answers
    int errorBoxes = 0, webChanges = 0, symbolRequests = 0;
    std::vector<CHvkDockVal> sentDockets;
    std::vector<WorkNotesData> sentNotes;
    bool refuse = false;
    int sendResult = 1;
    NotesAccess access;
};

// A fresh settings store per test, the host's option set read from it.
class BookWndTest : public OptStoreEnv {
protected:
    void SetUp() override
    {
        // The base class goes first because ReadRegOpt below reads from the store it sets up.
        OptStoreEnv::SetUp();
        BookWndTestApp();
        ASSERT_TRUE(host.options.ReadRegOpt(kProduct, Hkcu()));
    }

    FakeBookWndHost host;
};
