// The foot-control map as the wizard's controller sees it: the placeholder listener for the
// wizard's own control, and the event page as the listener while it captures.
#pragma once
#include "FCWizMap.h"

class CFootMap;
class QObject;

class CFCWizMapAdapter : public IFCWizMap {
public:
    explicit CFCWizMapAdapter(CFootMap& map) : m_map(map) { }
    void SetPage(QObject* page) { m_page = page; }

    int Connect(int code, const std::string& name, int pedals) override;
    bool GetStatus(int id, int* status, CMessError** err) override;
    bool GetInfo(int id, int* code, std::string* name, int* pedals) override;
    bool AttachPage(int id, int pedals) override;
    void DetachPage(int id) override;
    void DisconnectAll(int id) override;
    bool Enable(int id, bool on, bool learn) override;
    int CheckMap(int id) override;
    bool GetMap(int id, int* table) override;

private:
    CFootMap& m_map;
    QObject* m_page = nullptr;
};
