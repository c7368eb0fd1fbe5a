/*
 * Shows the stored search options as check boxes and radio buttons and writes them back only on
 * OK. The constructor builds the controls, connects them and then has OnInitDialog() load the
 * options. Clicks change nothing but the controls; accept() stores their state and hands over to
 * the base class.
 */
#include "FFindAdvDlg.h"

#include "MainOpt.h"
#include "MessError.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int kAlgMetaPhone = 1;
// Any stored value other than this one, 0 included, selects Metaphone when the dialog loads.
constexpr int kAlgSoundEx = 2;
} // namespace

CFFindAdvDlg::CFFindAdvDlg(int indexAvailable, CMessError* err, CMainOpt& opts, QWidget* parent)
    : CDlgExt(parent), m_pErr(err ? err : &g_MessErr), m_opts(opts), m_bIndexAvailable(indexAvailable)
{
    setWindowTitle("Advanced Find Settings");
    setObjectName("dlg902");
    auto* lay = new QVBoxLayout(this);
    m_useIndex = new QCheckBox("Use Windows Search for faster searches", this);
    m_useIndex->setObjectName("ctrl3008");
    m_usePhonetic = new QCheckBox("Use a phonetic algorithm", this);
    m_usePhonetic->setObjectName("ctrl3009");
    m_metaPhone = new QRadioButton("Metaphone", this);
    m_metaPhone->setObjectName("ctrl3010");
    m_soundEx = new QRadioButton("Soundex", this);
    m_soundEx->setObjectName("ctrl3011");
    // The ids 0 and 1 are not the stored codes 1 and 2; accept() asks the Soundex button itself.
    auto* group = new QButtonGroup(this);
    group->addButton(m_metaPhone, 0);
    group->addButton(m_soundEx, 1);
    lay->addWidget(m_useIndex);
    lay->addWidget(m_usePhonetic);
    lay->addWidget(m_metaPhone);
    lay->addWidget(m_soundEx);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFFindAdvDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFFindAdvDlg::reject);
    lay->addWidget(buttons);
    connect(m_useIndex, &QCheckBox::clicked, this, [this] { EnableIndexCheck(); });
    connect(m_usePhonetic, &QCheckBox::clicked, this, [this] { EnablePhoneticRadios(); });
    // Must come last, since it uses the four controls created above.
    OnInitDialog();
}

void CFFindAdvDlg::OnInitDialog()
{
    m_useIndex->setChecked(m_opts.GetOptBool("FFindUseIS") && m_bIndexAvailable);
    m_usePhonetic->setChecked(m_opts.GetOptBool("FFindUsePhonetic"));
    (m_opts.GetOptInt("FFindPhoneticAlg") == kAlgSoundEx ? m_soundEx : m_metaPhone)->setChecked(true);
    // setChecked() does not emit clicked(), so both handlers are called by hand to match the
    // loaded state.
    EnableIndexCheck();
    EnablePhoneticRadios();
}

void CFFindAdvDlg::EnableIndexCheck()
{
    m_useIndex->setEnabled(m_bIndexAvailable != 0);
}

void CFFindAdvDlg::EnablePhoneticRadios()
{
    const bool on = m_usePhonetic->isChecked();
    m_metaPhone->setEnabled(on);
    m_soundEx->setEnabled(on);
}

void CFFindAdvDlg::accept()
{
    // Without an index the box was forced to unchecked, and storing that would overwrite the
    // user's choice.
    if (m_bIndexAvailable)
        m_opts.SetOptBool("FFindUseIS", m_useIndex->isChecked());
    m_opts.SetOptBool("FFindUsePhonetic", m_usePhonetic->isChecked());
    // The algorithm is kept from the radio buttons even while they are disabled.
    m_opts.SetOptInt("FFindPhoneticAlg", m_soundEx->isChecked() ? kAlgSoundEx : kAlgMetaPhone);
    CDlgExt::accept();
}
