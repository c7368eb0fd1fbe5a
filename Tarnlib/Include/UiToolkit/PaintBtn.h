// A two-state button whose face shows its state by colour: window colour when on, face
// colour when off, a blend of the two when disabled and on.
#pragma once
#include <QPushButton>

class CPaintBtn : public QPushButton {
    Q_OBJECT
public:
    explicit CPaintBtn(const QString& text = {}, QWidget* parent = nullptr);

    void SetState(bool on);
    bool State() const { return isChecked(); }

    // The face colour for the enabled and on/off states.
    static QColor FaceColour(const QPalette& pal, bool enabled, bool on);

protected:
    void paintEvent(QPaintEvent* e) override;
};
