/*
 * Measures the items each time the list is about to open, makes the result the list view's minimum
 * width, lets Qt open the popup and then moves it left if it runs past the screen. The arithmetic
 * sits in two free functions that take plain numbers and need no widgets.
 */
#include "ComboBoxExt.h"

#include "EditExt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <algorithm>

int ComboDropWidth(int widestText, int avgChar, int edge, int scrollBar, int comboWidth, int screenWidth)
{
    int w = widestText + avgChar + 2 * edge + scrollBar;
    w = std::max(w, comboWidth);
    // Text 900, character 8, edges of 2 and a scroll bar of 16 make 928, which a screen 800 wide
    // cuts to 796.
    if (w + 4 > screenWidth)
        w = screenWidth - 4;
    return w;
}

int KeepDropOnScreen(int left, int width, int screenRight)
{
    // A list at 700, 300 wide, on a screen ending at 900 is 102 too far right and moves to 598.
    const int excess = left + width + 2 - screenRight;
    return excess > 0 ? left - excess : left;
}

CComboBoxExt::CComboBoxExt(QWidget* parent) : QComboBox(parent) { }

void CComboBoxExt::SubclassChildren()
{
    if (isEditable() && !qobject_cast<CEditCBExt*>(lineEdit()))
        setLineEdit(new CEditCBExt(this));
}

int CComboBoxExt::AdjustDropWidth()
{
    const QFontMetrics fm(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const int screenWidth = s ? s->availableGeometry().width() : 1 << 20;
    const int w = ComboDropWidth(widest, fm.averageCharWidth(), style()->pixelMetric(QStyle::PM_DefaultFrameWidth),
        style()->pixelMetric(QStyle::PM_ScrollBarExtent), width(), screenWidth);
    view()->setMinimumWidth(w);
    return w;
}

void CComboBoxExt::showPopup()
{
    AdjustDropWidth();
    // The popup's position and width are read after this call, once Qt has laid it out.
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (popup && s) {
        const QRect area = s->availableGeometry();
        const int left = KeepDropOnScreen(popup->x(), popup->width(), area.x() + area.width());
        if (left != popup->x())
            popup->move(left, popup->y());
    }
}

void CComboBoxExt::ShowAsStatic(const QString& text)
{
    if (!m_static) {
        m_static = new QLabel(QLatin1Char(' ') + text.trimmed(), parentWidget());
        m_static->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_static->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_static->setFont(font());
        m_static->setGeometry(geometry());
    }
    hide();
    m_static->show();
}

void CComboBoxExt::SetEditText(const QString& text)
{
    // Compared before setEditText, which makes the two texts equal.
    if (text != currentText())
        if (auto* edit = qobject_cast<CEditExt*>(lineEdit()))
            edit->ResetSavedSel();
    setEditText(text);
}
