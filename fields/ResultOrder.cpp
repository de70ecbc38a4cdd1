#include "ResultOrder.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>
#include <thread>

namespace {

// Names are turned into collation keys in parts this long at least, on at
// most this many threads: a key takes longer to make than to compare.
constexpr std::size_t MinRowsPerPart = 32'768;
constexpr std::size_t MaxThreads = 8;

// The C locale collates by code point alone, letter case and digits as
// they come; there the common (root) collation stands in for it.
QCollator fileManagerCollator() {
    const QLocale locale;
    QCollator collator{locale.language() == QLocale::C ? QLocale(QLocale::English) : locale};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

std::string_view namePart(std::string_view entry) {
    const std::size_t slash = entry.rfind('/');
    return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

std::string_view folderPart(std::string_view entry) {
    const std::size_t slash = entry.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : entry.substr(0, slash);
}

bool isDropped(const std::function<bool()>& dropped) { return dropped && dropped(); }

// The collation keys of the results' names or folders, made side by side.
std::vector<QCollatorSortKey> collationKeys(const SortRows& rows, const std::vector<int>& results,
                                            SortKey key, const std::function<bool()>& dropped) {
    const QCollator collator = fileManagerCollator();
    std::vector<QCollatorSortKey> keys(results.size(), collator.sortKey(QString()));
    const auto make = [&](std::size_t first, std::size_t last) {
        QCollator own = collator;  // a collator is not to be shared between threads
        for (std::size_t i = first; i < last; ++i) {
            if (i % 4096 == 0 && isDropped(dropped)) return;
            const std::string_view entry = rows.entry(static_cast<std::size_t>(results[i]));
            const std::string_view part =
                key == SortKey::Name ? namePart(entry) : folderPart(entry);
            keys[i] =
                own.sortKey(QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size())));
        }
    };
    const std::size_t count = results.size();
    const std::size_t parts = std::clamp<std::size_t>(count / MinRowsPerPart, 1, MaxThreads);
    const auto bound = [&](std::size_t p) { return count * p / parts; };
    std::vector<std::thread> helpers;
    for (std::size_t p = 1; p < parts; ++p) {
        try {
            helpers.emplace_back([&, p] { make(bound(p), bound(p + 1)); });
        } catch (...) {
            make(bound(p), bound(p + 1));  // no thread to be had: here
        }
    }
    make(0, bound(1));
    for (std::thread& helper : helpers) helper.join();
    return keys;
}

}  // namespace

std::optional<SortKey> sortKeyNamed(std::string_view name) {
    if (name == "name") return SortKey::Name;
    if (name == "folder") return SortKey::Folder;
    if (name == "date") return SortKey::Date;
    if (name == "size") return SortKey::Size;
    return std::nullopt;
}

void SortRows::append(std::string_view entry, bool note) {
    bytes += entry;
    if (note) {
        notes.resize(ends.size());
        notes.push_back(true);
    } else if (!notes.empty()) {
        notes.push_back(false);
    }
    ends.push_back(bytes.size());
}

std::string_view SortRows::entry(std::size_t row) const {
    const std::size_t begin = row == 0 ? 0 : ends[row - 1];
    return std::string_view(bytes).substr(begin, ends[row] - begin);
}

std::vector<int> sortedOrder(const SortRows& rows, SortKey key, bool descending,
                             const std::function<bool()>& dropped) {
    std::vector<int> results;
    std::vector<int> notes;
    results.reserve(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row)
        (row < rows.notes.size() && rows.notes[row] ? notes : results)
            .push_back(static_cast<int>(row));

    // Sorted by position in `results`, so that ties fall back on found order.
    std::vector<int> order(results.size());
    std::iota(order.begin(), order.end(), 0);
    const auto sortBy = [&](auto before) {
        // A total order: the key, then found order, whichever the direction.
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = before(a, b);
            return c != 0 ? (descending ? c > 0 : c < 0) : a < b;
        });
    };
    switch (key) {
        case SortKey::Found:
            if (descending) std::reverse(order.begin(), order.end());
            break;
        case SortKey::Name:
        case SortKey::Folder: {
            const std::vector<QCollatorSortKey> keys = collationKeys(rows, results, key, dropped);
            if (isDropped(dropped)) return {};
            sortBy([&](int a, int b) {
                return keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]);
            });
            break;
        }
        case SortKey::Date:
        case SortKey::Size: {
            const auto facts = [&](int i) {
                const auto row = static_cast<std::size_t>(results[static_cast<std::size_t>(i)]);
                return row < rows.facts.size() ? rows.facts[row] : SortFacts();
            };
            // Rows without facts go after the rest, in found order, either way.
            const auto known = std::stable_partition(order.begin(), order.end(),
                                                     [&](int i) { return facts(i).known; });
            std::sort(order.begin(), known, [&](int a, int b) {
                const SortFacts fa = facts(a);
                const SortFacts fb = facts(b);
                const std::int64_t va = key == SortKey::Date ? fa.modified : fa.size;
                const std::int64_t vb = key == SortKey::Date ? fb.modified : fb.size;
                if (va != vb) return descending ? va > vb : va < vb;
                return a < b;
            });
            break;
        }
    }
    if (isDropped(dropped)) return {};
    std::vector<int> sorted;
    sorted.reserve(rows.size());
    for (const int i : order) sorted.push_back(results[static_cast<std::size_t>(i)]);
    sorted.insert(sorted.end(), notes.begin(), notes.end());
    return sorted;
}
