// The foot-control wizard: choosing the device and its pedal count, pressing each pedal once
// so that the map learns its table, and the result. Modal; the options page runs it and takes
// the result when it returns kFinish.
#pragma once
#include "FCWizController.h"
#include "FCWizMapAdapter.h"
#include "FootMap.h"

#include <QWizard>

#include <functional>
#include <memory>

class CFootMap;
class CFCWizActPage;

// What the wizard works with.
struct FCWizContext {
    CFootMap* map = nullptr;
    FootWizValues values;
    std::vector<FCtrlList> found;
    bool virtualFC = false;
    // Makes the object the main frame's target of pedal messages from outside (null: none).
    std::function<void(QObject*)> setPedalForward;
    // The application's error box for g_MessErr.
    std::function<void(QWidget*)> errBox;
    // A message of the string table (tests record it); null: a message box.
    std::function<void(unsigned strId, bool error)> message;
};

class CFCWizSheet : public QWizard {
    Q_OBJECT
public:
    static constexpr int kFinish = 12325;
    static constexpr int kCancel = 2;

    CFCWizSheet(QWidget* parent, FCWizContext ctx);
    ~CFCWizSheet() override;

    // kFinish with the result in Values(), else kCancel.
    int Run();
    const FootWizValues& Values() const { return m_result; }

    CFCWizController& Controller() { return *m_ctrl; }
    FCWizContext& Context() { return m_ctx; }
    CFCWizActPage* ActPage() const { return m_act; }

    void accept() override;
    void reject() override;

private:
    FCWizContext m_ctx;
    CFCWizMapAdapter m_mapAdapter;
    std::unique_ptr<CFCWizController> m_ctrl;
    CFCWizActPage* m_act = nullptr;
    FootWizValues m_result;
};
