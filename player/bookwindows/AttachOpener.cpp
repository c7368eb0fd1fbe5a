/*
 * Hands a file to xdg-open after refusing paths that are not absolute and files that would run as
 * programs. Open asks IsRunnable first, which tries the file's first bytes, then its MIME type by
 * content, then by name, and stops at the first hit. The launcher is held as a function, so that
 * another can take the place of QProcess.
 */
#include "AttachOpener.h"

#include <QFile>
#include <QMimeDatabase>
#include <QProcess>

namespace {

constexpr const char* kRunnableTypes[]
    = {"application/x-executable", "application/x-sharedlib", "application/x-pie-executable", "application/x-elf",
        "application/x-msdownload", "application/x-dosexec", "application/x-ms-dos-executable",
        "application/x-ms-ne-executable", "application/vnd.microsoft.portable-executable", "application/x-shellscript",
        "application/x-desktop", "application/x-perl", "application/x-python", "text/x-python", "text/x-python3",
        "application/x-ruby", "application/x-java-archive", "application/x-msi", "application/x-ms-shortcut",
        "application/x-bat", "application/x-csh", "application/x-appimage", "application/vnd.appimage",
        "application/x-flatpak", "application/vnd.flatpak.ref"};

bool IsRunnableType(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    // inherits() also catches subtypes that the table does not name but that derive from a listed
    // type.
    for (const char* name : kRunnableTypes)
        if (type.name() == QLatin1String(name) || type.inherits(QLatin1String(name)))
            return true;
    return false;
}

bool HasRunnableContent(const QByteArray& head)
{
    // The literal is split after \x7f because E is a hex digit and would otherwise be read into
    // the escape.
    if (head.startsWith("\x7f"
                        "ELF")
        || head.startsWith("MZ") || head.startsWith("#!"))
        return true;
    // A desktop launcher may start with comments and blank lines.
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.isEmpty() || t.startsWith('#'))
            continue;
        // The first line that is neither blank nor a comment decides: "# x", then "[Desktop
        // Entry]" is a launcher, while other text before the header gives false.
        return t.startsWith("[Desktop Entry]");
    }
    return false;
}

} // namespace

CAttachOpener::CAttachOpener()
    : m_launch([](const QString& program, const QStringList& args) { return QProcess::startDetached(program, args); })
{ }

bool CAttachOpener::IsRunnable(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    QFile f(file);
    // When the file cannot be opened, the type and name checks below still decide.
    if (f.open(QIODevice::ReadOnly) && HasRunnableContent(f.read(4096)))
        return true;
    const QMimeDatabase db;
    if (IsRunnableType(db.mimeTypeForFile(file, QMimeDatabase::MatchContent)))
        return true;
    if (IsRunnableType(db.mimeTypeForFile(file, QMimeDatabase::MatchExtension)))
        return true;
    return file.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

CAttachOpener::Result CAttachOpener::Open(const std::string& path) const
{
    // A relative path could be read as an option of the opener; the copies are absolute.
    if (path.empty() || path.front() != '/' || IsRunnable(path))
        return Result::kRefused;
    return m_launch(QStringLiteral("xdg-open"), {QString::fromStdString(path)}) ? Result::kOpened : Result::kFailed;
}
