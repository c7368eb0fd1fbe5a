/*
 * Tests and counts element children of mxml nodes, passing over text between them.
 */
#include "HvkXml.h"

#include <mxml.h>

bool HvkXmlIsElement(XMLNode node)
{
    return node && mxmlGetType(node) == MXML_ELEMENT;
}

int HvkXmlElementCount(XMLNode node)
{
    int n = 0;
    HvkXmlForEachElement(node, [&](XMLNode) { return ++n, true; });
    return n;
}
