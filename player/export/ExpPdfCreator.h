// The text-to-PDF component as the export engine drives it: the marked-up text file of a PDF
// export (notes, then rows that start with the characters 2 to 5, columns split by character
// 1), the media file embedded or linked, and the font. The application installs the factory;
// without one no PDF can be made. Every operation runs on the export's thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IPdfCreator {
public:
    // Result of a conversion stopped by a false progress answer.
    static constexpr uint32_t kAborted = 0x80004004u;
    // kind 1: the value is the percent done; true lets the conversion go on.
    using ProgressFn = std::function<bool(int32_t kind, double value)>;

    virtual ~IPdfCreator() = default;
    // "video/x-ms-wmv" or "audio/x-ms-wma": the type of the embedded media. 0 or a failure code.
    virtual uint32_t SetMediaType(const std::string& type) = 0;
    // The progress events' receiver; false when the component takes none.
    virtual bool Advise(ProgressFn progress) = 0;
    // Writes the PDF. media: the file to embed (embed set) or the link to show; empty: none.
    // 0 written, kAborted after a false progress answer (no PDF left), else a failure code
    // with its text in GetLastError.
    virtual uint32_t Convert(const std::string& textPath, const std::string& media, const std::string& pdfPath,
        bool embed, const std::string& font)
        = 0;
    // Ends a conversion attempt (called once after every attempt). 0 or a failure code.
    virtual uint32_t Release() = 0;
    virtual std::string GetLastError() const = 0;
};

using PdfCreatorFactory = std::unique_ptr<IPdfCreator> (*)();
void SetPdfCreatorFactory(PdfCreatorFactory make);
PdfCreatorFactory GetPdfCreatorFactory();
