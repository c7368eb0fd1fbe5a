// A recording read for searching: the container reader with the three things a search looks
// at, the bookmark model (with the docket definition), the file notes and the metadata. It
// plays nothing, starts no thread, takes no work-file lock and never writes the file. Used by
// one thread from creation to deletion.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FFindPrm.h"
#include "FFindRes.h"
#include "HvkBase.h"
#include "HvkFNote.h"
#include "HvkMeta.h"
#include "WorkBook.h"

class CHvkDock;
class CMessError;
class CTextGate;
struct SearchImage;

class CWorkFileLite : public CHvkBase {
public:
    // pErr: the error object of the opening and of the models; the application's when null.
    explicit CWorkFileLite(CMessError* pErr = nullptr);
    ~CWorkFileLite();

    // Reads the chunks of the recording that hold its texts (read access, sharing not
    // restricted) and loads the models; false with the error recorded and the reader closed.
    // With a gate that finds a word of the search nowhere in the chunks, false with nothing
    // recorded and PassedOver true: the recording holds no hit. The file stays open until the
    // object is destroyed.
    bool Open(const std::string& path, const CTextGate* gate = nullptr);
    // Reads the recording through the caller's file object (already open; not owned, it must
    // live until Close) without loading the models: FillModels follows. False with the
    // reader's error recorded and the reader closed.
    bool OpenFile(IMPfFile* file);
    // Loads the models from the opened recording: the wave format into the bookmark model,
    // the notes, the items of the kinds the mask selects (DocketKindMask; -1 every kind), the
    // metadata and the docket definition. The items keep the order of the file.
    void FillModels(uint32_t kindMask);
    // Sorts the items of the book as a search reads them, and notes for the search image
    // whether any item changed its place (loading the models again forgets it).
    void SortBook();
    // Loads the models from a search image of the recording (SearchImage.h) as FillModels
    // loads them from the file, items sorted; no file is opened (one that was is closed). False
    // for bytes that are no image (the reader is then closed). The models of the last
    // recording lend their room: a reader kept for many images allocates little for each.
    bool LoadImage(std::string_view bytes);
    // The search image of the opened recording: its models with no text of an item the player
    // hides without the password.
    std::string SaveImage();
    // Closes the recording and empties the models.
    void Close();
    // Gives an error without a text the two lines of a recording that cannot be opened:
    // "The program cannot open the file "name"." and the corrupted-file line.
    static void SetCannotOpenText(CMessError* err, const std::string& name);

    CWorkBook& Book() { return m_book; }
    // The file notes: the free text and the name/value entries.
    const structHvkFNote& Notes() const { return m_notes; }
    // The notes as one searchable text, as the notes window shows it: one "name: value" line per
    // entry with a value, then "Notes:" and the free text.
    std::string GetNotesText() const;
    const CHvkMeta& Meta() const { return m_metaModel; }
    // The audio length in bytes, from the file or the image the models came from.
    uint64_t DataLength() const { return m_dataLen; }

    // Matches the criteria against the bookmarks, dockets and file notes and replaces the list
    // by the hits: first the whole-recording hit (a bookmark or the notes), then one hit per
    // matching docket. wholeWords goes to the bookmark search; the notes are always matched
    // by whole words. Path, end time and duration are left to the caller. Nothing happens
    // without criteria or list.
    void Search(const FFindPrm* prm, int wholeWords, std::vector<CFFindRes>* out);

private:
    template<class BookSet>
    void LoadModels(
        uint32_t version, const HvkWaveFields& wave, BookSet&& book, const CHvkDock& dock, uint32_t kindMask);

    CWorkBook m_book;
    structHvkFNote m_notes; // the notes model: the record itself, read-only here
    CHvkMeta m_metaModel;
    CMessError* m_pErr;
    uint64_t m_dataLen = 0;
    // The last image read: its lists keep their room for the next (a reader kept for many
    // recordings allocates nothing per recording once it has met the largest).
    std::unique_ptr<SearchImage> m_image;
    // The models hold the items of every kind, and their last sort moved none.
    bool m_allKinds = false;
    bool m_itemsInOrder = false;
    // The docket definition the book holds was made from this one (recordings of one court
    // share it, and making it costs more than comparing).
    std::unique_ptr<CHvkDock> m_dockMade;
};
