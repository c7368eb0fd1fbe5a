// The wizard's first page: what it does.
#pragma once
#include <QWizardPage>

class CFCWizTitlePage : public QWizardPage {
    Q_OBJECT
public:
    explicit CFCWizTitlePage(QWidget* parent = nullptr);
};
