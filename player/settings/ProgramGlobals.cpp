#include "ProgramGlobals.h"

#include "HistOptNames.h"
#include "MessError.h"

void InitProgramGlobals()
{
    // Function-local statics are destroyed in the reverse order of their construction, so
    // touching the error object first makes it outlive everything built after this call.
    (void)g_MessErr;
    InitHistOptNames();
}
