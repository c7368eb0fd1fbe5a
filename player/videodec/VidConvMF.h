// The video decoder's own converter: the media library's one, as it stands.
#pragma once
#include "VideoConverterMF.h"

class CVidConvMF : public VideoConverterMF {
public:
    ~CVidConvMF() override = default;
};
