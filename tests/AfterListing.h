#pragma once

#include <functional>
#include <utility>

#include "DirectorySearch.h"

/// While it lives, `act` runs each time a directory has been listed, with
/// its descriptor, before any of its entries is opened: where a test changes
/// the tree between a listing and what follows, whichever thread lists.
class AfterListing {
public:
    explicit AfterListing(std::function<void(int directoryFd)> act) {
        DirectorySearch::setListedHook(std::move(act));
    }
    ~AfterListing() { DirectorySearch::setListedHook({}); }
    AfterListing(const AfterListing&) = delete;
    AfterListing& operator=(const AfterListing&) = delete;
};
