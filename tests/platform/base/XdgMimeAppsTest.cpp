/*
 * Checks edits of MIME default lists and the reading and quoting of desktop entry commands, all on
 * strings without touching a file. Each table row gives a text and the exact results of setting
 * and of removing the default for one MIME type. Both edits start from the row's original text, so
 * removal is not tested on the result of setting.
 */
#include "XdgMimeApps.h"

#include <gtest/gtest.h>

using namespace hvk::platform;

namespace {

struct MimeAppsCase {
    const char* text;
    const char* withDefault;
    const char* withoutDefault;
};

class MimeAppsEdit : public ::testing::TestWithParam<MimeAppsCase> { };

TEST_P(MimeAppsEdit, SettingAndRemovingTheDefaultKeepsEveryOtherLine)
{
    const auto& c = GetParam();
    const std::string set = MimeAppsWithDefault(c.text, "application/x-hvk", "hvplayer.desktop");
    EXPECT_EQ(set, c.withDefault);
    EXPECT_EQ(MimeAppsDefaults(set, "application/x-hvk"), std::vector<std::string> {"hvplayer.desktop"});
    EXPECT_EQ(MimeAppsWithoutDefault(c.text, "application/x-hvk"), c.withoutDefault);
}

// The rows cover an empty text, a missing defaults group (added at the end after a blank line), an
// existing entry with two programs (replaced whole, while the same type under Added Associations
// stays), and a defaults group followed by another (the new line goes in before the next header).
INSTANTIATE_TEST_SUITE_P(Cases, MimeAppsEdit,
    ::testing::Values(MimeAppsCase {"", "[Default Applications]\napplication/x-hvk=hvplayer.desktop;\n", ""},
        MimeAppsCase {"[Added Associations]\ntext/plain=ed.desktop;\n",
            "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default "
            "Applications]\napplication/x-hvk=hvplayer.desktop;\n",
            "[Added Associations]\ntext/plain=ed.desktop;\n"},
        MimeAppsCase {"[Default Applications]\ntext/plain=ed.desktop;\napplication/x-hvk=other.desktop;vlc.desktop;\n"
                      "[Added Associations]\napplication/x-hvk=other.desktop;\n",
            "[Default Applications]\ntext/plain=ed.desktop;\napplication/x-hvk=hvplayer.desktop;\n"
            "[Added Associations]\napplication/x-hvk=other.desktop;\n",
            "[Default Applications]\ntext/plain=ed.desktop;\n[Added Associations]\napplication/x-hvk=other.desktop;\n"},
        MimeAppsCase {"[Default Applications]\ntext/plain=ed.desktop;\n[Removed Associations]\n",
            "[Default Applications]\ntext/plain=ed.desktop;\napplication/x-hvk=hvplayer.desktop;\n[Removed "
            "Associations]\n",
            "[Default Applications]\ntext/plain=ed.desktop;\n[Removed Associations]\n"}));

TEST(DesktopEntry, ExecProgramAndQuoting)
{
    EXPECT_EQ(ExecProgram("hvplayer -- %u"), "hvplayer");
    EXPECT_EQ(ExecProgram("\"/opt/my player/hvplayer\" -- %u"), "/opt/my player/hvplayer");
    EXPECT_EQ(QuoteExecArg("/usr/bin/hvplayer"), "/usr/bin/hvplayer");
    // The space calls for quotes around the path, and the quote inside it gets a backslash. The
    // plain path above stays as it is.
    EXPECT_EQ(QuoteExecArg("/opt/my player/hv\"p"), "\"/opt/my player/hv\\\"p\"");
    EXPECT_EQ(ExecProgram(QuoteExecArg("/opt/my player/hvplayer") + " -- %u"), "/opt/my player/hvplayer");
    // Only the main group counts: the Exec of the action group is passed over.
    EXPECT_EQ(DesktopEntryValue("[Desktop Entry]\nName=A\nExec=b %u\n[Desktop Action x]\nExec=c\n", "Exec"), "b %u");
}

} // namespace
