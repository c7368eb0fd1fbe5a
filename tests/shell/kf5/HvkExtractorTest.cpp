// The desktop's extractor found as KFileMetaData finds it (the plugin folder in QT_PLUGIN_PATH)
// and run on the sample recording: its speakers, notes and docket as text, its duration and
// docket fields as properties; the same from a copy grown past 4 GiB, in bounded memory. The
// extractor finds the libraries beside itself: no folder is given to it.
#include <KFileMetaData/ExtractorCollection>
#include <KFileMetaData/SimpleExtractionResult>

#include "../GrowRecording.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <sys/resource.h>
#include <unistd.h>

using namespace KFileMetaData;

namespace {

const char* Sample()
{
    const char* p = std::getenv("HVK_SAMPLE_RECORDING");
    return p ? p : "";
}

Extractor* HvkExtractor(ExtractorCollection& collection)
{
    const QList<Extractor*> found = collection.fetchExtractors(QStringLiteral("application/x-hvk"));
    return found.isEmpty() ? nullptr : found.first();
}

TEST(HvkExtractor, GivesTheSamplesTextsAndProperties)
{
    ExtractorCollection collection;
    Extractor* extractor = HvkExtractor(collection);
    ASSERT_NE(extractor, nullptr);
    SimpleExtractionResult result(QString::fromUtf8(Sample()), QStringLiteral("application/x-hvk"),
        ExtractionResult::ExtractPlainText | ExtractionResult::ExtractMetaData);
    extractor->extract(&result);
    const QString text = result.text();
    for (const char* expected :
        {"Judge", "Court in session", "Started four minutes late", "2026-CV-0815", "Harlow v. Brightwater Holdings"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(text.contains(QStringLiteral("KRT SSN"))); // word lists stay out
    const PropertyMultiMap props = result.properties(PropertiesMapType::MultiMap);
    ASSERT_TRUE(props.contains(Property::Duration));
    EXPECT_GT(props.value(Property::Duration).toInt(), 0);
    ASSERT_TRUE(props.contains(Property::Description));
    const QString description = props.value(Property::Description).toString();
    EXPECT_TRUE(description.contains(QStringLiteral("2026-CV-0815"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("Alvarez"))) << description.toStdString();
}

long PeakKib()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A recording of more than 4 GiB (its audio a hole in the file) gives its texts like the small
// one, and the host's peak memory grows by less than 64 MB: the audio is never read.
TEST(HvkExtractor, ARecordingOverFourGibibytesInBoundedMemory)
{
    const QString big = QDir::temp().filePath(QStringLiteral("hvk-extractor-big-%1.hvk").arg(getpid()));
    ASSERT_TRUE(growtest::GrowRecording(Sample(), big.toStdString(), uint64_t(5) << 30));
    ExtractorCollection collection;
    Extractor* extractor = HvkExtractor(collection);
    ASSERT_NE(extractor, nullptr);
    const long before = PeakKib();
    SimpleExtractionResult result(big, QStringLiteral("application/x-hvk"),
        ExtractionResult::ExtractPlainText | ExtractionResult::ExtractMetaData);
    extractor->extract(&result);
    const long grown = PeakKib() - before;
    QFile::remove(big);
    EXPECT_TRUE(result.text().contains(QStringLiteral("Court in session")));
    EXPECT_TRUE(result.properties(PropertiesMapType::MultiMap).contains(Property::Duration));
    EXPECT_LT(grown, 64 * 1024) << grown << " KiB";
}

TEST(HvkExtractor, SaysNothingAboutAFileThatIsNoRecording)
{
    QTemporaryFile junk;
    ASSERT_TRUE(junk.open());
    junk.write("ORLTWQMS but nothing else");
    junk.close();
    ExtractorCollection collection;
    Extractor* extractor = HvkExtractor(collection);
    ASSERT_NE(extractor, nullptr);
    SimpleExtractionResult result(junk.fileName(), QStringLiteral("application/x-hvk"),
        ExtractionResult::ExtractPlainText | ExtractionResult::ExtractMetaData);
    extractor->extract(&result);
    EXPECT_TRUE(result.text().isEmpty());
    EXPECT_FALSE(result.properties(PropertiesMapType::MultiMap).contains(Property::Duration));
}

} // namespace
