/*
 * Puts an audio job record back to its defaults and turns it into diagnostic text, where the key
 * shows up only as a length.
 */
#include "ExpJobPrm.h"

#include "ErrTexts.h"
#include "MessError.h"
#include "STLHelper.h"

namespace Exp {

void _JobPrm::Reset()
{
    *this = _JobPrm();
}

std::string _JobPrm::GetText() const
{
    std::string t = FormatStr("Job: file=[%s] chnl=0x%X video=0x%X value=%d sealed=%d key=(secret, %zu bytes) "
                              "text=[%s] acm=[%s]\r\n",
        strFile.c_str(), unsigned(nChnlMask), unsigned(nVideoMask), nValue, nSealed, strKey.size(), strText.c_str(),
        strAcmDriver.c_str());
    // The heading prints the separate count n while the hex covers the whole vector, so the text
    // shows when the two are out of step.
    auto dump = [&t](const char* name, const std::vector<uint64_t>& v, int n) {
        t += FormatStr("%s (%d):\r\n", name, n);
        t += BinToHexText(v.data(), int64_t(v.size() * sizeof(uint64_t)));
    };
    dump("posBgn", posBgn, nPos);
    dump("posEnd", posEnd, nPos);
    dump("emptyBgn", emptyBgn, nEmpty);
    dump("emptyEnd", emptyEnd, nEmpty);
    if (pOutFmt) {
        const auto b = WFmtToBytes(*pOutFmt);
        t += CMessError::WfmtText(b.data(), b.size());
    }
    return t;
}

} // namespace Exp
