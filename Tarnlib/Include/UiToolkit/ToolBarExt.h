// A toolbar whose tips can show while its window is inactive.
#pragma once
#include <QToolBar>

class CToolBarExt : public QToolBar {
public:
    explicit CToolBarExt(QWidget* parent = nullptr) : QToolBar(parent) { }
    void SetAlwaysTip(bool on) { setAttribute(Qt::WA_AlwaysShowToolTips, on); }
    bool AlwaysTip() const { return testAttribute(Qt::WA_AlwaysShowToolTips); }
};
