/*
 * Lets the user choose audio codec and format, video codec and quality, with m_model holding the
 * working choice and the widgets showing it. Each handler writes the model first, then refreshes
 * the dependent widgets, the bit rate and the defaults button. m_updating is set while code
 * changes the widgets, so that their signals do not come back as user choices. The public
 * wmaCodec, wmaFrmt, wmvCodec and quality are the result: they keep the values passed in unless
 * the dialog is accepted.
 */
#include "WmvFrmtDlg.h"

#include "ExpWmProfile.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

CWmvFrmtDlg::CWmvFrmtDlg(QWidget* parent, CExpWmProfile& profile, int wmaC, int wmaF, int wmvC, int q, int defQuality,
    bool video, bool bitRate)
    : CDlgExt(parent),
      wmaCodec(wmaC),
      wmaFrmt(wmaF),
      wmvCodec(wmvC),
      quality(q),
      m_profile(profile),
      m_model(profile, wmaC, wmaF, wmvC, q, defQuality, video),
      m_bitRateShown(bitRate)
{
    setWindowTitle("Windows Media Format");
    m_updating = true;
    auto* top = new QVBoxLayout(this);
    auto* audio = new QGroupBox("Audio");
    auto* audioForm = new QFormLayout(audio);
    m_wma = new QComboBox, m_frmt = new QComboBox;
    // Each item carries its index in the profile's list as data; SelectData searches by it and the
    // handlers read it back.
    for (size_t i = 0; i < profile.Wma().size(); ++i)
        m_wma->addItem(QString::fromStdString(profile.Wma()[i].name), int(i));
    audioForm->addRow("Codec:", m_wma);
    audioForm->addRow("Format:", m_frmt);
    top->addWidget(audio);

    auto* videoBox = new QGroupBox("Video");
    auto* videoForm = new QFormLayout(videoBox);
    m_wmv = new QComboBox;
    if (m_model.HasVideo())
        for (size_t i = 0; i < profile.Wmv().size(); ++i)
            m_wmv->addItem(QString::fromStdString(profile.Wmv()[i].name), int(i));
    videoForm->addRow("Codec:", m_wmv);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(1, 100);
    m_slider->setPageStep(10);
    m_slider->setValue(std::clamp(quality, 1, 100));
    m_qualityEdit = new QLineEdit(QString::number(quality));
    // Digits and an empty field are let through, so the user can clear the number and retype it.
    // The validator sets no range; the typed text goes to the model's TypeQuality.
    m_qualityEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_qualityEdit));
    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(m_slider, 1);
    qualityRow->addWidget(m_qualityEdit);
    qualityRow->addWidget(new QLabel("% CBR quality"));
    videoForm->addRow(qualityRow);
    m_bitRate = new QLineEdit;
    m_bitRate->setReadOnly(true);
    m_bitRateNote = new QLabel("Kbps (for the current frame size and frequency)");
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(m_bitRate);
    rateRow->addWidget(m_bitRateNote, 1);
    videoForm->addRow("Constant bit rate:", rateRow);
    if (!m_bitRateShown) {
        m_bitRate->hide();
        m_bitRateNote->setText("Bit rate depends on the attributes of the file to be converted.");
    }
    top->addWidget(videoBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_defaults = buttons->addButton("Restore Defaults", QDialogButtonBox::ResetRole);
    top->addWidget(buttons);

    // The codec must be set before FillFormats lists its formats, and the format can be selected
    // only once that list exists.
    SelectData(m_wma, m_model.wmaCodec);
    FillFormats();
    SelectData(m_frmt, m_model.wmaFrmt);
    SelectData(m_wmv, m_model.wmvCodec);
    m_wma->setEnabled(m_model.HasAudio());
    m_frmt->setEnabled(m_model.HasAudio());
    m_wmv->setEnabled(m_model.HasVideo());
    m_slider->setEnabled(m_model.HasVideo());
    m_qualityEdit->setEnabled(m_model.HasVideo());
    ShowVideo();
    m_updating = false;
    UpdateDefaultsBtn();

    // Connected last, so filling the widgets above calls no handler.
    connect(m_wma, &QComboBox::currentIndexChanged, this, [this] { OnAudioCodec(); });
    connect(m_frmt, &QComboBox::currentIndexChanged, this, [this] { OnAudioFormat(); });
    connect(m_wmv, &QComboBox::currentIndexChanged, this, [this] { OnVideoCodec(); });
    connect(m_qualityEdit, &QLineEdit::textEdited, this, [this] { OnQualityText(); });
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) { OnSlider(v); });
    connect(m_defaults, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CWmvFrmtDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CWmvFrmtDlg::reject);
}

// A value the box does not hold selects the first row, and an empty box is left alone. The model
// is not changed here, and the handlers call this with m_updating set.
void CWmvFrmtDlg::SelectData(QComboBox* box, int data)
{
    if (box->count() == 0)
        return;
    const int at = box->findData(data);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

void CWmvFrmtDlg::FillFormats()
{
    // The earlier state is restored rather than cleared, because OnRestoreDefaults calls this in
    // the middle of its own guarded block and still has widgets to set afterwards.
    const bool was = m_updating;
    m_updating = true;
    // Clearing the box and adding its first item both change the current index. Unguarded,
    // OnAudioFormat would overwrite the model's format with -1 and then 0.
    m_frmt->clear();
    // A negative or too large codec index leaves the format list empty.
    if (m_model.wmaCodec >= 0 && size_t(m_model.wmaCodec) < m_profile.Wma().size()) {
        const auto& formats = m_profile.Wma()[size_t(m_model.wmaCodec)].codec.formats;
        for (size_t i = 0; i < formats.size(); ++i)
            m_frmt->addItem(QString::fromStdString(formats[i].description), int(i));
    }
    m_updating = was;
}

// Has to follow each change of video codec or quality. With no rate to show, no video or no codec
// chosen, the field keeps its text.
void CWmvFrmtDlg::ShowVideo()
{
    if (m_bitRateShown && m_model.HasVideo() && m_model.wmvCodec >= 0)
        m_bitRate->setText(QString::number(m_model.BitRateKbps()));
}

void CWmvFrmtDlg::OnAudioCodec()
{
    if (m_updating)
        return;
    // An empty box has no current data, and -1 then stands for no choice.
    m_model.SelectAudioCodec(m_wma->currentData().isValid() ? m_wma->currentData().toInt() : -1);
    FillFormats();
    // FillFormats has put the guard back to false, so it is raised again for the selection. If the
    // model's format is 2, the refilled box stands at 0 and must move to 2 without OnAudioFormat
    // running.
    m_updating = true;
    SelectData(m_frmt, m_model.wmaFrmt);
    m_updating = false;
    UpdateDefaultsBtn();
}

void CWmvFrmtDlg::OnAudioFormat()
{
    if (m_updating)
        return;
    m_model.wmaFrmt = m_frmt->currentData().isValid() ? m_frmt->currentData().toInt() : -1;
    UpdateDefaultsBtn();
}

void CWmvFrmtDlg::OnVideoCodec()
{
    if (m_updating)
        return;
    m_model.wmvCodec = m_wmv->currentData().isValid() ? m_wmv->currentData().toInt() : -1;
    ShowVideo();
    UpdateDefaultsBtn();
}

void CWmvFrmtDlg::OnQualityText()
{
    const std::string shown = m_model.TypeQuality(m_qualityEdit->text().toStdString());
    // textEdited is not sent for setText, but moving the slider does send valueChanged. Without
    // the guard OnSlider would write its number over what the user is typing.
    m_updating = true;
    // An empty answer from TypeQuality means the typed text can stay; otherwise the answer
    // replaces it.
    if (!shown.empty())
        m_qualityEdit->setText(QString::fromStdString(shown));
    m_slider->setValue(m_model.quality);
    m_updating = false;
    ShowVideo();
    UpdateDefaultsBtn();
}

void CWmvFrmtDlg::OnSlider(int value)
{
    if (m_updating)
        return;
    m_model.quality = value;
    // Setting the text from code does not trigger OnQualityText, so no guard is needed here.
    m_qualityEdit->setText(QString::number(value));
    ShowVideo();
    UpdateDefaultsBtn();
}

// Repeats the constructor's order of codec, format list, format. The whole refill is guarded, so
// the half-updated widgets cannot write back over the defaults just restored.
void CWmvFrmtDlg::OnRestoreDefaults()
{
    m_model.RestoreDefaults();
    m_updating = true;
    SelectData(m_wma, m_model.wmaCodec);
    FillFormats();
    SelectData(m_frmt, m_model.wmaFrmt);
    SelectData(m_wmv, m_model.wmvCodec);
    if (m_model.HasVideo()) {
        m_slider->setValue(m_model.quality);
        m_qualityEdit->setText(QString::number(m_model.quality));
    }
    m_updating = false;
    ShowVideo();
    UpdateDefaultsBtn();
}

void CWmvFrmtDlg::UpdateDefaultsBtn()
{
    m_defaults->setEnabled(m_model.CanRestoreDefaults());
}

void CWmvFrmtDlg::accept()
{
    // The typed quality is read once more so that the field's final text counts. The text to show
    // is ignored because the dialog is closing.
    if (m_model.HasVideo())
        m_model.TypeQuality(m_qualityEdit->text().toStdString());
    wmaCodec = m_model.wmaCodec;
    wmaFrmt = m_model.wmaFrmt;
    wmvCodec = m_model.wmvCodec;
    quality = m_model.quality;
    CDlgExt::accept();
}
