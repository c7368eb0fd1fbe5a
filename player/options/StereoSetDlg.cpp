/*
 * Shows the same channels in two check lists and keeps the lists as mirror images of each other
 * through two bit masks. The masks are the real state: a click goes through OnCheckChanged into
 * both masks, and FillChecks then redraws both lists from them. Nothing reaches the option set
 * before accept, which stores the masks only with stereo switched on and a channel on each side.
 */
#include "StereoSetDlg.h"

#include "MainOpt.h"
#include "OptHost.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>

bool OptStringsRegistered();

namespace {
// Lines the lists show without growing.
constexpr int kBaseLines = 2;
} // namespace

CStereoSetDlg::CStereoSetDlg(
    QWidget* parent, CMainOpt& opts, IOptHost& host, std::vector<StereoChnl> channels, uint32_t left, uint32_t right)
    : QDialog(parent), m_opts(opts), m_host(host), m_channels(std::move(channels)), m_leftMask(left), m_rightMask(right)
{
    OptStringsRegistered();
    setWindowTitle("Stereo Parameters");
    auto* grid = new QGridLayout(this);
    m_stereo = new QCheckBox("Enable stereo playback", this);
    grid->addWidget(m_stereo, 0, 0, 1, 2);
    grid->addWidget(new QLabel("Left channels:", this), 1, 0);
    grid->addWidget(new QLabel("Right channels:", this), 1, 1);
    m_left = new QListWidget(this);
    m_right = new QListWidget(this);
    grid->addWidget(m_left, 2, 0);
    grid->addWidget(m_right, 2, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(box, 3, 0, 1, 2);
    connect(box, &QDialogButtonBox::accepted, this, &CStereoSetDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CStereoSetDlg::reject);

    const std::string word = LoadStr(IDS_CHANNEL);
    for (QListWidget* list : {m_left, m_right}) {
        for (const StereoChnl& c : m_channels) {
            std::string text = word + " " + c.label;
            if (!c.name.empty())
                text += FormatStr(" (%s)", c.name.c_str());
            auto* item = new QListWidgetItem(QString::fromStdString(text), list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The item carries its channel's mask bit, so later code needs no mapping from row to
            // channel.
            item->setData(Qt::UserRole, c.bit);
        }
    }
    FillChecks();
    const int line = m_left->fontMetrics().height() + 2;
    const int lines = int(m_channels.size());
    // With 5 channels and a line of 18 pixels the lists grow by (5 - 2) * 18 = 54; with one or two
    // channels they do not grow.
    m_extra = lines > kBaseLines ? (lines - kBaseLines) * line : 0;
    for (QListWidget* list : {m_left, m_right})
        list->setMinimumHeight(kBaseLines * line + 2 * list->frameWidth() + m_extra);
    // Connected only now, because setting up the items can emit itemChanged, which would overwrite
    // the masks from half-filled lists.
    connect(m_left, &QListWidget::itemChanged, this, [this] { OnCheckChanged(true); });
    connect(m_right, &QListWidget::itemChanged, this, [this] { OnCheckChanged(false); });
    m_stereo->setChecked(m_opts.GetOptBool("PlayStereo"));
    connect(m_stereo, &QCheckBox::clicked, this, &CStereoSetDlg::EnableLists);
    EnableLists();
}

void CStereoSetDlg::FillChecks()
{
    for (QListWidget* list : {m_left, m_right}) {
        const uint32_t mask = list == m_left ? m_leftMask : m_rightMask;
        // setCheckState emits itemChanged, which would run OnCheckChanged again from half-updated
        // lists.
        list->blockSignals(true);
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            const uint32_t bit = item->data(Qt::UserRole).toUInt();
            item->setCheckState(mask & bit ? Qt::Checked : Qt::Unchecked);
        }
        list->blockSignals(false);
    }
}

void CStereoSetDlg::EnableLists()
{
    m_left->setEnabled(m_stereo->isChecked());
    m_right->setEnabled(m_stereo->isChecked());
}

void CStereoSetDlg::OnCheckChanged(bool leftList)
{
    QListWidget* list = leftList ? m_left : m_right;
    uint32_t& same = leftList ? m_leftMask : m_rightMask;
    uint32_t& other = leftList ? m_rightMask : m_leftMask;
    // With left 1 and right 2, checking bit 2 on the left gives left 3 and right 0; clearing bit 1
    // there instead gives left 0 and right 3. Bits of channels not in the list stay as they were.
    for (int i = 0; i < list->count(); ++i) {
        const uint32_t bit = list->item(i)->data(Qt::UserRole).toUInt();
        if (list->item(i)->checkState() == Qt::Checked) {
            same |= bit;
            other &= ~bit;
        } else {
            same &= ~bit;
            other |= bit;
        }
    }
    FillChecks();
}

void CStereoSetDlg::accept()
{
    // Switching stereo off stores just the flag; the sides edited here are dropped and the stored
    // masks stay.
    if (!m_stereo->isChecked()) {
        m_opts.SetOptBool("PlayStereo", false);
        QDialog::accept();
        return;
    }
    // Only the recording's own channels count: a bit of a channel it lacks plays nothing.
    uint32_t listed = 0;
    for (const StereoChnl& c : m_channels)
        listed |= c.bit;
    // With bits 1 and 2 listed (3), a left mask of 4 gives 4 & 3 = 0 and counts as no left
    // channel. The dialog then stays open and nothing is stored.
    const bool noLeft = (m_leftMask & listed) == 0;
    if (noLeft || (m_rightMask & listed) == 0) {
        m_host.MessageBox(LoadStr(noLeft ? IDS_NO_LEFT : IDS_NO_RIGHT), kMbOk | kMbIconWarning);
        return;
    }
    m_opts.SetOptInt("PlayStereLeft", int32_t(m_leftMask));
    m_opts.SetOptInt("PlayStereRight", int32_t(m_rightMask));
    m_opts.SetOptBool("PlayStereo", true);
    QDialog::accept();
}
