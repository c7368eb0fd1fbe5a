// A push button that can be kept from ever becoming the dialog's default button.
#pragma once
#include <QPushButton>

class CButtonExt : public QPushButton {
    Q_OBJECT
public:
    explicit CButtonExt(const QString& text = QString(), QWidget* parent = nullptr);
    // 0: the dialog never makes this button its default (not by focus, not by setDefault).
    void SetCanBeDefault(bool on);
    bool CanBeDefault() const { return m_canBeDefault; }

protected:
    bool event(QEvent* e) override;

private:
    bool m_canBeDefault = true;
};
