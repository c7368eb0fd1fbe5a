// Loads an XML document from untrusted bytes (a damaged or crafted recording chunk), walks it
// the way the chunk readers do, and saves it again in both encodings.
#include "XMLBase.h"

#include <mxml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XMLBase doc;
    if (!doc.LoadFromData(data, size))
        return 0;

    // Depth-first walk without recursion, reading every value form from each element.
    std::vector<mxml_node_t*> stack {doc.GetRoot()};
    size_t visited = 0;
    while (!stack.empty() && visited < 100000) {
        mxml_node_t* node = stack.back();
        stack.pop_back();
        ++visited;
        for (mxml_node_t* c = XMLBase::GetFirstChild(node); c; c = XMLBase::GetNextSibling(node, c)) {
            const char* name = mxmlGetType(c) == MXML_ELEMENT ? mxmlGetElement(c) : nullptr;
            if (name && *name) {
                size_t len = 0;
                doc.GetText(node, name);
                doc.GetBinary(node, name, &len);
                int64_t v64 = 0;
                uint64_t ft = 0;
                int32_t attr = 0;
                doc.GetInt64(node, name, &v64);
                doc.GetFileTime(node, name, &ft);
                XMLBase::GetAttrInt(c, "N64Low", &attr);
            }
            stack.push_back(c);
        }
    }

    // What was loaded must save, and the UTF-8 form must load again.
    const char* utf8 = doc.SaveToText(false);
    if (utf8) {
        const std::string copy(utf8);
        XMLBase again;
        again.LoadFromText(copy.c_str());
    }
    doc.SaveToText(true);
    return 0;
}
