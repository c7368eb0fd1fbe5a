// The description report of opened sample recordings: sections present or left out by version,
// and the headings that every report carries.
#include "WorkFileDesc.h"

#include "MessError.h"
#include "WorkFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string Sample(const char* name) {
    return (std::filesystem::path(__FILE__).parent_path() / "../../../fuzz/corpus/HvkOpen" / name).lexically_normal().string();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(WorkFileDesc, ReportOfSampleRecordings) {
    struct Case {
        const char* file;
        bool sessions; // 11.00 and later
        bool docketDump; // above 8.99
        bool video;
    } cases[] = {
        {"v2100-full.hvk", true, true, true},
        {"v0200-old.hvk", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CWorkFile wf(nullptr);
        const std::string path = Sample(c.file);
        ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText() << " / " << g_MessErr.GetTextExt();
        const std::string text = GetDescText(wf, false);
        EXPECT_TRUE(text.starts_with("\t------ General info ------\r\nName file: " + std::string(c.file) + "\r\n")) << text;
        EXPECT_TRUE(Has(text, "Location: " + std::filesystem::path(path).parent_path().string() + "\r\n")) << text;
        EXPECT_TRUE(Has(text, "Open mode: offline"));
        EXPECT_EQ(Has(text, "\t------ Video info ------\r\nis absent\r\n"), !c.video);
        EXPECT_EQ(Has(text, "\t------ Video Stream 1 ------\r\n"), c.video) << text;
        EXPECT_TRUE(Has(text, "\t------ Docket/Case fields ------\r\n"));
        EXPECT_EQ(Has(text, "\t------ Recording sessions ------"), c.sessions);
        EXPECT_TRUE(Has(text, "\t------ Head info ------\r\n"));
        EXPECT_TRUE(Has(text, "Enable Access: off\r\n"));
        EXPECT_TRUE(text.ends_with("\t------ End info ------\r\n"));
        if (!c.docketDump) {
            EXPECT_TRUE(Has(text, "\t------ Docket/Case fields ------\r\n\t------ Audio info"));
        }

        const std::string noLoc = GetDescText(wf, true);
        EXPECT_TRUE(Has(noLoc, "\r\nLocation: \r\n"));
    }
}

} // namespace
