// The command line arrives from the desktop and from hvkhttp(s) links: split the input on
// zero bytes into arguments and parse them; the parse must never fail, and the values it
// makes must read back through the option set.
#include "MainOpt.h"
#include "RegNode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args {"hvplayer"};
    std::string cur;
    for (size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(cur);
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());

    CMainOpt opt;
    opt.ParseCmdLine(static_cast<int>(argv.size()), argv.data());
    // A file argument always comes with its two companions.
    std::lock_guard<std::recursive_mutex> g(opt.Lock());
    CRegNode* tree = opt.CmdLineTree();
    const bool hasFile = tree->Find("SULoadFile") != nullptr;
    if (hasFile != (tree->Find("SULoadThis") != nullptr) || hasFile != (tree->Find("SULoadLast") != nullptr))
        std::abort();
    if (hasFile && (!opt.GetOptBool("SULoadThis") || opt.GetOptBool("SULoadLast")))
        std::abort();
    (void)opt.GetOptStr("DebugFile1");
    (void)opt.GetOptBool("SUPlay");
    return 0;
}
