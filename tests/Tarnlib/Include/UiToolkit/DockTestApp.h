// What the docking frame tests share: the toolkit tests' one application, and waiting for a
// condition while events are processed.
#pragma once
#include "UiTestApp.h"

#include <QTest>
#include <functional>

inline QApplication& DockTestApp()
{
    return TestApp();
}

inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000)
{
    return QTest::qWaitFor(done, ms);
}
