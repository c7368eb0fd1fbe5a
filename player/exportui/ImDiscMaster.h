// The program's access to the optical drives: it finds the recorder that serves a drive,
// lists every drive for the logs and reports, and turns the drive layer's result codes into
// texts. One object for the whole program, made by the application on first use.
#pragma once
#include "DiscDrives.h"
#include "MessError.h"
#include "WorkServices.h"

#include <memory>
#include <string>
#include <vector>

class CReleaseModeDebug;

class CImDiscMaster : public IWorkDiscErrors {
public:
    explicit CImDiscMaster(std::shared_ptr<hvk::platform::IDiscDrives> drives = hvk::platform::SystemDiscDrives(),
        CReleaseModeDebug* log = nullptr);
    ~CImDiscMaster() override;

    bool Init();
    void Free();
    // The unique id of the recorder whose volume path begins the drive text.
    bool GetRecorder(const std::string& drive, std::string* uniqueId);
    // Every drive: the first volume paths into drives, the report lines into report.
    bool ListDrives(std::vector<std::string>* drives, std::string* report);
    CMessError& Err() { return m_err; }
    std::shared_ptr<hvk::platform::IDiscDrives> Drives() const { return m_drives; }

    // Our text of a drive-layer code, else the system's, else "Unknown error."; with its
    // line end. Inserts are filled from args when given.
    static std::string GetErrorText(uint32_t code, const char* const* args);
    std::string GetErrorText(uint32_t result) const override { return GetErrorText(result, nullptr); }

private:
    void Log(const std::string& text) const;

    CMessError m_err;
    std::shared_ptr<hvk::platform::IDiscDrives> m_source;
    std::shared_ptr<hvk::platform::IDiscDrives> m_drives; // null until Init
    CReleaseModeDebug* m_log;
};
