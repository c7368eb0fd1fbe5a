#include "WDevSchemes.h"

#include "OptProf.h"

CRegNode* CWDevSchemes::GetSchemeKey()
{
    return m_options ? m_options->GetProfKey(GetKeyName()) : nullptr;
}
