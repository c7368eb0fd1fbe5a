// "Advanced General Settings", opened by the general options page: the folder for temporary
// files (the system's or one of the user's), the proxy switch of network recordings, and the
// association of recordings with this program. Edits a copy of the page's values and hands
// them back on OK.
#pragma once
#include "OptHost.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class CGenAdv : public QDialog {
    Q_OBJECT
public:
    // associate: makes this program the one that opens recordings; false with the reason in
    // g_MessErr.
    CGenAdv(QWidget* parent, IOptHost& host, const GenAdvValues& values, std::function<bool()> associate);

    // The page's values as the dialog leaves them (taken over only after OK).
    const GenAdvValues& Values() const { return m_values; }

    void accept() override;
    void Browse();
    void Associate();

    QRadioButton* SystemRadio() const { return m_system; }
    QRadioButton* ThisRadio() const { return m_this; }
    QLineEdit* SystemFolder() const { return m_systemFolder; }
    QLineEdit* FolderEdit() const { return m_folder; }
    QToolButton* BrowseButton() const { return m_browse; }
    QCheckBox* ProxyBox() const { return m_proxy; }
    QPushButton* AssocButton() const { return m_assoc; }

private:
    void BuildForm();
    void SetMode(int mode);
    void UpdateMode();
    QIcon BrowseIcon(bool enabled) const;

    IOptHost& m_host;
    GenAdvValues m_values;
    std::function<bool()> m_associate;
    QRadioButton* m_system = nullptr;
    QRadioButton* m_this = nullptr;
    QLineEdit* m_systemFolder = nullptr;
    QLineEdit* m_folder = nullptr;
    QToolButton* m_browse = nullptr;
    QCheckBox* m_proxy = nullptr;
    QPushButton* m_assoc = nullptr;
};
