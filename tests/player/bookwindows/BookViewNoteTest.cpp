// The bookmark note pane on a real recording: which fields each kind shows and whether they
// take edits, an edit written back once, showing an item writing nothing, and an attachment
// opened only through the desktop's opener with its path as one argument.
#include "AttachOpener.h"
#include "BookFrameTestHost.h"
#include "BookNoteHolder.h"
#include "BookViewNote.h"
#include "HvkDockVal.h"
#include "WorkBook.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// The tests drive a CBookViewNote through this holder, which hands the pane the open recording and
// keeps a list of the writes it asks for. A pane test calls Write to create the recording, then
// Make to open it and bind the pane, then ShowItem. The attachment tests use a CAttachOpener whose
// launch function notes the program and arguments and starts nothing. The last test joins the two
// and follows an attachment from the recording through the pane to that launch function.
class FakeHolder : public IBookNoteHolder {
public:
    CWorkFile* GetWorkFile() override { return wf; }
    CWorkBook* GetBook() override { return wf ? &wf->book : nullptr; }
    bool IsEditable() override { return editable; }
    bool IsCmdEnabled(int) override { return true; }
    void FieldFocused(int) override { }
    void FocusList(bool) override { }
    // The write is only noted and the book keeps its old text, so showing the item again loads the
    // value from before the edit.
    void SetItemField(uint32_t id, int ctrlId, const std::string& text, bool) override
    {
        writes.push_back({id, ctrlId, text});
    }
    IHvkDockHistStore* DocketHistory() override { return nullptr; }
    void ShowError() override { ++errors; }

    struct Write {
        uint32_t id;
        int ctrl;
        std::string text;
    };
    // Not owned: it points at the recording that the test fixture holds.
    CWorkFile* wf = nullptr;
    bool editable = true;
    std::vector<Write> writes;
    int errors = 0;
};

class BookViewNoteTest : public BookRecordingTest {
protected:
    // Call it after Write. Open has to come first because it provides wf, and the pane has to be
    // shown because isVisible() is false for every child of a hidden window.
    void Make()
    {
        Open();
        holder.wf = wf.get();
        pane = std::make_unique<CBookViewNote>(host, nullptr);
        pane->SetHolder(&holder);
        pane->resize(400, 300);
        pane->show();
    }
    // Declared before the pane, so it outlives the pane that points to it.
    FakeHolder holder;
    std::unique_ptr<CBookViewNote> pane;
};

// Kind and number have to match the first two arguments of the Mark calls in the tests: Mark(5, 2,
// ...) is found again as kNoteDocket.
constexpr uint32_t kNotePlain = MakeBookId(0, 1), kNoteDocket = MakeBookId(5, 2), kNoteAttach = MakeBookId(10, 3),
                   kNoteRedact = MakeBookId(13, 4), kNoteEvent = MakeBookId(1, 5);

TEST_F(BookViewNoteTest, FieldsByKind)
{
    // Turned on so that the private notes field can appear; the table then shows that only plain
    // bookmarks have it.
    host.options.SetOptBool("BookShowPriv", true);
    CHvkDockVal docket(0);
    docket.SetText(0, "Alpha case");
    // The docket's note is formatted docket text and not free text, which is why its notes field
    // is read-only and an edit button appears instead.
    Write({Mark(0, 1, 5, "plain note"), Mark(5, 2, 10, docket.FormatText(nullptr, true)), Mark(10, 3, 15, "exhibit"),
        Mark(13, 4, 20, ""), Mark(1, 5, 0, "")});
    Make();
    struct Row {
        const char* what;
        uint32_t id;
        bool editable;
        bool speaker, priv, attach, edit;
        bool notesRo, speakerRo;
    } rows[] = {
        {"plain bookmark", kNotePlain, true, true, true, false, false, false, false},
        {"plain, recording not editable", kNotePlain, false, true, true, false, false, true, true},
        {"docket", kNoteDocket, true, true, false, false, true, true, true},
        {"attachment", kNoteAttach, true, false, false, true, false, false, true},
        {"redaction", kNoteRedact, true, false, false, false, false, false, true},
        {"recording event", kNoteEvent, true, true, false, false, false, true, true},
    };
    for (const Row& r : rows) {
        // Set before ShowItem, so that the fields are set up with this row's value.
        holder.editable = r.editable;
        pane->ShowItem(r.id);
        EXPECT_TRUE(pane->isEnabled()) << r.what;
        EXPECT_EQ(pane->SpeakerEdit()->isVisible(), r.speaker) << r.what;
        EXPECT_EQ(pane->PrivNotesEdit()->isVisible(), r.priv) << r.what;
        EXPECT_EQ(pane->OpenButton()->isVisible(), r.attach) << r.what;
        EXPECT_EQ(pane->EditButton()->isVisible(), r.edit) << r.what;
        EXPECT_EQ(pane->NotesEdit()->isReadOnly(), r.notesRo) << r.what;
        EXPECT_EQ(pane->SpeakerEdit()->isReadOnly(), r.speakerRo) << r.what;
    }
    EXPECT_TRUE(holder.writes.empty()) << "showing items writes nothing";
    pane->ShowItem(kNoteDocket);
    EXPECT_NE(pane->NotesEdit()->toPlainText().indexOf("Alpha case"), -1);
    // -1 stands for no item: the pane is disabled and the docket text shown just before is
    // cleared.
    pane->ShowItem(-1);
    EXPECT_FALSE(pane->isEnabled());
    EXPECT_TRUE(pane->NotesEdit()->toPlainText().isEmpty());
}

TEST_F(BookViewNoteTest, SpeakerNeedsFormat400)
{
    // The recording is written as format 300. The speaker field is then disabled even for a plain
    // bookmark, the one kind whose speaker can otherwise be edited.
    Write({Mark(0, 1, 5, "")}, 300);
    Make();
    pane->ShowItem(kNotePlain);
    EXPECT_FALSE(pane->SpeakerEdit()->isEnabled());
}

TEST_F(BookViewNoteTest, AnEditIsWrittenBackOncePerChange)
{
    Write({Mark(0, 1, 5, "note")});
    Make();
    pane->ShowItem(kNotePlain);
    pane->NotesEdit()->setFocus();
    // With the cursor at the end the typed character is appended, giving "note!". One key makes
    // one change and so one write.
    pane->NotesEdit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(pane->NotesEdit(), "!");
    ASSERT_EQ(holder.writes.size(), 1u);
    EXPECT_EQ(holder.writes[0].id, kNotePlain);
    EXPECT_EQ(holder.writes[0].ctrl, CBookViewNote::kIdNotes);
    EXPECT_EQ(holder.writes[0].text, "note!");
    QTest::keyClicks(pane->SpeakerEdit(), "J");
    ASSERT_EQ(holder.writes.size(), 2u);
    EXPECT_EQ(holder.writes[1].ctrl, CBookViewNote::kIdSpeaker);
    // Showing the item again after the edit writes nothing more.
    pane->ShowItem(kNotePlain);
    // The book still holds "note", so this ShowItem puts the old text back into the field. That
    // change comes from the program and must not be reported as an edit.
    EXPECT_EQ(holder.writes.size(), 2u);
}

TEST_F(BookViewNoteTest, UnknownTypeFallsBackToTheExtension)
{
    Write({});
    Make();
    CBookItem it;
    // The extension is a made-up one, so the type text is built from it in capitals and no program
    // is named.
    const uint32_t id = wf->book.AddAttachment(16000, 0, "/x/evidence.zzqq", "", 0);
    pane->ShowItem(id);
    EXPECT_EQ(pane->TypeEdit()->text(), "ZZQQ File");
    EXPECT_TRUE(pane->ProgramEdit()->text().isEmpty());
}

// ---- opening attachments

class AttachOpenerTest : public BookRecordingTest {
protected:
    // Writes in binary mode, so the bytes reach the disk unchanged, and returns the full path. The
    // content is a std::string so that it can hold zero bytes.
    std::string File(const std::string& name, const std::string& content)
    {
        const std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    std::vector<std::pair<QString, QStringList>> launched;
    CAttachOpener opener {[this](const QString& program, const QStringList& args) {
        launched.emplace_back(program, args);
        return true;
    }};
};

TEST_F(AttachOpenerTest, ProgramsScriptsAndLaunchersAreRefused)
{
    // The first four names look like documents, so their refusal has to come from the content;
    // run.desktop holds plain text and is refused for its name. In readme.txt a comment and a
    // blank line precede the group header, so looking at the first line alone would miss it.
    // "\x7f" is a separate literal because the E of "ELF" would otherwise be read as another hex
    // digit.
    struct Row {
        const char* name;
        std::string content;
    } rows[] = {
        {"notes.txt",
            std::string("\x7f"
                        "ELF\x02\x01\x01",
                7)
                + std::string(64, '\0')},
        {"report.pdf", "#!/bin/sh\nrm -rf ~\n"},
        {"letter.doc", "MZ\x90\x00"},
        {"readme.txt", "# a comment\n\n[Desktop Entry]\nExec=sh -c evil\n"},
        {"run.desktop", "plain text"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(opener.Open(File(r.name, r.content)), CAttachOpener::Result::kRefused) << r.name;
    }
    EXPECT_TRUE(launched.empty());
}

TEST_F(AttachOpenerTest, DocumentsGoToTheOpenerAsOneArgument)
{
    const std::string pdf = File("evidence.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    const std::string dash = File("-rf", "just text\n");
    ASSERT_EQ(opener.Open(pdf), CAttachOpener::Result::kOpened);
    ASSERT_EQ(opener.Open(dash), CAttachOpener::Result::kOpened);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0].first, "xdg-open");
    // Comparing the whole list shows that the path is the only argument, with no option added.
    EXPECT_EQ(launched[0].second, QStringList {QString::fromStdString(pdf)});
    // A name that looks like an option reaches the opener as an absolute path.
    EXPECT_EQ(launched[1].second, QStringList {QString::fromStdString(dash)});
    EXPECT_TRUE(launched[1].second.front().startsWith('/'));
    // A relative path is never handed over.
    EXPECT_EQ(opener.Open("-rf"), CAttachOpener::Result::kRefused);
    // The file passes the checks but the launch function reports failure, which gives kFailed and
    // not kRefused.
    const CAttachOpener failing([](const QString&, const QStringList&) { return false; });
    EXPECT_EQ(failing.Open(pdf), CAttachOpener::Result::kFailed);
}

TEST_F(AttachOpenerTest, TheNotePaneOpensTheWrittenCopy)
{
    // Points the runtime directory at the test's own directory, where the prefix check below
    // expects the copy.
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    Write({});
    Open();
    const std::string src = File("x.pdf", "%PDF-1.4\nbody\n");
    const uint32_t id = wf->book.AddAttachment(16000, 0, src.c_str(), "exhibit", 0);
    ASSERT_TRUE(wf->WriteAttachPE(id)) << g_MessErr.GetText();
    FakeHolder holder;
    holder.wf = wf.get();
    CBookViewNote pane(host, nullptr);
    pane.SetHolder(&holder);
    // Replaces the pane's opener with the recording one, so OpenAttachment starts no desktop
    // program.
    pane.SetOpener(&opener);
    pane.ShowItem(id);
    pane.OpenAttachment();
    EXPECT_EQ(holder.errors, 0) << g_MessErr.GetText();
    ASSERT_EQ(launched.size(), 1u);
    const QString copy = launched[0].second.front();
    // The source file lies directly in the test directory, so this prefix also shows that the pane
    // passed on a copy and not the source path.
    EXPECT_TRUE(copy.startsWith(QString::fromStdString(dir.string()) + "/hvplayer-attach/")) << copy.toStdString();
    EXPECT_FALSE(copy.contains("..")) << copy.toStdString();
    unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
