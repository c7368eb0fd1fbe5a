/*
 * Fills the property form of a recording once, when the dialog is constructed: FillFile adds the
 * file facts, FillVideo the stream facts, and the advanced text is fetched last. Nothing is
 * refreshed afterwards, so the dialog shows the state at opening. The hide-path choice affects
 * both the location row and the advanced text.
 */
#include "PropFileDlg.h"

#include "DebugProtText.h"
#include "DpiInfo.h"
#include "FileInfoText.h"
#include "PathUtil.h"
#include "PropAdvDlg.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "TimeText.h"
#include "WFmtCodec.h"
#include "WorkFile.h"
#include "WorkFileDesc.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>

namespace {

constexpr int kFileIcon = 32;

QString PropFileText(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

CPropFileDlg::CPropFileDlg(CWorkFile& wf, bool hidePath, QWidget* parent)
    : CPropDlg(parent), m_wf(wf), m_hidePath(hidePath)
{
    setWindowTitle("Properties");
    FillFile();
    FillVideo();
    // Taken once and kept, so that AdvancedText and the advanced dialog give the same text.
    m_advText = m_wf.GetAdvPropText(m_hidePath);
    QPushButton* adv = m_buttons->addButton("Advanced...", QDialogButtonBox::ActionRole);
    adv->setObjectName("c3136");
    connect(adv, &QPushButton::clicked, this, &CPropFileDlg::ShowAdvanced);
}

void CPropFileDlg::FillFile()
{
    const std::string path = m_wf.GetWFileName();
    const PathParts parts = SplitPath(path);
    // Without a match mode Qt may look into the file's content as well as at its name.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(PropFileText(path));
    QIcon icon = QIcon::fromTheme(type.iconName());
    // A theme without an icon for this type gets the program's own resource icon.
    if (icon.isNull())
        icon = FindIconResource(330);
    QLabel* iconLabel = NamedLabel(3118);
    iconLabel->setPixmap(icon.pixmap(kFileIcon, kFileIcon));
    QLabel* name = NamedLabel(3119);
    name->setText(PropFileText(parts.Name + parts.Ext));
    m_form->addRow(iconLabel, name);

    // A hidden path still gets its row, with an empty value.
    AddRow("Location:", 3120)->setText(m_hidePath ? QString() : PropFileText(parts.FolderNoBs));
    uint64_t size = 0;
    AddRow("Size:", 3121)->setText(m_wf.GetFileSize(&size) ? PropFileText(GetSizeText(int64_t(size))) : "???");
    AddRow("Length:", 3122)->setText(PropFileText(LoadStr(60583, SecToTimeText(m_wf.GetEndSec(true), 0, 4).c_str())));
    std::string owner;
    const int ownerState = m_wf.GetOwnerText(&owner);
    // A negative state shows the error text, 0 shows "Not defined", and only a positive one shows
    // the owner that was read.
    AddRow("Owner:", 3137)
        ->setText(ownerState < 0  ? PropFileText(LoadStr(60285))
                : ownerState == 0 ? PropFileText(LoadStr(60286))
                                  : PropFileText(owner));
    AddRow("Signature:", 3135)->setText(PropFileText(m_wf.GetSignText()));
    uint64_t created = 0, modified = 0;
    m_wf.GetFileTimes(&created, nullptr, &modified);
    AddRow("Created:", 3123)->setText(PropFileText(FileTimeToText(created, FTT_LONGDATE)));
    AddRow("Modified:", 3124)->setText(PropFileText(FileTimeToText(modified, FTT_LONGDATE)));
    AddRow("Use channels:", 3126)->setText(PropFileText(m_wf.GetUsedChnlText()));
    // The format is stored as raw bytes that start with a WAVEFORMATEX. An empty buffer has no
    // header to read, so the row stays empty.
    const auto* fmt = m_wf.pWaveFmt.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(m_wf.pWaveFmt.data());
    AddRow("Format:", 3125)->setText(fmt ? PropFileText(WFmtTagText(fmt) + ", " + WFmtDetailsText(fmt)) : QString());
}

// With no streams, only the count row is added, so HasRow is false for resolution, frame rate and
// codec.
void CPropFileDlg::FillVideo()
{
    // These are plain pointers to objects the table owns. They are used only inside the block
    // below, while the lock is held; using them after it would risk reading a stream that has been
    // removed.
    std::vector<const CVideoFilePrm*> streams;
    {
        std::lock_guard lock(m_wf.csVideoTabl);
        // Empty slots of the table are skipped, so the count shown may be smaller than the table.
        for (const auto& e : m_wf.videoTabl)
            if (e)
                streams.push_back(e.get());
        QLabel* count = AddRow("Number of streams:", 3127);
        if (streams.empty()) {
            count->setText(PropFileText(LoadStr(60274)));
            return;
        }
        // The text getter is passed as a member pointer, so one loop serves all three rows. For
        // example, streams with the texts "A", "A" and "B" give "A ...".
        count->setText(QString::number(int(streams.size())));
        // A field of a further stream that differs from the first gets " ..." once.
        const auto field = [&](const QString& label, int id, std::string (CVideoFPrm::*text)() const) {
            std::string value = (streams.front()->*text)();
            for (size_t i = 1; i < streams.size(); ++i)
                if ((streams[i]->*text)() != value) {
                    value += " ...";
                    break;
                }
            AddRow(label, id)->setText(PropFileText(value));
        };
        field("Resolution:", 3128, &CVideoFPrm::GetResText);
        field("Frame rate:", 3129, &CVideoFPrm::GetRateText);
        field("Codec:", 3130, &CVideoFPrm::GetCodecText);
    }
}

void CPropFileDlg::ShowAdvanced()
{
    CPropAdvDlg dlg(PropFileText(m_advText), this);
    dlg.DoModal();
}
