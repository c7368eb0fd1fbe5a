// The compact player window: a small frameless window that stays on top (where the window
// system lets it) around the compact row, in place of the main window while the user works in
// other programs. It keeps its placement under "ListWnd\Thin" (a stored one that is unusable
// or off every screen gives the main window's rectangle), has the compact player's shortcuts,
// opens dropped and pasted recordings, and closing it ends the application unless the main
// frame takes it back. UI thread only.
#pragma once
#include <QKeySequence>
#include <QRect>
#include <QWidget>

#include <vector>

class CThinView;
class IThinHost;

class CThinFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kSection = "ListWnd\\Thin";

    explicit CThinFrame(IThinHost& host, QWidget* parent = nullptr);
    ~CThinFrame() override;

    CThinView* View() const { return m_view; }
    // Cleared by the main frame before it destroys the window itself.
    void SetCloseMain(bool on) { m_closeMain = on; }

    struct Accel {
        QKeySequence keys;
        int cmd;
    };
    // The compact player's shortcuts.
    static const std::vector<Accel>& Accels();
    // Where the window opens: the stored rectangle when enough of it lies on the work area,
    // else its size at the main window's corner, else the main window's rectangle at the
    // origin; a stored rectangle with no usable size takes the main window's.
    static QRect Placement(const QRect& stored, const QRect& mainRect, const std::vector<QRect>& workAreas);

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    QRect ReadPlacement(const QRect& mainRect) const;
    void WritePlacement() const;

    IThinHost& m_host;
    CThinView* m_view = nullptr;
    bool m_closeMain = true;
};
