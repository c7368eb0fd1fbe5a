/*
 * Turns one recording file into search results for the desktop. extract opens the file as a
 * stream, hands it to the shared HvkShellHost for contents and then for properties, as the input
 * flags ask, and sorts the property entries by pid into a duration and a description.
 */
#include "HvkExtractor.h"

#include "HvkShellHost.h"
#include "ShellFileStream.h"

#include <KFileMetaData/Properties>
#include <QFile>
#include <QStringList>

using namespace KFileMetaData;

namespace {

constexpr uint32_t kPidDuration = 14;
constexpr uint32_t kPidError = 15;

} // namespace

HvkExtractor::HvkExtractor(QObject* parent) : ExtractorPlugin(parent) { }

QStringList HvkExtractor::mimetypes() const
{
    return {QStringLiteral("application/x-hvk")};
}

int HvkExtractor::DurationSeconds(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return -1;
    // Each part moves the sum up by a factor of 60: "1:02:05" gives 1, then 62, then 3725. An
    // empty part, as in "1::5", fails toInt and ends in -1.
    int seconds = 0;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0)
            return -1;
        seconds = seconds * 60 + v;
    }
    return seconds;
}

void HvkExtractor::extract(ExtractionResult* result)
{
    // The libraries read only the parts that hold texts and properties, through a stream over
    // the file: the audio, gigabytes of it, never enters this process.
    ShellFileStream recording(QFile::encodeName(result->inputUrl()).toStdString());
    if (!recording.IsOpen())
        return;
    const HvkShellHost& host = HvkShellHost::Instance();
    result->addType(Type::Audio);
    if (result->inputFlags() & ExtractionResult::ExtractPlainText)
        for (const std::string& text : host.ContentTexts(&recording))
            result->append(QString::fromStdString(text));
    if (!(result->inputFlags() & ExtractionResult::ExtractMetaData))
        return;
    QStringList description;
    for (const HvkShellEntry& e : host.Properties(&recording)) {
        const QString text = QString::fromStdString(e.text);
        if (e.pid == kPidDuration) {
            // A text that does not parse adds no duration, rather than a wrong one.
            if (const int s = DurationSeconds(text); s >= 0)
                result->add(Property::Duration, s);
        } else if (e.pid != kPidError && !text.isEmpty()) {
            // Entries keep the handler's order, one per line; the error text is kept out of the
            // description.
            description << text;
        }
    }
    if (!description.isEmpty())
        result->add(Property::Description, description.join(QLatin1Char('\n')));
}
