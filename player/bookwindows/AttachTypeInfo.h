// What the desktop says of an attached file's type: its name ("%s File" with the extension
// when the desktop has none), its icon and the program that opens it.
#pragma once
#include <QIcon>
#include <QString>

#include <string>

struct AttachTypeInfo {
    QString typeText;
    QIcon typeIcon;
    QString program; // empty: no program is registered
    QIcon programIcon;
};

// From the file name alone (nothing is read).
AttachTypeInfo DescribeAttachType(const std::string& fileName);
// The type's name alone.
QString AttachTypeText(const std::string& fileName);
