// The program's export engine behind the player view's export launchers: each operation runs
// through its launcher (player/export) on the view's export thread. An operation whose export
// is not in this build is refused with a message and writes no file.
#pragma once
#include "ExportEngine.h"

class CAppExportEngine : public IExportEngine {
public:
    int Run(ExportOp op, CWorkFile& wf, const ExportJob& job, const ExportProgress& progress,
        std::vector<std::string>* tracks) override;
    bool BurnTracks(CWorkFile& wf, std::vector<std::string> tracks) override;
    bool HasPdfWriter() const override { return false; }
};
