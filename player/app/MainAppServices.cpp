// The application's services to windows and workers all over the player.
#include "AppDiscMaster.h"
#include "AppInstances.h"
#include "AppMsgEvent.h"
#include "AppBoxUi.h"
#include "EdWbServer.h"
#include "EdWbWaitDlg.h"
#include "DebugProt.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "STLHelper.h"
#include "VRePaintFltr.h"

#include <QPointer>

bool CMainApp::SaveOpt(bool force, bool automatic)
{
    // Only automatic saves are held back; a save the user asked for goes through even after a
    // failed read. The skip returns true so that the caller does not take it for a failed save.
    if (automatic && !m_bOptLoaded) {
        // The stored settings could not be read: defaults must never overwrite them.
        Prot("SaveOpt: the options were not loaded, not saved");
        return true;
    }
    if (m_pMainOpt->WriteRegOpt(&g_MessErr, force))
        return true;
    g_MessErr.AddPoint("TMJMJERSO0N32FL");
    // The general text goes in front of the detailed one. No box is shown here: the error stays in
    // g_MessErr for the caller.
    g_MessErr.SetText(LoadStr(60742) + "\r\n\r\n" + g_MessErr.GetText());
    return false;
}

bool CMainApp::CanWriteOpt()
{
    if (m_pMainOpt->CanWriteCommon())
        return true;
    g_MessErr.SetError("MXDLVLIZDQLXCB6", 0, LoadStr(60565), {}, 0x30);
    return false;
}

bool CMainApp::IsMultiInstance()
{
    // The count includes this program, hence more than one. Without an instances object the answer
    // is false.
    return m_pInstances && m_pInstances->CountInstances() > 1;
}

namespace {
DiscMasterFactory& DiscFactory()
{
    // A function-local static is built on first use, so a factory can be set even during static
    // initialisation.
    static DiscMasterFactory make;
    return make;
}
} // namespace

void CMainApp::SetDiscMasterFactory(DiscMasterFactory make)
{
    DiscFactory() = std::move(make);
}

bool CMainApp::HasDiscMasterFactory()
{
    return bool(DiscFactory());
}

IDiscMaster* CMainApp::GetDiscMaster(CMessError* err)
{
    // Stands in when the caller passes no error object, so the code below can write to e without a
    // test.
    CMessError local;
    CMessError& e = err ? *err : local;
    // The kept burner is returned without touching e, so an older error in err stays as it was.
    if (m_pDiscMaster)
        return m_pDiscMaster.get();
    // A factory that is not set and one that returns null end in the same error.
    std::unique_ptr<IDiscMaster> burner = DiscFactory() ? DiscFactory()() : nullptr;
    if (!burner) {
        e.SetError("FVKWZ49XTWWNIZX", 2, LoadStr(60523));
        return nullptr;
    }
    // The error is copied before the return destroys the burner. The member is set only after a
    // successful Init, so the next call starts with a new object.
    if (!burner->Init()) {
        e.SetFrom(burner->Err());
        e.AddPoint("UEPEUDUWRJJR4TY");
        return nullptr;
    }
    m_pDiscMaster = std::move(burner);
    return m_pDiscMaster.get();
}

bool CMainApp::CheckDiscRecorder(const std::string& drive, CMessError* err)
{
    CMessError local;
    CMessError& e = err ? *err : local;
    // Passing e rather than err keeps the point and the drive added below on the error that
    // GetDiscMaster set, even when err is null.
    IDiscMaster* burner = GetDiscMaster(&e);
    if (!burner) {
        e.AddPoint("FAH8GY2NMJ3AXIJ");
        e.AddTextExt(drive);
        return false;
    }
    std::string id;
    if (burner->GetRecorder(drive, &id))
        return true;
    e.SetFrom(burner->Err());
    e.AddPoint("LRR66WWMHBE7ZDC");
    // Code 5 gets the program's own text; other codes keep the text the burner supplied.
    if (e.GetCode() == 5)
        e.SetText(LoadStr(60526));
    e.AddTextExt(drive);
    return false;
}

std::vector<std::string> CMainApp::ListDiscDrives()
{
    std::vector<std::string> drives;
    // This may create the burner on first use. The cast gives null both for no burner and for
    // another implementation of IDiscMaster, such as one from a test factory, and the list is then
    // empty.
    auto* burner = dynamic_cast<CAppDiscMaster*>(GetDiscMaster(nullptr));
    if (burner)
        burner->Master().ListDrives(&drives, nullptr);
    return drives;
}

void CMainApp::SetLastEdit(QWidget* edit, int start, int end)
{
    m_hLastEdit = edit;
    m_nLastEditStart = edit ? start : 0;
    m_nLastEditEnd = edit ? end : 0;
}

QWidget* CMainApp::GetLastEdit(int* start, int* end) const
{
    if (start)
        *start = m_nLastEditStart;
    if (end)
        *end = m_nLastEditEnd;
    // The pointer turns null by itself when the widget is destroyed, but the stored range does not
    // change. Test the result before using start and end.
    return m_hLastEdit.data();
}

QWidget* CMainApp::GetVisibleMainWnd() const
{
    if (!m_pMainWnd)
        return nullptr;
    QWidget* thin = m_pMainWnd->ThinWindow();
    // Unlike GetMsgBoxOwner, this does not ask whether the thin window is visible.
    return thin ? thin : m_pMainWnd;
}

int32_t CMainApp::GetLastPos(const std::string& file)
{
    return ::GetLastPos(*m_pMainOpt, file);
}

void CMainApp::SetLastPos(int32_t position, const std::string& file)
{
    ::SetLastPos(*m_pMainOpt, position, file);
}

std::string CMainApp::GetLogStateText(void* owner)
{
    const auto* app = static_cast<const CMainApp*>(owner);
    // Only snapshots: this runs on the log's timer thread as well.
    if (!app || !app->m_bViewPlaying.load())
        return {};
    std::string text;
    for (size_t i = 0; i < app->m_VideoOutKinds.size(); ++i) {
        const int kind = app->m_VideoOutKinds[i].load();
        if (kind == kNoVideoOut)
            continue;
        // Stream 0 with a published rate of 25 and stream 1 without a graph give "v25/". Unused
        // slots leave no gap, so a place in the text is not always the stream number.
        text += text.empty() ? "v" : "/";
        if (kind != kVideoOutNoGraph)
            text += FormatStr("%d", CVRePaintFltr::GetPublishedRate(int(i)));
    }
    return text;
}

double ParseTimeText(const std::string& text)
{
    // Digits are gathered as one whole number while divisor counts the decimals: "0.25h" gives 25
    // / 100 * 3600 = 900. Other characters are skipped, and an empty text gives 0.
    double value = 0, divisor = 1, factor = 1;
    bool point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (point)
                divisor *= 10;
        } else if (c == '.') {
            point = true;
        } else if (c == 'm') {
            factor = 60;
        } else if (c == 'h') {
            factor = 3600;
        }
    }
    return value / divisor * factor;
}

std::unique_ptr<IWebEditServer> CMainApp::MakeWebEditServer()
{
    EdWbMgrHost host;
    CMainOpt* opts = m_pMainOpt;
    // Captures the pointer, not the settings, so each call reads the options as they are at that
    // moment.
    host.readPrm = [opts] {
        WebSessPrm prm;
        CWebSess::ReadWebSessPrm(*opts, prm);
        return prm;
    };
    const QPointer<CMainFrame> frame(m_pMainWnd);
    auto log = [this](const std::string& text) { Prot(text, false); };
    host.log = log;
    host.makeWait = [frame, log](CEdWbMgr& mgr) { return CEdWbWaitDlg::Make(frame.data(), mgr, log); };
    // Posted from the network thread as well: the frame outlives every editing manager.
    CMainFrame* target = m_pMainWnd;
    host.notifyOwner = [target] { PostAppMsg(target, Msg::WebEditChange, 0, 0); };
    // Only OK agrees to the rebuild. During a served call no box appears and the unattended answer
    // decides.
    host.askRebuild = [this](const std::string& text) {
        return ShowMessage(text, MsgBox::kOkCancel | MsgBox::kIconQuestion) == MsgBox::kIdOk;
    };
    return std::make_unique<CEdWbServer>(std::move(host));
}
