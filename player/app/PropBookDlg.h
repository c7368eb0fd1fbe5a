// "Bookmark Properties": the read-only facts of one bookmark, docket or attachment item as the
// bookmark window prepares them. Only an attachment shows the attached file's section.
#pragma once
#include "PropDlg.h"

#include <cstdint>
#include <string>

class CWorkBook;
class QLabel;

struct BookPropRec {
    uint32_t nItemId = 0; // top 4 bits: the item kind
    std::string strNote;
    double dPos = 0;
    uint64_t ftCreated = 0, ftTime = 0;
    std::string strAttFile;
    uint64_t nAttSize = 0;
    uint32_t nFlags = 0; // 2: sealed
};

// The record of the item as the list shows it; false when the model has no such item.
bool FillBookPropRec(CWorkBook& book, uint32_t id, BookPropRec* rec);

class CPropBookDlg : public CPropDlg {
    Q_OBJECT
public:
    static constexpr uint32_t kKindAttachment = 10;
    static constexpr uint32_t kFlagSealed = 2;

    explicit CPropBookDlg(const BookPropRec& rec, QWidget* parent = nullptr);

private:
    void FillAttachment();

    const BookPropRec& m_rec;
    QLabel* m_fileIcon = nullptr;
};
