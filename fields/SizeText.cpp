/*
 * Splits a typed size into its leading digits and a unit, builds the number with overflow checks,
 * then multiplies it by the factor the table gives that unit.
 */
#include "SizeText.h"

#include <array>
#include <limits>
#include <string>
#include <utility>

namespace {

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

std::optional<std::int64_t> sizeFromText(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    constexpr std::int64_t Most = std::numeric_limits<std::int64_t>::max();
    std::int64_t number = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int digit = text[i] - '0';
        // Tested before the step, as signed overflow is undefined: number * 10 + digit fits only
        // while number is at most (Most - digit) / 10, rounded down.
        if (number > (Most - digit) / 10) return std::nullopt;
        number = number * 10 + digit;
    }
    std::string unit;
    for (const char c : text.substr(digits)) unit += lowered(c);
    static constexpr std::array<std::pair<std::string_view, std::int64_t>, 10> Units{{
        {"", 1},
        {"b", 1},
        {"k", 1000},
        {"m", 1000 * 1000},
        {"g", 1000 * 1000 * 1000},
        {"t", 1000LL * 1000 * 1000 * 1000},
        {"ki", 1LL << 10},
        {"mi", 1LL << 20},
        {"gi", 1LL << 30},
        {"ti", 1LL << 40},
    }};
    for (const auto& [name, factor] : Units)
        if (unit == name) {
            if (number > Most / factor) return std::nullopt;
            return number * factor;
        }
    // The whole rest must equal a unit, so "10kb", "10 k" and "1.5m" all end here.
    return std::nullopt;
}
