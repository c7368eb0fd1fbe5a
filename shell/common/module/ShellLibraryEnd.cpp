// Compiled into each shell library itself (never into a program): when its host unloads it, what
// the library's shared code keeps for its life goes with it, so that loading and unloading it
// again and again leaves nothing behind in the host. The host unloads a library only when none
// of its objects lives, so no thread of the library formats any more.
#include "FormatLocale.h"

namespace {

struct ShellLibraryEnd {
    ~ShellLibraryEnd() { ReleaseFormatLocale(); }
};

const ShellLibraryEnd g_shellLibraryEnd;

} // namespace
