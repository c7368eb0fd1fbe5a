/*
 * Gives the report's text its shape and hands it to a CDebugProt log. Block, KeyDump and ErrorLine
 * build their text and go through Stamped or Plain, the two methods that call Write.
 */
#include "SysTraceWriter.h"

#include "DebugProt.h"
#include "ErrTexts.h"
#include "RegAccess.h"
#include "RegNode.h"
#include "STLHelper.h"

void CSysTraceWriter::Stamped(const std::string& text)
{
    m_log.Write(text, true, false);
}

void CSysTraceWriter::Plain(const std::string& text)
{
    m_log.Write(text, false, false);
}

void CSysTraceWriter::Block(const std::string& text)
{
    Stamped("\r\n" + text + "\r\n");
}

void CSysTraceWriter::KeyDump(HKEY root, const std::string& path, bool sorted)
{
    Stamped(FormatStr("%s\\%s\r\n", RegRootKeyName(root).c_str(), path.c_str()));
    CRegNode node;
    // A failed read leaves the header line in place with the error under it.
    if (const uint32_t e = node.ReadReg(root, path.c_str())) {
        Plain(FormatStr("ERROR=%d, %s\r\n\r\n", int(e), SysErrText(e).c_str()));
        return;
    }
    Plain(node.GetText(sorted ? 1 : 0, 1) + "\r\n");
}

void CSysTraceWriter::ErrorLine(const char* site, const std::string& text)
{
    Stamped(std::string(site) + " " + text + "\r\n");
}
