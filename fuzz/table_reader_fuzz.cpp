// libFuzzer target for the table file reader; its inputs are described in
// table_reader_input.h.
#include <cstdlib>

#include "fuzz/table_reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz_input::reader_keeps_its_promise(data, size)) std::abort();
    return 0;
}
