#pragma once

#include <cstdint>
#include <ctime>

// Packed file date/time: the date word (year - 1980, month, day) in the high
// 16 bits, the time word (hours, minutes, seconds / 2) in the low 16 bits.
// Values order chronologically when compared unsigned.
namespace packed {

inline constexpr std::uint32_t Earliest = 0;
inline constexpr std::uint32_t Latest = 0xFFFFFFFFu;

/// Packs a moment with seconds 0. The caller keeps the fields in range
/// (year 1980-2107, month 1-12, day 1-31, hours 0-23, minutes 0-59).
constexpr std::uint32_t pack(int year, int month, int day, int hours, int minutes) {
    return (static_cast<std::uint32_t>(year - 1980) << 25) |
           (static_cast<std::uint32_t>(month) << 21) | (static_cast<std::uint32_t>(day) << 16) |
           (static_cast<std::uint32_t>(hours) << 11) | (static_cast<std::uint32_t>(minutes) << 5);
}

/// Packs a file's modification time, read as local time, seconds halved.
/// A moment before 1980-01-01 00:00 gives Earliest, one after
/// 2107-12-31 23:59:58 gives Latest, so bounds still order them correctly.
std::uint32_t fromModificationTime(std::time_t seconds);

}  // namespace packed
