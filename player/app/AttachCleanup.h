// The clean-up of attachment copies extracted by earlier runs: each entry of the user's
// "OpenAttachList" names one copy. A copy is deleted only when it lies in the extraction
// folder itself and is still as it was extracted; a copy that was moved there from elsewhere,
// changed since, or a link, stays where it is and only its entry goes. An entry whose copy
// cannot be deleted stays for the next run.
#pragma once
#include <functional>
#include <string>

using AttachCleanupLog = std::function<void(const std::string& line)>;

// regRoot: the product key; folder: the extraction folder.
void ClearOpenAttachEntries(const std::string& regRoot, const std::string& folder, const AttachCleanupLog& log);
