// The fuzz target's corpus replayed in the suite: the seed files made from
// real tables (fuzz/corpus/) and the minimal cases a full fuzz run kept
// (tests/tables/fuzz_corpus/, merged by bench/fuzz_bench.sh), each through
// the same check as the fuzz target, without its sanitizers.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/table_reader_input.h"
#include "tables/file_system.h"

namespace {

TEST(FuzzCorpus, EveryKeptCaseGivesOnlyAResultTheReaderPromises) {
    int cases = 0;
    for (const char* dir : {"/fuzz/corpus", "/tests/tables/fuzz_corpus"})
        for (const auto& e : std::filesystem::directory_iterator(std::string(TK_SOURCE_DIR) + dir)) {
            std::vector<uint8_t> input;
            ASSERT_EQ(tables::read_whole_file(e.path().string(), &input), tables::OK) << e.path();
            EXPECT_TRUE(fuzz_input::reader_keeps_its_promise(input.data(), input.size())) << e.path();
            ++cases;
        }
    EXPECT_GT(cases, 7);
}

}  // namespace
