#pragma once

#include <cstdint>

// Attribute bits of a directory entry, and the masks the program searches with.
// Linux has no hidden, system or archive bit. The walk's masks keep them set so
// that each mask says plainly what it delivers: "everything but directories"
// is every bit but Directory.
namespace fa {
inline constexpr std::uint8_t ReadOnly = 0x01;
inline constexpr std::uint8_t Hidden = 0x02;
inline constexpr std::uint8_t System = 0x04;
inline constexpr std::uint8_t VolumeLabel = 0x08;
inline constexpr std::uint8_t Directory = 0x10;
inline constexpr std::uint8_t Archive = 0x20;

/// Every entry (the start-up look-up).
inline constexpr std::uint8_t AnyEntry = 0x37;
/// Every entry that is not a directory (the file pass of the walk).
inline constexpr std::uint8_t PlainFiles = 0x27;
/// Directories only (the subdirectory pass of the walk).
inline constexpr std::uint8_t Directories = 0x10;
}  // namespace fa
