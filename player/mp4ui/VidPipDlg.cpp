/*
 * Edits one stream at a time: the list picks it, the group below shows its settings, and each
 * change goes straight into m_model, from which the affected rows are rewritten. A row's position
 * equals the model's stream index, which is how widgets and model find each other. m_result
 * changes only once accept has passed the model's check, so after Cancel GetSelection still
 * returns what the constructor was given.
 */
#include "VidPipDlg.h"

#include "ExpUiBox.h"
#include "STLHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

CVidPipDlg::CVidPipDlg(const CVStrmSelPrm& sel, const std::vector<std::string>& names, QWidget* parent)
    : CDlgExt(parent), m_model(sel, names), m_result(sel)
{
    setWindowTitle("Select Video Stream");
    auto* top = new QVBoxLayout(this);
    m_list = new QTreeWidget;
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({"Name", "Export this Video as"});
    for (int i = 0; i < m_model.Count(); ++i)
        m_list->addTopLevelItem(
            new QTreeWidgetItem({QString::fromStdString(m_model.Name(i)), QString::fromStdString(m_model.RowText(i))}));
    top->addWidget(m_list);

    m_group = new QGroupBox;
    auto* form = new QFormLayout(m_group);
    m_include = new QCheckBox("Include this stream");
    m_exportAs = new QComboBox;
    form->addRow(m_include);
    form->addRow("Export this video as:", m_exportAs);
    top->addWidget(m_group);

    auto* pip = new QGroupBox("Picture-in-picture");
    auto* pipForm = new QFormLayout(pip);
    m_pos = new QComboBox, m_size = new QComboBox;
    using Choice = std::pair<const char*, int>;
    // The values travel as item data because the list order differs from the numbering: bit 0 set
    // means right and bit 1 set means top, so 3 is top right.
    for (const Choice& c :
        std::initializer_list<Choice> {{"Top left", 2}, {"Top right", 3}, {"Bottom left", 0}, {"Bottom right", 1}})
        m_pos->addItem(c.first, c.second);
    for (const Choice& c : std::initializer_list<Choice> {{"Big", 0}, {"Middle", 1}, {"Small", 2}})
        m_size->addItem(c.first, c.second);
    m_pos->setCurrentIndex(m_pos->findData(int(sel.pipPos)));
    m_size->setCurrentIndex(m_size->findData(int(sel.pipSize)));
    pipForm->addRow("Position:", m_pos);
    pipForm->addRow("Size:", m_size);
    top->addWidget(pip);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CVidPipDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CVidPipDlg::reject);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { Refresh(); });
    // clicked and activated fire on user action only, so the setChecked and setCurrentIndex calls
    // in Refresh do not come back as edits.
    connect(m_include, &QCheckBox::clicked, this, [this](bool on) { OnInclude(on); });
    connect(m_exportAs, &QComboBox::activated, this, [this](int index) { OnExportAs(index); });
    if (m_model.Count() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    // With no streams there is no current item and no signal, so this call is what disables the
    // controls.
    Refresh();
    m_list->setFocus();
}

int CVidPipDlg::Current() const
{
    return m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
}

void CVidPipDlg::UpdateRow(int i)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(i))
        item->setText(1, QString::fromStdString(m_model.RowText(i)));
}

void CVidPipDlg::Refresh()
{
    const int k = Current();
    m_updating = true;
    m_group->setTitle(k < 0 ? QString() : QString::fromStdString(FormatStr("Setting for %s", m_model.Name(k).c_str())));
    m_include->setEnabled(k >= 0);
    m_include->setChecked(k >= 0 && m_model.Included(k));
    m_exportAs->clear();
    m_exportAs->setEnabled(k >= 0 && m_model.Included(k));
    if (k >= 0) {
        for (int c : m_model.Choices(k))
            m_exportAs->addItem(QString::fromStdString(CVidPipModel::ChoiceText(m_model, c)), c);
        // The host is looked up by item data, not by position, because the list leaves out stream
        // k and the excluded streams. With streams 0 to 2 included and k = 0 the data are -1, 1,
        // 2, so host 1 sits at position 1.
        const int at = m_exportAs->findData(m_model.HostOf(k));
        m_exportAs->setCurrentIndex(at < 0 ? 0 : at);
    }
    m_updating = false;
}

void CVidPipDlg::OnInclude(bool on)
{
    const int k = Current();
    if (k < 0)
        return;
    m_model.SetIncluded(k, on);
    // Excluding a host also turns its insets back to unchanged, so rows other than k may need new
    // text.
    for (int i = 0; i < m_model.Count(); ++i)
        UpdateRow(i);
    Refresh();
}

void CVidPipDlg::OnExportAs(int index)
{
    const int k = Current();
    if (m_updating || k < 0 || index < 0)
        return;
    m_model.SetHost(k, m_exportAs->itemData(index).toInt());
    UpdateRow(k);
}

void CVidPipDlg::accept()
{
    // Selecting the refused stream first makes Refresh show its settings behind the message.
    // Returning without the base accept keeps the dialog open.
    if (const int bad = m_model.FindRefused(); bad >= 0) {
        m_list->setCurrentItem(m_list->topLevelItem(bad));
        ExpBox(this, ExpBoxKind::Warning, FormatStr("Settings for '%s' is incorrect.", m_model.Name(bad).c_str()));
        return;
    }
    if (m_pos->currentIndex() < 0 || m_size->currentIndex() < 0)
        return;
    m_result = m_model.Result(uint32_t(m_pos->currentData().toInt()), uint32_t(m_size->currentData().toInt()));
    CDlgExt::accept();
}
