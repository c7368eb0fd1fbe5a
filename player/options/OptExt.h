// The base of every options page: a title banner, the "Restore Default" button and the
// protocol between the options dialog and its pages (nine operations, the modified flag).
// A page edits members of its own; ReadControls and WriteControls move them to and from its
// controls, with the range checks on reading.
#pragma once
#include <QWidget>

class CMainOpt;
class COpt;
class CTitleStatic;
class IOptHost;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

class COptExt : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned IDS_RESTORE_DEFAULT = 60248;

    COptExt(COpt* owner, int templateId);

    // Stores title and info text and builds the page's frame (banner, info text, the restore
    // button unless withDefaults is false).
    void CreatePage(const QString& title, const QString& info, bool withDefaults = true);

    virtual void RestoreDefaults();
    virtual bool IsDefault() { return false; }
    virtual void UpdateCtrls() { }
    virtual bool LeavePage(int apply) { return (void)apply, true; }
    virtual bool SaveOpt() { return true; }
    virtual void AfterApply() { }
    virtual void InitPage() { }
    virtual void ReadOpt() { }
    virtual void OnShowPage(bool show) { (void)show; }

    // Reads the controls into the members (false: a value failed its check, the user was told
    // and the control has the focus) and writes the members into the controls.
    virtual bool ReadControls() { return true; }
    virtual void WriteControls() { }

    void MarkModified();
    // For check boxes and radio buttons that other controls depend on.
    void OnCtrlChanged();
    void UpdateDefBtn();
    // Builds the page's controls, once: the dialog measures every page before it shows one.
    void BuildControls();
    void ShowPage(bool show);

    int TemplateId() const { return m_templateId; }
    const QString& Title() const { return m_strTitle; }
    bool IsModified() const { return m_bModified; }
    bool IsLoaded() const { return m_bLoaded; }
    QToolButton* DefaultsButton() const { return m_defBtn; }
    QLabel* InfoLabel() const { return m_info; }
    COpt* Owner() const { return m_pOwner; }

protected:
    CMainOpt& Opt() const;    // the dialog's working copy
    CMainOpt& AppOpt() const; // the application's option set
    IOptHost& Host() const;
    // Where the page puts its controls.
    QVBoxLayout* Body() const { return m_body; }
    void ClearModified() { m_bModified = false; }

    // Range-checked edits: false after telling the user and focusing the edit.
    bool ReadDouble(QLineEdit* edit, double low, double high, double& value);
    static void SetDouble(QLineEdit* edit, double value);
    // A tool tip from the string table, shown only while the user wants tips ("ViewShowTips").
    void SetTip(QWidget* control, unsigned strId) const;

private:
    COpt* m_pOwner;
    int m_templateId;
    CTitleStatic* m_title = nullptr;
    QString m_strTitle;
    QString m_strInfo;
    QLabel* m_info = nullptr;
    QToolButton* m_defBtn = nullptr;
    QVBoxLayout* m_body = nullptr;
    bool m_bInited = false;
    bool m_bLoaded = false;
    bool m_bModified = false;
};
