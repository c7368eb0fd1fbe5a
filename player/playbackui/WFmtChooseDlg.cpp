/*
 * Builds a two-box dialog from what the codec layer can encode and hands the selected format back
 * as an owned copy. OfferedTags keeps only tags that can be encoded and have a format to offer,
 * and FillFormats rebuilds the second box whenever the tag changes. Each box runs parallel to a
 * vector, so its index is also the index into m_tagList or m_formatList, and both must be filled
 * in the same order. WFmtChoose wraps the dialog, checks the starting format and turns the outcome
 * into a return code.
 */
#include "WFmtChooseDlg.h"

#include "AudioCodec.h"
#include "ErrTexts.h"
#include "MessError.h"
#include "Mp3WaveFmt.h"
#include "WFmtCodec.h"
#include "WaveFormatText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace pf = hvk::platform;

namespace {

constexpr uint32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

// Bit rates of MPEG-1 (32 kHz and up) or of MPEG-2 and 2.5 below.
std::vector<uint32_t> Mp3BitRates(uint32_t rate)
{
    if (rate >= 32000)
        return {32, 64, 96, 128, 192, 256, 320};
    return {8, 16, 24, 32, 64, 96, 128, 160};
}

// Tries 106 combinations, 42 at 32 kHz and up and 64 below, and keeps those that Mp3WaveFmtInit
// accepts.
void AddMp3Formats(std::vector<WAVEFORMATEX>& out)
{
    for (uint32_t rate : kRates)
        for (uint16_t channels : {1, 2})
            for (uint32_t kbps : Mp3BitRates(rate)) {
                WAVEFORMATEX f;
                if (Mp3WaveFmtInit(f, rate, kbps, channels))
                    out.push_back(f);
            }
}

void AddEncoderFormats(uint16_t tag, std::vector<WAVEFORMATEX>& out)
{
    for (uint32_t rate : kRates)
        for (uint16_t channels : {1, 2}) {
            // A non-zero result drops just this combination of rate and channels, so an encoder
            // with few formats still gets a list.
            std::vector<uint8_t> b;
            if (pf::AudioCodecEncoderFormat(tag, rate, channels, 0, b) != 0)
                continue;
            if (auto f = WFmtFromBytes(b.data(), b.size()); f && WFmtIsValid(f.get()))
                out.push_back(*f);
        }
}

QString FormatText(const WAVEFORMATEX& f)
{
    return QString::fromStdString(WFmtDetailsText(&f));
}

} // namespace

std::vector<uint16_t> CWFmtChooseDlg::OfferedTags()
{
    std::vector<uint16_t> tags;
    for (uint16_t tag : WaveFormatKnownTags())
        if (pf::AudioCodecCanEncode(tag) && !OfferedFormats(tag).empty())
            tags.push_back(tag);
    return tags;
}

std::vector<WAVEFORMATEX> CWFmtChooseDlg::OfferedFormats(uint16_t tag)
{
    std::vector<WAVEFORMATEX> out;
    if (tag == WAVE_FORMAT_PCM) {
        // Seven rates, two widths and two channel counts give 28 formats, from 8000 Hz 8-bit mono
        // to 48000 Hz 16-bit stereo.
        for (uint32_t rate : kRates)
            for (int bits : {8, 16})
                for (int channels : {1, 2})
                    out.push_back(WFmtPcm(channels, int(rate), bits));
    } else if (tag == WAVE_FORMAT_MPEGLAYER3) {
        // One probe at 44100 Hz mono decides for the whole list: a best bit rate of 0 leaves it
        // empty, and OfferedTags then drops the tag.
        if (pf::AudioCodecMp3BestBitRate(44100, 1) != 0)
            AddMp3Formats(out);
    } else {
        AddEncoderFormats(tag, out);
    }
    return out;
}

CWFmtChooseDlg::CWFmtChooseDlg(QWidget* owner, const WAVEFORMATEX* initial)
    : QDialog(owner), m_tags(new QComboBox(this)), m_formats(new QComboBox(this)), m_tagList(OfferedTags())
{
    setWindowTitle("Sound Selection");
    auto* form = new QFormLayout;
    form->addRow("&Format:", m_tags);
    form->addRow("&Attributes:", m_formats);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    int start = 0;
    for (size_t i = 0; i < m_tagList.size(); ++i) {
        m_tags->addItem(QString::fromUtf8(WaveFormatTagName(m_tagList[i])), int(m_tagList[i]));
        if (initial && initial->wFormatTag == m_tagList[i])
            start = int(i);
    }
    m_tags->setCurrentIndex(start);
    FillFormats(initial);
    // Connected last, so that filling the tag box above triggers no refills. A later change of tag
    // passes no format, and the first one in the new list is selected.
    connect(m_tags, &QComboBox::currentIndexChanged, this, [this] { FillFormats(nullptr); });
}

void CWFmtChooseDlg::FillFormats(const WAVEFORMATEX* select)
{
    m_formats->clear();
    m_formatList.clear();
    const int t = m_tags->currentIndex();
    if (t < 0 || size_t(t) >= m_tagList.size())
        return;
    m_formatList = OfferedFormats(m_tagList[size_t(t)]);
    // A starting format the list lacks is offered first, as it is.
    if (select && select->wFormatTag == m_tagList[size_t(t)]) {
        const bool listed = std::any_of(m_formatList.begin(), m_formatList.end(),
            [select](const WAVEFORMATEX& f) { return WFmtIsEqual(&f, select); });
        if (!listed)
            m_formatList.insert(m_formatList.begin(), *WFmtDup(select));
    }
    int current = 0;
    for (size_t i = 0; i < m_formatList.size(); ++i) {
        m_formats->addItem(FormatText(m_formatList[i]));
        if (select && WFmtIsEqual(&m_formatList[i], select))
            current = int(i);
    }
    // With an empty list the index stays at -1, which Chosen answers with null.
    m_formats->setCurrentIndex(current);
}

std::unique_ptr<WAVEFORMATEX> CWFmtChooseDlg::Chosen() const
{
    const int i = m_formats->currentIndex();
    if (i < 0 || size_t(i) >= m_formatList.size())
        return nullptr;
    return WFmtDup(&m_formatList[size_t(i)]);
}

int WFmtChoose(QWidget* owner, std::unique_ptr<WAVEFORMATEX>& holder, const WAVEFORMATEX* initial, CMessError* err)
{
    // Emptied first, so that cancelling or failing leaves no format from an earlier choice.
    holder.reset();
    CMessError local;
    CMessError& e = err ? *err : local;
    const size_t maxSize = WFmtMaxSize(&e);
    if (maxSize == 0) {
        e.AddPoint("WZ569VRDBLNYB24");
        return -1;
    }
    // The dialog starts from the initial format only when the codecs know it and it fits.
    const bool useInitial = initial && WFmtIsAcmKnown(initial) && WFmtSize(initial) <= maxSize;
    CWFmtChooseDlg dlg(owner, useInitial ? initial : nullptr);
    if (dlg.exec() != QDialog::Accepted)
        return 0;
    holder = dlg.Chosen();
    // Reached when the dialog is accepted with nothing to select, as when no tag is offered.
    if (!holder) {
        const uint32_t code = pf::kCodecNotPossible;
        e.SetError("FPVYDNVFPCLVCRJ", code, MmErrText(code), WFmtErrText(nullptr));
        return -1;
    }
    return 1;
}
