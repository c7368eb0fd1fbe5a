// The rows of the bookmark list: one record per item of the open recording's bookmark model
// (colour, id, flag word and the cell texts), columns by the user's layout. A refresh walks the
// difference against the model (rows removed, moved, inserted and rewritten), so the view's
// selection and first visible row stay where they were.
#pragma once
#include "BookListRules.h"

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CWorkBook;

struct BookListOptions {
    bool showAuto = true;   // "ViewShowAuto": recording events, seal, mute and motion marks
    bool showDate = false;  // "BookShowDate"
    bool privInNote = true; // "BookPrivInNote"
    bool showIcons = true;  // "ViewShowIcon"
};

struct BookRow {
    uint32_t colour = 0xFFFFFFFFu; // Windows colour order, all ones: none
    uint32_t id = 0;
    uint32_t flags = 0;
    bool sealedAttach = false;
    std::array<std::string, kBookColumns> cells;
    bool operator==(const BookRow&) const = default;
};

class CBookListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CBookListModel(QObject* parent = nullptr);

    // The model the rows show (null: none, the list is empty); the caller refills.
    void SetBook(CWorkBook* book) { m_book = book; }
    CWorkBook* Book() const { return m_book; }
    void SetOptions(const BookListOptions& opts) { m_opts = opts; }
    const BookListOptions& Options() const { return m_opts; }
    // The shown column ids in display order; the rows are read again.
    void SetColumns(const std::vector<int>& ids);
    const std::vector<int>& Columns() const { return m_cols; }

    // Every row anew.
    void Fill();
    // What a refresh did, for the view's selection.
    struct RefreshResult {
        std::vector<uint32_t> added; // ids of the new rows
        int lastDeleted = -1;        // the index of the last row removed, -1 none
    };
    RefreshResult Refresh();
    // Re-reads one item; false (and no row) when the model no longer lists it.
    bool UpdateItem(uint32_t id);

    int RowOfId(uint32_t id) const;
    uint32_t IdAt(int row) const;
    int Count() const { return int(m_rows.size()); }
    const BookRow& RowAt(int row) const { return m_rows[size_t(row)]; }
    // The item's time in the recording (0.1 s), 0 without a model.
    double SecAt(int row) const;
    // The resource ids of the 17 icons, by icon index.
    static int IconResource(int index);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // The row of an item as the list shows it; false when it is not to be listed.
    bool ReadRow(uint32_t id, BookRow* out) const;
    std::vector<uint32_t> ListedIds() const;
    void SortIds(std::vector<uint32_t>& ids) const;
    void ReorderTo(const std::vector<uint32_t>& order);

    CWorkBook* m_book = nullptr;
    BookListOptions m_opts;
    std::vector<int> m_cols {kColTime, kColSpeaker, kColNotes};
    std::vector<BookRow> m_rows;
};
