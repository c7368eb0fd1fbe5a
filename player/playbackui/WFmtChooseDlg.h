// The wave-format chooser: a format tag among those the codec layer can encode, and one of
// the formats offered for it (rates, channels, and bit rates or sample widths).
#pragma once
#include "WFmtUtil.h"

#include <QDialog>
#include <memory>
#include <vector>

class CMessError;
class QComboBox;
class QWidget;

class CWFmtChooseDlg : public QDialog {
    Q_OBJECT
public:
    // initial: the format to start from (none: the first offered one).
    CWFmtChooseDlg(QWidget* owner, const WAVEFORMATEX* initial);

    // The tags offered, in the order of the tag table.
    static std::vector<uint16_t> OfferedTags();
    // The formats offered for a tag.
    static std::vector<WAVEFORMATEX> OfferedFormats(uint16_t tag);

    // An owned copy of the selected format; none when nothing is selected.
    std::unique_ptr<WAVEFORMATEX> Chosen() const;

    QComboBox* TagBox() const { return m_tags; }
    QComboBox* FormatBox() const { return m_formats; }

private:
    void FillFormats(const WAVEFORMATEX* select);

    QComboBox* m_tags;
    QComboBox* m_formats;
    std::vector<uint16_t> m_tagList;
    std::vector<WAVEFORMATEX> m_formatList;
};

// Lets the user choose a format: 1 chosen (the holder owns it), 0 cancelled, -1 failed (the
// holder is empty in both).
int WFmtChoose(QWidget* owner, std::unique_ptr<WAVEFORMATEX>& holder, const WAVEFORMATEX* initial, CMessError* err);
