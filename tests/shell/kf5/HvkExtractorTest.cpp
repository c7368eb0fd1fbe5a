// The desktop's extractor found as KFileMetaData finds it (the plugin folder in QT_PLUGIN_PATH)
// and run on the sample recording: its speakers, notes and docket as text, its duration and
// docket fields as properties.
#include <KFileMetaData/ExtractorCollection>
#include <KFileMetaData/SimpleExtractionResult>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryFile>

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
