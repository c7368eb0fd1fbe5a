// The rows of one result list of the find window (files or dockets): the texts shown and, for
// sorting, the stored times and duration of each row's result. A row's item data
// (Qt::UserRole) is the index of its result in the window's result array.
#pragma once
#include "FFindRes.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

class CFFindResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // kServer: the server find's rows, the start time and then one column per search field.
    enum Kind { kFiles, kDockets, kServer };
    enum FileColumn { kColName, kColFolder, kColStart, kColEnd, kColDuration, kFileColumns };
    enum DockColumn { kColDockValue, kColDockStart, kDockColumns };

    explicit CFFindResultModel(Kind kind, QObject* parent = nullptr);

    Kind GetKind() const { return m_kind; }
    // The docket list's first column is named after the definition's first field.
    void SetFirstDocketName(const QString& name);
    // The server find's column titles (the start time's first); the rows go.
    void SetColumns(const QStringList& titles);
    // The docket rows' tip: every field of the row's result, its file name and folder.
    void SetRowTips(bool on) { m_bRowTips = on; }
    // Appends the row of the result; a result without a path adds nothing (false).
    bool AddRow(int index, const CFFindRes& result);
    void Clear();
    // Sorts by the stored values (times, duration) or the texts without regard to case.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int ResultIndex(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        int index = -1;
        QStringList texts;
        QString tip;
        uint64_t start = 0;
        uint64_t end = 0;
        uint32_t duration = 0;
    };
    int Compare(const Row& a, const Row& b, int column) const;

    Kind m_kind;
    QStringList m_titles;
    std::vector<Row> m_rows;
    bool m_bRowTips = false;
};
