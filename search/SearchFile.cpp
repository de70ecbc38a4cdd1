#include "DirectorySearch.h"
#include "SearchEngine.h"

// The content scan is not built yet: a search for a text lists nothing.
void SearchEngine::SearchFile(const DirectorySearch&, const std::string&, const DirEntry&) {}
