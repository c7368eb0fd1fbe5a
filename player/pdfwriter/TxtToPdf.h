// The program's text-to-PDF component: it reads the marked-up text of a PDF export, lays it
// out with the chosen font on A4 pages and writes the PDF, with the export's media file and
// the bookmarks' attached files embedded, or the media linked when it lies beside the PDF.
// The pages are drawn one by one and each one reported as a percent; a false answer stops
// the conversion and leaves no PDF behind.
#pragma once
#include "ExpPdfCreator.h"

#include <QString>
#include <QStringList>

class CTxtToPdf : public IPdfCreator {
public:
    uint32_t SetMediaType(const std::string& type) override;
    bool Advise(ProgressFn progress) override;
    uint32_t Convert(const std::string& textPath, const std::string& media, const std::string& pdfPath, bool embed,
        const std::string& font) override;
    uint32_t Release() override;
    std::string GetLastError() const override { return m_lastError; }

    static std::unique_ptr<IPdfCreator> Make() { return std::make_unique<CTxtToPdf>(); }

    // One file to embed: the name the PDF shows and the file it is read from.
    struct Embedded {
        QString name, path, mimeType;
    };
    // The text file as a page description (HTML) and the attached files it names; a media
    // file beside the PDF is shown as the link (empty: none).
    static QString BuildHtml(const QByteArray& text, const QString& link, QList<Embedded>* files);

private:
    uint32_t Fail(uint32_t code, const std::string& text);
    bool Report(double percent) const;

    std::string m_mediaType = "audio/x-ms-wma";
    ProgressFn m_progress;
    std::string m_lastError;
};
