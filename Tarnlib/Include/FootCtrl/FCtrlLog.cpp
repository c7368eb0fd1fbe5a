#include "FCtrlLog.h"

#include "MessError.h"

void FCtrlProt(const std::string& text)
{
    const CMessError log(0);
    log.Prot(text);
}
