// The application's burner: the disc master over the system's drives, behind the interface
// the application keeps it by.
#pragma once
#include "DiscMaster.h"
#include "ImDiscMaster.h"

class CAppDiscMaster : public IDiscMaster {
public:
    bool Init() override { return m_master.Init(); }
    bool GetRecorder(const std::string& drive, std::string* recorderId) override
    {
        return m_master.GetRecorder(drive, recorderId);
    }
    CMessError& Err() override { return m_master.Err(); }
    CImDiscMaster& Master() { return m_master; }

    // The factory the application installs.
    static std::unique_ptr<IDiscMaster> Make() { return std::make_unique<CAppDiscMaster>(); }

private:
    CImDiscMaster m_master;
};
