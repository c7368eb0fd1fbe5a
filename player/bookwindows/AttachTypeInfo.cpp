/*
 * Turns a file name into the texts and icons that describe its type, with the MIME database for
 * the type and GetAssocApp for the program that opens it. The type is matched by extension only,
 * so the file's content plays no part.
 */
#include "AttachTypeInfo.h"

#include "BookWndStrings.h"
#include "FileInfoText.h"
#include "PathUtil.h"

#include <QMimeDatabase>

namespace {

QMimeType TypeOf(const std::string& fileName)
{
    return QMimeDatabase().mimeTypeForFile(QString::fromStdString(fileName), QMimeDatabase::MatchExtension);
}

} // namespace

QString AttachTypeText(const std::string& fileName)
{
    const QMimeType type = TypeOf(fileName);
    if (type.isValid() && !type.isDefault() && !type.comment().isEmpty())
        return type.comment();
    // Ext may carry its dot: "plan.xyz" with no known type gives "xyz", then "XYZ" for the text.
    std::string ext = SplitPath(fileName).Ext;
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    return QString::fromStdString(
        BookWndText(BookWndStr::kTypeFile, QString::fromStdString(ext).toUpper().toStdString().c_str()));
}

AttachTypeInfo DescribeAttachType(const std::string& fileName)
{
    AttachTypeInfo info;
    const QMimeType type = TypeOf(fileName);
    info.typeText = AttachTypeText(fileName);
    info.typeIcon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    std::string name, file;
    // The default type says nothing about the file, so the extension is the key then.
    const std::string key = type.isDefault() ? SplitPath(fileName).Ext : type.name().toStdString();
    if (GetAssocApp(nullptr, key, &name, &file) && !(name.empty() && file.empty())) {
        info.program = QString::fromStdString(name.empty() ? BookWndText(BookWndStr::kUnknownApp) : name);
        info.programIcon = QIcon::fromTheme(QString::fromStdString(SplitPath(file).Name));
    }
    return info;
}
