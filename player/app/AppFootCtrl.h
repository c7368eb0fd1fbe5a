// The running program's foot control: the one foot-control map, what the options dialog and
// the player view ask of it (their listeners are numbers: 1 the placeholder, 2 the view), and
// the wizard. The view's pedal messages reach it as the program's Msg::FootCtrl.
#pragma once
#include "FootCtrlMap.h"
#include "FootMap.h"
#include "ViewFootCtrl.h"

#include <QObject>
#include <QPointer>

#include <functional>

class CMainApp;

// Passes the map's pedal messages on to the view as Msg::FootCtrl.
class CViewPedalRelay : public QObject {
    Q_OBJECT
public:
    void SetView(QObject* view) { m_view = view; }

protected:
    bool event(QEvent* e) override;

private:
    QPointer<QObject> m_view;
};

class CAppFootCtrl : public IFootMap, public IViewFootCtrl {
public:
    explicit CAppFootCtrl(CMainApp& app);
    ~CAppFootCtrl() override;

    CFootMap& Map() { return m_map; }
    // The map's parameters from the options; notifyOthers tells the other instances.
    void Setup(std::function<void()> notifyOthers);
    void SetView(QObject* view) { m_relay.SetView(view); }
    // The status of a control, 0 for an id that names none.
    int StatusOf(int id);

    // IFootMap and IViewFootCtrl.
    int ConnectFCtrl(int devCode, const std::string& name, int listener, int value) override;
    void DisconnectFCtrl(int id, int listener) override;
    bool GetFCtrlInfo(int id, int* devCode, std::string* name, int* listener, int* value) override;
    bool GetFCtrlStatus(int id, int* status, CMessError* err) override;
    std::vector<FCtrlList> GetFoundFCtrls() override;
    bool IsHeldElsewhere(int devCode, const std::string& name) override;
    int RunWizard(QWidget* parent, FootWizValues& values) override;
    bool SetFCtrlEvents(int id, const int* table, int count) override;
    bool EnableFCtrl(int id, bool on) override;

private:
    QObject* ListenerObject(int listener);
    int ListenerNumber(QObject* wnd);

    CMainApp& m_app;
    CFootMap m_map;
    CViewPedalRelay m_relay;
};
