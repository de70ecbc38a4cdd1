#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Finds a text in a block of bytes, comparing the bytes either as they are
/// or with a-z folded to A-Z (folding is one-sided: a byte of the block is
/// folded, the text is taken as given, so a text that holds a-z cannot match
/// while folding).
///
/// Candidate starts are found by a vector filter on three of the text's
/// bytes, those that are rarest in ordinary files, and each candidate is then
/// compared in full. Folding is done inside the comparison (x & 0xDF at the
/// positions of letters), so the block's bytes are never converted or copied.
/// The filter has an AVX2 form, chosen at run time where the processor has
/// it, an SSE2 form and a portable one; all give the same result.
class ContentMatcher {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    enum class Kernel { Portable, Sse2, Avx2 };

    explicit ContentMatcher(std::string_view text);

    /// Where the first occurrence of the text in data[0, size) begins, or npos.
    /// An empty text occurs at 0.
    std::size_t find(const unsigned char* data, std::size_t size, bool fold) const;

    /// The same through one given kernel (which must be available): for tests
    /// and measurements.
    std::size_t findWith(Kernel kernel, const unsigned char* data, std::size_t size,
                         bool fold) const;

    /// Whether this build and processor can run `kernel`.
    static bool available(Kernel kernel);

    /// The kernel find() uses.
    static Kernel best();

    std::size_t length() const { return m_text.size(); }

    /// One byte the filter tests: the byte at `pos` of a candidate, AND-ed
    /// with `mask` (0xDF for a letter while folding, else 0xFF), must equal
    /// `byte`.
    struct Probe {
        std::size_t pos = 0;
        std::uint8_t byte = 0;
        std::uint8_t mask = 0xFF;
    };

    /// The filter for one fold setting: the text's three rarest bytes (fewer
    /// distinct positions in a shorter text).
    struct Plan {
        Probe probe[3];
        bool impossible = false;  // folding, and the text holds a-z
        bool fold = false;
    };

private:
    Plan makePlan(bool fold) const;

    std::string m_text;
    std::vector<std::uint8_t> m_foldMask;  // per byte of the text: 0xDF for A-Z, else 0xFF
    Plan m_exact;
    Plan m_folded;
};
