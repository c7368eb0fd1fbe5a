// The wizard's last page: whether the pedals were learned; Finish only after a complete table.
#pragma once
#include <QWizardPage>

class CFCWizController;
class QLabel;

class CFCWizFinPage : public QWizardPage {
    Q_OBJECT
public:
    CFCWizFinPage(CFCWizController& ctrl, QWidget* parent = nullptr);

    void initializePage() override;
    bool isComplete() const override;

    QString Headline() const;

private:
    CFCWizController& m_ctrl;
    QLabel* m_icon;
    QLabel* m_head;
    QLabel* m_text;
};
