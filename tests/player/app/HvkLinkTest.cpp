// Links of the program's protocols are taken only when well formed.
#include "HvkLink.h"

#include <gtest/gtest.h>

namespace {

struct LinkRow {
    const char* text;
    bool ok;
    const char* url;
};

TEST(HvkLink, OnlyWellFormedLinksParse)
{
    const LinkRow rows[] = {
        {"hvkhttp://court.example/rec/a.hvk", true, "http://court.example/rec/a.hvk"},
        {"hvkhttps://court.example:8443/a.hvk?x=1", true, "https://court.example:8443/a.hvk?x=1"},
        {"HVKHTTPS://Court.Example/a.hvk", true, "https://court.example/a.hvk"},
        {"hvkhttpx://court.example/a.hvk", false, nullptr},
        {"hvkhttp:court.example/a.hvk", false, nullptr},
        {"hvkhttp://user:secret@court.example/a.hvk", false, nullptr},
        {"hvkhttp://user@court.example/a.hvk", false, nullptr},
        {"hvkhttp://@court.example/a.hvk", false, nullptr}, // an empty user part is one too
        {"hvkhttp://:@court.example/a.hvk", false, nullptr},
        {"hvkhttps://court.example/a@b.hvk", true, "https://court.example/a@b.hvk"},
        {"hvkhttp://court.example:0/a.hvk", false, nullptr},
        {"hvkhttp://court.example:65536/a.hvk", false, nullptr},
        {"hvkhttp://court.example:/a.hvk", false, nullptr},
        {"hvkhttp://court.example:80x/a.hvk", false, nullptr},
        {"hvkhttp://court.example/my file.hvk", false, nullptr},
        {"hvkhttp://court.example/a.hvk\n", false, nullptr},
        {"hvkhttp:///a.hvk", false, nullptr},
        {"hvkhttp://[::1]:8080/a.hvk", true, "http://[::1]:8080/a.hvk"},
        // Plain addresses, as the command line gives them, follow the same rules.
        {"https://court.example:8443/a.hvk", true, "https://court.example:8443/a.hvk"},
        {"HTTP://court.example/a.hvk", true, "http://court.example/a.hvk"},
        {"http://user:secret@court.example/a.hvk", false, nullptr},
        {"ftp://court.example/a.hvk", false, nullptr},
        {"file:///etc/passwd", false, nullptr},
    };
    for (const LinkRow& r : rows) {
        std::string url, why;
        EXPECT_EQ(CHvkLink::Parse(r.text, &url, &why), r.ok) << r.text << ": " << why;
        if (r.ok) {
            EXPECT_EQ(url, r.url);
        }
    }
}

TEST(HvkLink, ALinkIsNeverTakenForAPath)
{
    EXPECT_TRUE(CHvkLink::IsHvkUrl("hvkhttpx:anything"));
    EXPECT_TRUE(CHvkLink::IsHvkUrl("HvkHttp://a"));
    EXPECT_FALSE(CHvkLink::IsHvkUrl("hvkhttp"));
    EXPECT_FALSE(CHvkLink::IsHvkUrl("/home/u/hvkhttp.hvk"));
}

} // namespace
