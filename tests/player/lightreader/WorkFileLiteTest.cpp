// The light reader against the container reader on the same recordings: the same notes,
// bookmarks and docket definition; damaged recordings refused with the two-line text.
#include "WorkFileLite.h"

#include "HvkBook.h"
#include "HvkDockDef.h"
#include "MessError.h"
#include "WorkFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Recordings()
{
    std::vector<std::string> out;
    const std::filesystem::path dir = std::filesystem::path(HVK_TEST_SOURCE_DIR) / "fuzz/corpus/HvkOpen";
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".hvk")
            out.push_back(e.path().string());
    return out;
}

std::string DocketXml(const CHvkDockDef& def)
{
    std::string xml;
    CMessError err(1);
    EXPECT_TRUE(def.ToXml(&xml, &err)) << err.GetText();
    return xml;
}

// The player's own open of the same file is the reference: what a search finds must be what
// the user sees once the recording is open.
TEST(WorkFileLite, ReadsWhatTheWorkFileReads)
{
    const std::vector<std::string> files = Recordings();
    ASSERT_FALSE(files.empty());
    int opened = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        g_MessErr.Clear();
        CWorkFile wf(nullptr);
        const bool fullOk = wf.OpenWFile(path, false, 0, false);
        CMessError liteErr(1);
        CWorkFileLite lite(&liteErr);
        ASSERT_EQ(lite.Open(path), fullOk) << liteErr.GetText() << " / " << g_MessErr.GetText();
        if (!fullOk)
            continue;
        ++opened;
        EXPECT_EQ(lite.GetVersion(), wf.hvk.GetVersion());
        CHvkFNote notes;
        wf.info.SaveFNote(&notes);
        EXPECT_TRUE(notes.IsEqual(lite.Notes()));
        EXPECT_EQ(lite.GetNotesText(), wf.info.GetNotesText());
        CWorkBook& book = wf.book;
        ASSERT_EQ(lite.Book().GetCount(), book.GetCount());
        book.SortItems(); // the light reader hands out its items sorted
        for (int i = 0; i < book.GetCount(); ++i) {
            const uint32_t id = book.GetItemId(i);
            EXPECT_EQ(lite.Book().GetItemId(i), id);
            EXPECT_EQ(lite.Book().GetItemPos(id), book.GetItemPos(id));
            EXPECT_EQ(lite.Book().FormatItemEx(id, false), book.FormatItemEx(id, false));
        }
        // The whole docket definition: kind, fields, their names, notes and locked texts.
        EXPECT_EQ(DocketXml(lite.Book().GetDocketDef()), DocketXml(book.GetDocketDef()));
        EXPECT_EQ(lite.Meta().m_audio, wf.hvk.GetMeta().m_audio);
    }
    EXPECT_GT(opened, 0);
}

TEST(WorkFileLite, DamagedRecordingIsRefusedAndClosed)
{
    const std::filesystem::path p
        = std::filesystem::temp_directory_path() / ("lite-" + std::to_string(::getpid()) + ".hvk");
    std::ofstream(p, std::ios::binary) << "ORLTWQMS not a recording at all";
    CMessError err(1);
    CWorkFileLite lite(&err);
    EXPECT_FALSE(lite.Open(p.string()));
    EXPECT_TRUE(err.IsError());
    EXPECT_NE(err.GetTextExt().find(p.string()), std::string::npos);
    EXPECT_EQ(lite.GetFile(), nullptr);
    EXPECT_EQ(lite.Book().GetCount(), 0);
    std::filesystem::remove(p);
}

} // namespace
