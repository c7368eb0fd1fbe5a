// The program's export engine behind the player view's export launchers: each operation runs
// through its launcher (player/export) on the view's export thread. An operation whose export
// is not in this build is refused with a message and writes no file. Burning reaches the
// application's disc master, and its disc prompts go to the view as requests the burn thread
// waits on.
#pragma once
#include "ExportEngine.h"

#include <functional>
#include <memory>

class CAppBurnPrompts;
class CImDiscMaster;
class CMainView;

class CAppExportEngine : public IExportEngine {
public:
    using MasterFn = std::function<CImDiscMaster*()>;
    CAppExportEngine() = default;
    CAppExportEngine(MasterFn master, CMainView* view) : m_master(std::move(master)), m_view(view) { }

    int Run(ExportOp op, CWorkFile& wf, const ExportJob& job, const ExportProgress& progress,
        std::vector<std::string>* tracks) override;
    bool BurnTracks(CWorkFile& wf, std::vector<std::string> tracks) override;
    bool HasPdfWriter() const override;

private:
    MasterFn m_master;
    CMainView* m_view = nullptr;
    std::shared_ptr<CAppBurnPrompts> m_prompts;
};
