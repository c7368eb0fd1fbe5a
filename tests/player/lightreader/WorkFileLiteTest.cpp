// The light reader against the container reader on the same recordings: the same notes,
// bookmarks and docket definition; damaged recordings refused with the two-line text.
#include "WorkFileLite.h"

#include "HvkBook.h"
#include "HvkDockDef.h"
#include "MessError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Directory order is unspecified, so nothing may depend on which recording comes first. A missing
// corpus directory makes the iterator throw, which fails the test.
std::vector<std::string> Recordings()
{
    std::vector<std::string> out;
    const std::filesystem::path dir = std::filesystem::path(HVK_TEST_SOURCE_DIR) / "fuzz/corpus/HvkOpen";
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".hvk")
            out.push_back(e.path().string());
    return out;
}

TEST(WorkFileLite, ReadsWhatTheFullReaderReads)
{
    const std::vector<std::string> files = Recordings();
    // Without this check an empty corpus would pass with nothing compared.
    ASSERT_FALSE(files.empty());
    int opened = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        CMessError fullErr(1), liteErr(1);
        CHvkBase full;
        const bool fullOk = full.Open(nullptr, path, 64, nullptr, &fullErr);
        CWorkFileLite lite(&liteErr);
        // Both readers must agree on refusals as well as successes. The assertion ends the test at
        // the first disagreement, because the comparisons below need both readers open.
        ASSERT_EQ(lite.Open(path), fullOk) << liteErr.GetText();
        if (!fullOk)
            continue;
        ++opened;
        EXPECT_EQ(lite.GetVersion(), full.GetVersion());
        structHvkFNote notes;
        full.GetFNote(&notes);
        EXPECT_TRUE(lite.Notes().IsEqual(notes));
        CWorkBook book;
        // The container reader gives only the raw book, so the test parses it here with the
        // recording's own rate fields to get something to compare with.
        const HvkWaveFields w = full.GetWaveFields();
        const BookRate rate {w.nSamplesPerSec, w.nAvgBytesPerSec, w.nBlockAlign};
        book.SetWaveFmt(&rate);
        book.ReadBook(full.GetBook(), uint32_t(-1));
        ASSERT_EQ(lite.Book().GetCount(), book.GetCount());
        // Only this copy is sorted. The light reader's book is compared by index as it stands, so
        // it must already be in sorted order.
        book.SortItems();
        for (int i = 0; i < book.GetCount(); ++i) {
            const uint32_t id = book.GetItemId(i);
            EXPECT_EQ(lite.Book().GetItemId(i), id);
            EXPECT_EQ(lite.Book().GetItemPos(id), book.GetItemPos(id));
            EXPECT_EQ(lite.Book().FormatItemEx(id, false), book.FormatItemEx(id, false));
        }
        CHvkDock dock;
        full.GetDock(&dock);
        CHvkDockDef def;
        def.FromDock(dock);
        EXPECT_EQ(lite.Book().GetDocketDef().m_nKind, def.m_nKind);
        EXPECT_EQ(lite.Meta().m_audio, full.GetMeta().m_audio);
    }
    // If both readers refused every recording, the loop would compare nothing and still pass; this
    // count prevents that.
    EXPECT_GT(opened, 0);
}

TEST(WorkFileLite, DamagedRecordingIsRefusedAndClosed)
{
    const std::filesystem::path p
        = std::filesystem::temp_directory_path() / ("lite-" + std::to_string(::getpid()) + ".hvk");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Open reads it.
    std::ofstream(p, std::ios::binary) << "ORLTWQMS not a recording at all";
    CMessError err(1);
    CWorkFileLite lite(&err);
    EXPECT_FALSE(lite.Open(p.string()));
    EXPECT_TRUE(err.IsError());
    EXPECT_NE(err.GetTextExt().find(p.string()), std::string::npos);
    // A refused open must leave neither an open file nor bookmarks behind.
    EXPECT_EQ(lite.GetFile(), nullptr);
    EXPECT_EQ(lite.Book().GetCount(), 0);
    std::filesystem::remove(p);
}

} // namespace
