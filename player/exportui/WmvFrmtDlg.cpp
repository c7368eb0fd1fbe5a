#include "WmvFrmtDlg.h"

#include "ExpWmProfile.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

CWmvFrmtDlg::CWmvFrmtDlg(
    QWidget* parent, CExpWmProfile& profile, int wmaC, int wmaF, int wmvC, int q, int defQuality, bool video)
    : CDlgExt(parent), wmaCodec(wmaC), wmaFrmt(wmaF), wmvCodec(wmvC), quality(q), m_profile(profile)
{
    setWindowTitle("Windows Media Format");
    auto* form = new QFormLayout(this);
    m_wma = new QComboBox, m_frmt = new QComboBox;
    for (const auto& c : profile.Wma())
        m_wma->addItem(QString::fromStdString(c.name));
    m_wma->setCurrentIndex(wmaCodec);
    FillFormats();
    m_frmt->setCurrentIndex(wmaFrmt);
    connect(m_wma, &QComboBox::currentIndexChanged, this, [this] { FillFormats(); });
    form->addRow("Audio codec:", m_wma);
    form->addRow("Audio format:", m_frmt);
    if (video) {
        m_wmv = new QComboBox;
        for (const auto& c : profile.Wmv())
            m_wmv->addItem(QString::fromStdString(c.name));
        m_wmv->setCurrentIndex(wmvCodec);
        m_quality = new QSpinBox;
        m_quality->setRange(1, 100);
        m_quality->setSuffix("%");
        m_quality->setValue(quality > 0 ? quality : defQuality);
        auto* reset = new QPushButton("Default");
        connect(reset, &QPushButton::clicked, this, [this, defQuality] { m_quality->setValue(defQuality); });
        form->addRow("Video codec:", m_wmv);
        form->addRow("CBR quality:", m_quality);
        form->addRow(QString(), reset);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CWmvFrmtDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CWmvFrmtDlg::reject);
    form->addRow(buttons);
}

void CWmvFrmtDlg::FillFormats()
{
    m_frmt->clear();
    const int c = m_wma->currentIndex();
    if (c < 0 || size_t(c) >= m_profile.Wma().size())
        return;
    for (const auto& f : m_profile.Wma()[size_t(c)].codec.formats)
        m_frmt->addItem(QString::fromStdString(f.description));
}

void CWmvFrmtDlg::accept()
{
    wmaCodec = m_wma->currentIndex();
    wmaFrmt = m_frmt->currentIndex();
    if (m_wmv) {
        wmvCodec = m_wmv->currentIndex();
        quality = m_quality->value();
    }
    CDlgExt::accept();
}
