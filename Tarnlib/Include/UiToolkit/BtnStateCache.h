// Remembers what a view's frequent refresh last set on each small button and picture, and
// touches a control only when the wanted state differs: setting an icon or a text always
// repaints, so the unchanged refresh would flicker.
#pragma once
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

class CBtnStateCache {
public:
    void SetIcon(QAbstractButton* button, bool enabled, const QIcon& iconEnabled, const QIcon& iconDisabled);
    void SetBitmap(QLabel* label, const QPixmap& bitmap);
    void Show(QWidget* w, bool show);
    void Enable(QWidget* w, bool enabled);
    // For buttons and labels the control's text, for other widgets the window title.
    void SetText(QWidget* w, const QString* text);
    // Forgets every remembered image, so the next call sets it again.
    void OnSysColorChange();

private:
    struct Entry {
        QPointer<QWidget> window;
        const QWidget* key = nullptr;
        int enabled = -1;
        qint64 image = -1;
        std::optional<QString> text;
        int show = -1;
    };
    Entry& GetEntry(QWidget* w);

    std::vector<Entry> m_entries;
};
