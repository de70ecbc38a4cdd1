#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// What a list of results is sorted by. Found order is the order the
/// search found them in.
enum class SortKey { Found, Name, Folder, Date, Size };

/// The key `ferrit-find --sort` names: "name", "folder", "date" or "size".
std::optional<SortKey> sortKeyNamed(std::string_view name);

/// A result's last-write time and size, where they are known.
struct SortFacts {
    bool known = false;
    std::int64_t modified = 0;  // seconds since the epoch
    std::int64_t size = 0;
};

/// The rows to be sorted, in found order: their entries back to back, and
/// for a sort by date or size the facts of each. Rows that are no results
/// (notes such as "Using internal editor") stay after the results.
struct SortRows {
    std::string bytes;
    std::vector<std::size_t> ends;  // of each row's entry in `bytes`
    std::vector<bool> notes;        // by row; empty: none is a note
    std::vector<SortFacts> facts;   // by row, for Date and Size

    void append(std::string_view entry, bool note = false);
    std::size_t size() const { return ends.size(); }
    std::string_view entry(std::size_t row) const;
};

/// The rows in the order `key` gives, as the row numbers of `rows`. Names
/// (the part after an entry's last '/') and folders (the part before it)
/// are compared by the locale's collation as a file manager sorts them,
/// letter case aside and digits by their number; dates and sizes by value,
/// rows whose facts are not known after those whose are. Equal keys keep
/// their found order, in both directions. Notes come last, in their order.
/// Empty when `dropped` (asked now and then) says so before the end.
std::vector<int> sortedOrder(const SortRows& rows, SortKey key, bool descending,
                             const std::function<bool()>& dropped = {});
