// What the work file asks of the installed codecs, answered by the codec layer: the largest
// format record, whether a recording's format can be decoded, and the text when it cannot.
#pragma once
#include "WorkServices.h"

class CWorkCodecs : public IWorkCodecs {
public:
    size_t GetMaxFormatSize() const override;
    bool HasCodec(const uint8_t* wfmt, size_t len) const override;
    std::string GetMissingText(const uint8_t* wfmt, size_t len) const override;
};

// Installs the one instance for the work file; called at playback start-up.
void InstallWorkCodecs();
