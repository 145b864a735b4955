// Writes a generated catalogue into an empty directory, for benchmarks run
// from the shell (bench/tool_bench.sh).
//
// usage: make_catalogue DIR BOOKS   (2.5 editions and 1.5 authors a book)
#include <cstdio>
#include <cstdlib>

#include "catalogue_data.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_catalogue DIR BOOKS\n");
        return 2;
    }
    const int books = std::atoi(argv[2]);
    bench_data::write_catalogue(argv[1], {books, books * 5 / 2, books * 3 / 2}, 8);
    return 0;
}
