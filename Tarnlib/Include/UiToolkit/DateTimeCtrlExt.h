// A date and time field that owns one object of its user's (deleted with the field).
#pragma once
#include <QDateTimeEdit>
#include <memory>

class CDateTimeCtrlExt : public QDateTimeEdit {
public:
    explicit CDateTimeCtrlExt(QWidget* parent = nullptr) : QDateTimeEdit(parent) { }
    std::unique_ptr<QObject> ownObject;
};
