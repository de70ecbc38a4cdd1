#pragma once

#include "DirectorySearch.h"

/// While it lives, directories are listed as on a file system that reports
/// no entry types (ext2 without its filetype feature, some network ones).
class NoEntryTypes {
public:
    explicit NoEntryTypes(bool on = true) { DirectorySearch::reportNoEntryTypes(on); }
    ~NoEntryTypes() { DirectorySearch::reportNoEntryTypes(false); }
    NoEntryTypes(const NoEntryTypes&) = delete;
    NoEntryTypes& operator=(const NoEntryTypes&) = delete;
};
