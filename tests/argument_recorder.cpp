// Stands in for an external editor: writes the arguments it was started
// with, each ended by a NUL, to the file named by FERRIT_RECORD_ARGUMENTS
// (through a temporary name, so that the file appears complete).

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[]) {
    const char* record = std::getenv("FERRIT_RECORD_ARGUMENTS");
    if (record == nullptr) return 2;
    const std::string partial = std::string(record) + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) return 1;
    for (int i = 1; i < argc; ++i) {
        std::fputs(argv[i], out);
        std::fputc('\0', out);
    }
    if (std::fclose(out) != 0) return 1;
    return std::rename(partial.c_str(), record) == 0 ? 0 : 1;
}
