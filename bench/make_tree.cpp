// Makes the benchmark's synthetic tree: reproducible from its seed, text-like
// file contents, a known needle planted in a known set of files.
//
//   make_tree ROOT [--files N] [--dirs N] [--large N] [--seed N]
//
// Prints the planted files, one per line, as "lower|upper|mixed PATH".

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// The needle holds a hyphen and digits, which the generated words never do,
// so it is found exactly where it was planted.
const char* const Needles[3] = {"ferrit-needle-42", "FERRIT-NEEDLE-42", "Ferrit-Needle-42"};
const char* const NeedleKinds[3] = {"lower", "upper", "mixed"};

std::string makeText(Random& random, std::size_t size) {
    static const char* const letters = "etaoinshrdlucmfwypvbgkjqxz";
    std::string text;
    text.reserve(size + 32);
    while (text.size() < size) {
        const std::size_t length = 1 + random.below(9);
        for (std::size_t i = 0; i < length; ++i) {
            // Skewed towards the common letters, as in prose.
            const std::size_t k = std::min<std::size_t>(random.below(26), random.below(26));
            text += letters[k];
        }
        text += random.below(12) == 0 ? '\n' : ' ';
    }
    text.resize(size);
    return text;
}

void writeFile(const std::string& path, const std::string& pool, Random& random, std::uint64_t size,
               const char* needle) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    const std::uint64_t needleAt = needle ? random.below(size > 32 ? size - 32 : 1) : size + 1;
    std::uint64_t written = 0;
    while (written < size) {
        std::uint64_t chunk = std::min<std::uint64_t>(size - written, 1 << 20);
        const std::uint64_t from = random.below(pool.size() - chunk);
        if (needle && needleAt >= written && needleAt < written + chunk) {
            const std::uint64_t before = needleAt - written;
            std::fwrite(pool.data() + from, 1, before, f);
            std::fputs(needle, f);
            written += before + std::strlen(needle);
            continue;
        }
        std::fwrite(pool.data() + from, 1, chunk, f);
        written += chunk;
    }
    std::fclose(f);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: make_tree ROOT [--files N] [--dirs N] [--large N] [--seed N]\n");
        return 2;
    }
    std::string root = argv[1];
    std::uint64_t files = 100000, dirs = 5000, large = 4, seed = 20261222;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::uint64_t v = std::strtoull(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--files"))
            files = v;
        else if (!std::strcmp(argv[i], "--dirs"))
            dirs = std::max<std::uint64_t>(v, 1);
        else if (!std::strcmp(argv[i], "--large"))
            large = v;
        else if (!std::strcmp(argv[i], "--seed"))
            seed = v;
    }
    Random random{seed};
    const std::string pool = makeText(random, 64u << 20);

    // Directory i hangs below a random earlier one: a tree of moderate depth.
    std::vector<std::string> directories{root};
    ::mkdir(root.c_str(), 0755);
    for (std::uint64_t i = 1; i < dirs; ++i) {
        const std::string& parent = directories[random.below(directories.size())];
        char name[32];
        std::snprintf(name, sizeof name, "/d%05llu", static_cast<unsigned long long>(i));
        directories.push_back(parent + name);
        ::mkdir(directories.back().c_str(), 0755);
    }
    static const char* const extensions[] = {".txt", ".txt", ".txt", ".c", ".h", ".dat", ".log"};
    for (std::uint64_t i = 0; i < files; ++i) {
        const std::string& directory = directories[random.below(directories.size())];
        const char* extension = extensions[random.below(7)];
        char name[48];
        std::snprintf(name, sizeof name, "/f%06llu%s", static_cast<unsigned long long>(i),
                      extension);
        const bool isLarge = i < large;
        const std::uint64_t size =
            isLarge ? (10ull << 20) + random.below(190ull << 20)
                    : 1024 + std::min({random.below(63 * 1024), random.below(63 * 1024),
                                       random.below(63 * 1024)});
        // Every hundredth file holds the needle, in turn lower, upper, mixed case.
        const int kind = static_cast<int>((i / 100) % 3);
        const char* needle = i % 100 == 7 ? Needles[kind] : nullptr;
        const std::string path = directory + name;
        writeFile(path, pool, random, size, needle);
        if (needle) std::printf("%s %s\n", NeedleKinds[kind], path.c_str());
    }
    return 0;
}
