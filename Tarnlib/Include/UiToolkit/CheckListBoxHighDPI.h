// A list of check boxes whose rows are never lower than the check box itself, whatever the
// screen's scale.
#pragma once
#include <QListWidget>

class CCheckListBoxHighDPI : public QListWidget {
    Q_OBJECT
public:
    explicit CCheckListBoxHighDPI(QWidget* parent = nullptr);
    // Adds a checkable item at least the check box height + 2 pixels high; its index.
    int AddString(const QString& text);
    std::vector<bool> Checks() const;
    void SetChecks(const std::vector<bool>& checks);
};
