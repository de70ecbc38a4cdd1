#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

/// What the Limits window sets: folders not entered, and the size bounds as
/// typed (a number and its unit), so that the window shows them again.
struct SearchLimits {
    /// The units the window offers, each a power of 1024.
    enum Unit { Bytes, KiB, MiB, GiB };
    struct Size {
        QString number;  // empty: no bound
        Unit unit = Bytes;
        /// The bytes; -1 where there is no bound.
        std::int64_t bytes() const;
    };
    std::vector<std::string> skipDirs;
    Size atLeast;
    Size atMost;

    bool any() const {
        return !skipDirs.empty() || !atLeast.number.isEmpty() || !atMost.number.isEmpty();
    }
    /// "Limits..." with what is set, for the menu item.
    QString menuText() const;
    static QString unitName(Unit unit);
};

/// Whether `text` is a whole number of `unit`s that fits in bytes; -1 when it
/// is not, else the bytes. An empty text is no bound (also -1): ask isEmpty first.
std::int64_t sizeInBytes(const QString& text, SearchLimits::Unit unit);
/// Whether `name` can be a folder's own name or a pattern for one: not
/// empty, no '/'.
bool folderPatternUsable(const QString& name);
