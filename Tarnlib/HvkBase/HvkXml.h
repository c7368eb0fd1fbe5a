// Small conveniences over XMLBase for the XML chunks: element handles, and text values that read
// as empty when missing (texts are UTF-8 in memory and in the documents alike).
#pragma once
#include <string>

#include "XMLBase.h"

using XMLNode = mxml_node_t*;

// The text value of a child element; empty when the element or its CDATA is missing.
inline std::string HvkXmlText(const XMLBase& xml, XMLNode parent, const char* name)
{
    std::string s;
    if (!xml.GetText(parent, name, s))
        s.clear();
    return s;
}

// Attribute into a 32-bit target; false (target untouched) when missing.
inline bool HvkXmlAttr(XMLNode node, const char* attr, int32_t& out)
{
    return XMLBase::GetAttrInt(node, attr, &out);
}

// True for element nodes (lists take every child element whatever its name, but never the
// character data a hand-edited document may hold between elements).
bool HvkXmlIsElement(XMLNode node);
// Calls fn(child) for each child element of node in document order; stops and returns false
// when fn does.
template<class F> bool HvkXmlForEachElement(XMLNode node, F fn)
{
    for (XMLNode c = XMLBase::GetFirstChild(node); c; c = XMLBase::GetNextSibling(node, c))
        if (HvkXmlIsElement(c) && !fn(c))
            return false;
    return true;
}
// Number of child elements.
int HvkXmlElementCount(XMLNode node);
