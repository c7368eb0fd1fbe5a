// A recording copy as the project's reader sees it: its data stream, its meta record, and
// whether the data checksum stored in the file is the one of its data chunk.
#pragma once
#include "CryptData.h"
#include "HvkBase.h"
#include "OneErrInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace exptest {

struct Reopened {
    bool opened = false;
    bool checksumOk = false;
    std::vector<uint8_t> data;
    CHvkMeta meta;
    uint32_t version = 0;
};

inline Reopened Reopen(const std::string& path)
{
    Reopened r;
    CHvkBase b;
    COneErrInfo err;
    r.opened = b.Open(nullptr, path, FileOpenFlags::modeRead | FileOpenFlags::shareDenyNone, nullptr, &err);
    EXPECT_TRUE(r.opened) << path << ": " << err.GetText();
    if (!r.opened)
        return r;
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> all {std::istreambuf_iterator<char>(f), {}};
    const uint64_t start = b.GetDataStart(), len = b.GetDataLength();
    EXPECT_LE(start + len + 8, all.size());
    if (start < 12 || start + len + 8 > all.size())
        return r;
    r.data.assign(all.begin() + long(start), all.begin() + long(start + len));
    // The chunk from its opening tag to its closing tag, positions counted from the tag.
    const uint32_t sum = CalcChecksum(all.data() + start - 12, uint32_t(len + 20), 0);
    r.checksumOk = sum == b.GetCsumBlock().data;
    r.meta.Copy(b.GetMeta());
    r.version = b.GetVersion();
    return r;
}

} // namespace exptest
