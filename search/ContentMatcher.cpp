/*
 * Finds the first occurrence of a fixed text in a byte buffer, exactly or with ASCII case folded.
 * The constructor prepares one plan for each mode, naming two positions whose bytes are expected
 * to be rare. A scan tests those two bytes at a candidate start and compares the whole text only
 * where both match. find() answers the simple cases itself and otherwise hands the best kernel of
 * this processor to findWith(), which runs the scan. The kernels differ in speed, not in result.
 * Folded searches expect the text in upper case.
 */
#include "ContentMatcher.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
// SSE2 is settled here at compile time, so only AVX2 needs a test at run time.
#define FERRIT_X86 1
#include <immintrin.h>
#else
#define FERRIT_X86 0
#endif

namespace {

using Plan = ContentMatcher::Plan;
constexpr std::size_t npos = ContentMatcher::npos;

bool isUpper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool isLower(std::uint8_t c) { return c >= 'a' && c <= 'z'; }

// How common a byte is in the files people search (prose, source code, logs,
// some binaries), on a rough scale of 0 (rare) to 255. Only the order matters:
// the filter tests the two rarest bytes of the text, so that few candidates
// reach the full comparison whatever the text begins with.
constexpr std::array<std::uint8_t, 256> byteCommonness() {
    // Broad classes are set first and single bytes overwrite them below, so the order of these
    // assignments matters.
    std::array<std::uint8_t, 256> r{};
    for (int c = 0; c < 256; ++c) r[c] = 30;           // control bytes
    for (int c = 0x80; c < 256; ++c) r[c] = 60;        // UTF-8 and binary
    for (int c = '!'; c <= '~'; ++c) r[c] = 90;        // punctuation
    for (int c = 'A'; c <= 'Z'; ++c) r[c] = 110;
    for (int c = 'a'; c <= 'z'; ++c) r[c] = 150;
    for (int c = '0'; c <= '9'; ++c) r[c] = 130;
    const char* lowerByUse = "etaoinsrhldcumfpgwybvkxjqz";
    // This gives 'e' 245 down to 'z' 145, and 'E' 170 down to 'Z' 95.
    for (int i = 0; lowerByUse[i] != 0; ++i) {
        const auto c = static_cast<unsigned char>(lowerByUse[i]);
        r[c] = static_cast<std::uint8_t>(245 - 4 * i);
        r[c - 0x20] = static_cast<std::uint8_t>(170 - 3 * i);
    }
    const char* commonPunctuation = ".,;:()_=-\"'/*{}<>[]#";
    for (int i = 0; commonPunctuation[i] != 0; ++i)
        r[static_cast<unsigned char>(commonPunctuation[i])] = static_cast<std::uint8_t>(170 - 3 * i);
    r[' '] = 255;
    r['\n'] = 200;
    r['\t'] = 160;
    r['\r'] = 120;
    r[0x00] = 200;
    r[0xFF] = 120;
    r['0'] = 160;
    r['1'] = 150;
    r['2'] = 140;
    return r;
}

constexpr std::array<std::uint8_t, 256> Commonness = byteCommonness();

// A folded letter matches both of its cases.
int commonness(std::uint8_t c, bool folded) {
    // Both branches add two table values, which keeps the scores on one scale: 'E' scores 170 +
    // 245 = 415 folded and 2 * 170 = 340 exact.
    return folded ? Commonness[c] + Commonness[c | 0x20] : 2 * Commonness[c];
}

// Borrows the matcher's text, masks and plan for the length of one search; it owns nothing.
struct Needle {
    const std::uint8_t* text;
    std::size_t length;
    const std::uint8_t* foldMask;
    const Plan* plan;
};

inline bool verify(const Needle& n, const std::uint8_t* at) {
    if (!n.plan->fold) return std::memcmp(at, n.text, n.length) == 0;
    // Only the data is masked, since the text is already upper case: 'a' (0x61) & 0xDF is 'A'
    // (0x41). Other bytes keep mask 0xFF, so '{' does not pass for '['.
    for (std::size_t k = 0; k < n.length; ++k)
        if ((at[k] & n.foldMask[k]) != n.text[k]) return false;
    return true;
}

// Both positions lie inside the text, so a start with room for the whole text never makes this
// read past the buffer.
inline bool filterHit(const Plan& p, const std::uint8_t* at) {
    return (at[p.pos1] & p.mask1) == p.byte1 && (at[p.pos2] & p.mask2) == p.byte2;
}

// Candidate starts from..to (inclusive), one at a time.
std::size_t scanScalar(const Needle& n, const std::uint8_t* data, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i <= to; ++i)
        if (filterHit(*n.plan, data + i) && verify(n, data + i)) return i;
    return npos;
}

// memchr on the rarest byte where it need not be folded; a plain loop
// otherwise.
std::size_t findPortable(const Needle& n, const std::uint8_t* data, std::size_t size) {
    // Must come before the subtraction below, which would wrap around for a buffer shorter than
    // the text.
    if (size < n.length) return npos;
    const Plan& p = *n.plan;
    const std::size_t last = size - n.length;
    // memchr looks for a single value, and a folded letter has two.
    if (p.mask1 != 0xFF) return scanScalar(n, data, 0, last);
    std::size_t i = 0;
    while (i <= last) {
        // The range covers the rare byte of the remaining starts and no more. With size 10, length
        // 4 and pos1 2, last is 6 and the first call searches bytes 2 to 8; a hit at 8 means start
        // 6.
        const void* hit = std::memchr(data + i + p.pos1, p.byte1, last - i + 1);
        if (hit == nullptr) return npos;
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data) - p.pos1;
        if ((data[i + p.pos2] & p.mask2) == p.byte2 && verify(n, data + i)) return i;
        ++i;
    }
    return npos;
}

#if FERRIT_X86

// Verifies the candidates marked in `bits` (bit k: start base + k), lowest first.
inline std::size_t verifyBits(const Needle& n, const std::uint8_t* data, std::size_t base,
                              std::uint32_t bits) {
    while (bits != 0) {
        const std::size_t at = base + static_cast<std::size_t>(__builtin_ctz(bits));
        if (verify(n, data + at)) return at;
        // Clears the lowest set bit: 1010 & 1001 leaves 1000. The loop ends at zero, for which
        // __builtin_ctz has no defined result.
        bits &= bits - 1;
    }
    return npos;
}

struct Sse2Filter {
    __m128i byte1, mask1, byte2, mask2;
};

// s1 and s2 are already shifted by pos1 and pos2, so bit k of the result speaks of the same start
// in both loads.
inline std::uint32_t sse2Candidates(const Sse2Filter& f, const std::uint8_t* s1,
                                    const std::uint8_t* s2) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s2));
    const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(x, f.mask1), f.byte1),
                                      _mm_cmpeq_epi8(_mm_and_si128(y, f.mask2), f.byte2));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
}

// 16 candidate starts per step. Every load ends at or before the last byte:
// start i reads bytes i + pos .. i + pos + 15, and i + 15 is a candidate
// start, so i + 15 + pos <= size - 1. The starts left over at the end are
// covered by one more step that overlaps the previous one; the starts it
// repeats were rejected before and are rejected again.
std::size_t findSse2(const Needle& n, const std::uint8_t* data, std::size_t size) {
    if (size < n.length) return npos;
    const Plan& p = *n.plan;
    const std::size_t starts = size - n.length + 1;
    // Too few starts for a full block, whose load could run past the end of the buffer.
    if (starts < 16) return scanScalar(n, data, 0, starts - 1);
    const Sse2Filter f{_mm_set1_epi8(static_cast<char>(p.byte1)),
                       _mm_set1_epi8(static_cast<char>(p.mask1)),
                       _mm_set1_epi8(static_cast<char>(p.byte2)),
                       _mm_set1_epi8(static_cast<char>(p.mask2))};
    const std::uint8_t* s1 = data + p.pos1;
    const std::uint8_t* s2 = data + p.pos2;
    std::size_t i = 0;
    for (; i + 16 <= starts; i += 16) {
        const std::uint32_t bits = sse2Candidates(f, s1 + i, s2 + i);
        if (bits != 0) {
            const std::size_t at = verifyBits(n, data, i, bits);
            if (at != npos) return at;
        }
    }
    if (i < starts) {
        // With 20 starts the loop covers 0 to 15 and this step 4 to 19. It cannot go below zero,
        // because fewer than 16 starts returned above.
        i = starts - 16;
        return verifyBits(n, data, i, sse2Candidates(f, s1 + i, s2 + i));
    }
    return npos;
}

struct Avx2Filter {
    __m256i byte1, mask1, byte2, mask2;
};

// The attribute lets this compile in a build without AVX2 enabled, so it may run only on a
// processor that has it.
__attribute__((target("avx2"))) inline __m256i avx2Hits(const Avx2Filter& f,
                                                        const std::uint8_t* s1,
                                                        const std::uint8_t* s2) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s2));
    return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(x, f.mask1), f.byte1),
                            _mm256_cmpeq_epi8(_mm256_and_si256(y, f.mask2), f.byte2));
}

__attribute__((target("avx2"))) inline std::uint32_t avx2Bits(__m256i hits) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
}

// As findSse2, 32 starts per vector and two vectors per step while there is
// room, so that the loop's own cost stays below the loads.
__attribute__((target("avx2"))) std::size_t findAvx2(const Needle& n, const std::uint8_t* data,
                                                     std::size_t size) {
    if (size < n.length) return npos;
    const Plan& p = *n.plan;
    const std::size_t starts = size - n.length + 1;
    // Also keeps starts - 32 below from wrapping around.
    if (starts < 32) return findSse2(n, data, size);
    const Avx2Filter f{_mm256_set1_epi8(static_cast<char>(p.byte1)),
                       _mm256_set1_epi8(static_cast<char>(p.mask1)),
                       _mm256_set1_epi8(static_cast<char>(p.byte2)),
                       _mm256_set1_epi8(static_cast<char>(p.mask2))};
    const std::uint8_t* s1 = data + p.pos1;
    const std::uint8_t* s2 = data + p.pos2;
    std::size_t i = 0;
    for (; i + 64 <= starts; i += 64) {
        const __m256i a = avx2Hits(f, s1 + i, s2 + i);
        const __m256i b = avx2Hits(f, s1 + i + 32, s2 + i + 32);
        // The vector is tested against itself, which is zero only when neither half has a hit, so
        // 64 starts cost one branch.
        if (_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_or_si256(a, b))) continue;
        // The lower half goes first, so that the earliest match is the one returned.
        std::size_t at = verifyBits(n, data, i, avx2Bits(a));
        if (at != npos) return at;
        at = verifyBits(n, data, i + 32, avx2Bits(b));
        if (at != npos) return at;
    }
    // Fewer than 64 starts are left here, so this runs at most once.
    for (; i + 32 <= starts; i += 32) {
        const std::size_t at = verifyBits(n, data, i, avx2Bits(avx2Hits(f, s1 + i, s2 + i)));
        if (at != npos) return at;
    }
    if (i < starts) {
        // With 100 starts the loops cover 0 to 63 and 64 to 95, and this step 68 to 99.
        i = starts - 32;
        return verifyBits(n, data, i, avx2Bits(avx2Hits(f, s1 + i, s2 + i)));
    }
    return npos;
}

#endif  // FERRIT_X86

ContentMatcher::Kernel detectBest() {
#if FERRIT_X86
    // Makes the query below valid even when it is reached from the constructor of a static object.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return ContentMatcher::Kernel::Avx2;
    return ContentMatcher::Kernel::Sse2;
#else
    return ContentMatcher::Kernel::Portable;
#endif
}

}  // namespace

ContentMatcher::ContentMatcher(std::string_view text) : m_text(text) {
    // The masks must be complete before the plans are made, because the folded plan copies two of
    // them. 0xDF clears the bit that separates the cases of an ASCII letter.
    m_foldMask.reserve(m_text.size());
    for (const char c : m_text)
        m_foldMask.push_back(isUpper(static_cast<std::uint8_t>(c)) ? 0xDF : 0xFF);
    m_exact = makePlan(false);
    m_folded = makePlan(true);
}

ContentMatcher::Plan ContentMatcher::makePlan(bool fold) const {
    Plan plan;
    plan.fold = fold;
    if (m_text.empty()) return plan;
    const auto* text = reinterpret_cast<const std::uint8_t*>(m_text.data());
    const std::size_t length = m_text.size();
    auto score = [&](std::size_t k) { return commonness(text[k], fold && isUpper(text[k])); };
    std::size_t rarest = 0;
    // The strict comparison keeps the first of equally rare positions.
    for (std::size_t k = 1; k < length; ++k)
        if (score(k) < score(rarest)) rarest = k;
    // The second position holds another byte where the text has one: two
    // tests of the same byte filter less.
    std::size_t second = rarest;
    for (std::size_t k = 0; k < length; ++k) {
        if (k == rarest) continue;
        // The first other position is taken whatever its score, so the two positions coincide only
        // for a text of one byte.
        if (second == rarest) {
            second = k;
            continue;
        }
        const bool kDiffers = text[k] != text[rarest];
        const bool secondDiffers = text[second] != text[rarest];
        // A different byte wins over a repeat of the rarest one, whatever the scores; between two
        // of a kind the lower score wins. In "zza" the rarest is the first 'z', and 'a' replaces
        // the second 'z' although it is more common.
        if (kDiffers != secondDiffers ? kDiffers : score(k) < score(second)) second = k;
    }
    plan.pos1 = rarest;
    plan.pos2 = second;
    plan.byte1 = text[rarest];
    plan.byte2 = text[second];
    if (fold) {
        plan.mask1 = m_foldMask[rarest];
        plan.mask2 = m_foldMask[second];
        // A lower case letter has mask 0xFF and would match only its own case, so a folded search
        // for such a text is answered with npos.
        for (std::size_t k = 0; k < length; ++k)
            if (isLower(text[k])) plan.impossible = true;
    }
    return plan;
}

std::size_t ContentMatcher::find(const unsigned char* data, std::size_t size, bool fold) const {
    // An empty text is found at 0, even in an empty buffer.
    if (m_text.empty()) return 0;
    const Plan& plan = fold ? m_folded : m_exact;
    if (plan.impossible) return npos;
    // One byte with a single value needs no filter. A folded letter has two values and goes on to
    // the kernels.
    if (m_text.size() == 1 && plan.mask1 == 0xFF) {
        // memchr is not called for size 0, so data may be null then.
        const void* hit = size > 0 ? std::memchr(data, plan.byte1, size) : nullptr;
        return hit == nullptr ? npos : static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data);
    }
    return findWith(best(), data, size, fold);
}

// Runs the kernel it is given without checking it: on x86 the caller must ask available() before
// passing Avx2. The result is the lowest matching start, or npos.
std::size_t ContentMatcher::findWith(Kernel kernel, const unsigned char* data, std::size_t size,
                                     bool fold) const {
    if (m_text.empty()) return 0;
    const Plan& plan = fold ? m_folded : m_exact;
    if (plan.impossible) return npos;
    const Needle needle{reinterpret_cast<const std::uint8_t*>(m_text.data()), m_text.size(),
                        m_foldMask.data(), &plan};
    switch (kernel) {
#if FERRIT_X86
        case Kernel::Avx2:
            return findAvx2(needle, data, size);
        case Kernel::Sse2:
            return findSse2(needle, data, size);
#else
        // Without the x86 code these names fall through to the portable search.
        case Kernel::Avx2:
        case Kernel::Sse2:
#endif
        case Kernel::Portable:
            break;
    }
    return findPortable(needle, data, size);
}

bool ContentMatcher::available(Kernel kernel) {
    switch (kernel) {
        case Kernel::Portable:
            return true;
        case Kernel::Sse2:
            return FERRIT_X86 != 0;
        case Kernel::Avx2:
            // Depends on the processor the program runs on, unlike the two answers above.
            return detectBest() == Kernel::Avx2;
    }
    return false;
}

ContentMatcher::Kernel ContentMatcher::best() {
    // Detection runs once, at the first call; C++ makes this initialization thread-safe.
    static const Kernel kernel = detectBest();
    return kernel;
}
