// The desktop's extractor of recordings (KFileMetaData, used by Baloo and file managers): the
// recording's speakers, notes, docket fields and dates as its text, and from the property
// handler its duration and, as the description, the first docket's fields with the start and
// end of the recording. The recording set's own properties and the word lists have no place
// here.
#pragma once
#include <KFileMetaData/ExtractorPlugin>

class HvkExtractor : public KFileMetaData::ExtractorPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.kde.kf5.kfilemetadata.ExtractorPlugin" FILE "hvkextractor.json")
    Q_INTERFACES(KFileMetaData::ExtractorPlugin)

public:
    explicit HvkExtractor(QObject* parent = nullptr);

    QStringList mimetypes() const override;
    void extract(KFileMetaData::ExtractionResult* result) override;

    // "1:02:05", "12:30", "0:05" in seconds; -1 for anything else.
    static int DurationSeconds(const QString& text);
};
