// What the recording-file analyser's dialog decides, without the widgets: the default names of
// the log and footer files, the checks and creation of the three files, the start and stop of
// the worker and what its messages change. The dialog shows the fields and hands on the
// user's actions; boxes and the messages' way back to the user-interface thread go through the
// host.
#pragma once
#include "FileAnalyzProc.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class CMessError;

class IAnalyzDlgHost {
public:
    virtual ~IAnalyzDlgHost() = default;
    virtual void Warn(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    // The application's error box for the error recorded in the controller's error object.
    virtual void ErrorBox() = 0;
    virtual void Summary(const std::string& text, bool errorIcon) = 0;
    // Called on the worker's thread: hands the message to the user-interface thread, where
    // it must reach CFileAnalyzCtl::OnMessage.
    virtual void PostFromWorker(uint32_t msg, intptr_t wParam, intptr_t lParam, uint32_t runId) = 0;
    // A line for the debug log.
    virtual void Prot(const std::string& text) = 0;
    // The run has ended: the dialog shows its idle state before any box about the run.
    virtual void RunEnded() { }
};

// The dialog's inputs as the user left them.
struct AnalyzDlgFields {
    std::string strSrc, strLog, strFoot;
    bool bUseLog = false, bUseFoot = false;
};

class CFileAnalyzCtl {
public:
    // productText: the first line of the log and footer files.
    CFileAnalyzCtl(IAnalyzDlgHost& host, CMessError& err, std::string productText);
    ~CFileAnalyzCtl();
    CFileAnalyzCtl(const CFileAnalyzCtl&) = delete;
    CFileAnalyzCtl& operator=(const CFileAnalyzCtl&) = delete;

    AnalyzDlgFields fields;

    // A newly chosen source: the log and footer names follow it.
    void SetSource(const std::string& path);
    void SetUseLog(bool on);
    void SetUseFoot(bool on);
    // With its box ticked: the target edit's folder (the source's when the edit is empty), the
    // source's name and ".txt" or "_footer.dat"; unticked: empty. Nothing without a source.
    void DefaultLogName();
    void DefaultFooterName();

    bool IsRunning() const { return m_worker != nullptr; }
    // Start, or the question whether to stop a run. True when the run state changed.
    bool StartStop(uint32_t fpsPart);
    // The dialog wants to close: false while a run goes on that the user keeps.
    bool CanClose();
    // A message of a worker, on the user-interface thread; a message of an earlier run is
    // dropped. True when the run ended with it.
    bool OnMessage(uint32_t msg, intptr_t wParam, intptr_t lParam, uint32_t runId);

    int64_t RangeEnd() const { return m_nRangeEnd; }
    int64_t Progress() const { return m_nProgress; }
    std::string StatusText() const;
    // Blocks a test may use on a run (tests use small ones).
    void SetBlockSize(uint32_t block) { m_nBlockSize = block; }

    // The summary text of the result bits and whether it takes the error icon.
    static std::string SummaryText(uint32_t bits, bool* errorIcon);

private:
    bool CheckSourceFile(const std::string& src);
    bool CheckReportFile(const std::string& path, const std::string& src, const std::string& other, unsigned emptyId,
        unsigned sameAsSrcId, unsigned existsId);
    bool CreateLogFile(const std::string& path);
    bool CreateFooterFile(const std::string& path, std::string* work);
    std::string OpeningLines() const;
    void AskStop(bool* stopped);

    IAnalyzDlgHost& m_host;
    CMessError& m_err;
    const std::string m_strProduct;
    std::unique_ptr<CFileAnalyzProc> m_worker;
    uint32_t m_nRunId = 0;
    int64_t m_nRangeEnd = 0;
    int64_t m_nProgress = 0;
    uint32_t m_nBlockSize = CFileAnalyzProc::kBlockSize;
    bool m_bAsking = false;
    std::optional<std::pair<intptr_t, intptr_t>> m_pendingEnd;
};

// Whether two paths name one file: by device and inode when both exist, else by their
// resolved form. Letter case counts.
bool AnalyzSameFile(const std::string& a, const std::string& b);
