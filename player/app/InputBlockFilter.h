// The input block of long operations: while the application's long-operation kind is not 0,
// keyboard and mouse input to the program's windows is dropped, except for the controls that
// interrupt the operation (marked with SetPassThrough), so a click can stop it but nothing
// else starts meanwhile. Installed on the application once the main frame exists.
#pragma once
#include <QObject>

#include <atomic>

class QWidget;

class CInputBlockFilter : public QObject {
public:
    CInputBlockFilter(const std::atomic<int>& longOpKind, QObject* parent = nullptr)
        : QObject(parent), m_kind(longOpKind)
    { }

    // Input to the widget (and its children) passes during long operations.
    static void SetPassThrough(QWidget* w, bool pass = true);
    static bool IsInputEvent(int type);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    const std::atomic<int>& m_kind;
};
