// The base of the program's dialogs. One class for modal and modeless use: a modeless dialog
// clears its owner's pointer when it closes and deletes itself; a modal one belongs to its
// owner. It saves and restores its placement under placementSection, can be run at another
// font size (the controls keep their values), and guards its event handling.
#pragma once
#include <QDialog>
#include <functional>
#include <string>

class CDlgExt : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kGuardSite = "SJB9CW9MNBPZ768";

    // Modal use; fontSize 0 keeps the dialog's font.
    explicit CDlgExt(QWidget* parent = nullptr, int fontSize = 0);
    // Modeless use: *ownerPtr is cleared when the dialog closes; the dialog then deletes
    // itself.
    template<class D> CDlgExt(D** ownerPtr, QWidget* parent) : CDlgExt(parent, 0)
    {
        m_clearOwner = [ownerPtr] {
            if (ownerPtr)
                *ownerPtr = nullptr;
        };
    }
    ~CDlgExt() override;

    bool IsModeless() const { return static_cast<bool>(m_clearOwner); }

    // Runs the modal loop: at fontSize when that differs from the dialog's point size; a
    // hidden parent gives no parent for the run (it is disabled meanwhile). Returns the
    // result code.
    int DoModal();

    void SetFontSize(int points);
    int FontSize() const { return m_fontSize; }

    std::string placementSection;
    int restorePos = 0;

protected:
    // Runs once, when the dialog is first shown: grows the dialog to its layout's size hint
    // (controls built by an override before it calls this one count) and restores the
    // placement.
    virtual void OnInitDialog();
    // Centred on the owner's window, inside its screen's work area.
    void CentreOnOwner();
    void done(int result) override;
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void ApplyFontSize();
    void SavePlacementOnce();

    std::function<void()> m_clearOwner;
    int m_fontSize = 0;
    bool m_initDone = false;
    bool m_placementSaved = false;
};
