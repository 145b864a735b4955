// The report writers run in this process on a small catalogue: the tables
// made by the installation in a fresh directory, rows written through the
// engine, the tables opened as TKR opens them, and a fixed clock, so that a
// report's bytes can be compared whole.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/reports/report.h"
#include "support/report_pages.h"
#include "support/temp_dir.h"

namespace report_test {

// 4 July 2026, 09:05.
inline constexpr catalogue::ReportTime FIXED_TIME{7, 4, 2026, 9, 5};

// What a writer told its progress: each message, and each walk as the row
// count it started with and the steps taken.
struct RecordedProgress : catalogue::ReportProgress {
    struct Walk {
        long rows;
        long steps;
    };
    std::vector<std::string> messages;
    std::vector<Walk> walks;

    void message(const char* text) override { messages.emplace_back(text); }
    void start(long rows) override { walks.push_back({rows, 0}); }
    void step() override {
        if (walks.empty()) ADD_FAILURE() << "a step before any start";
        else ++walks.back().steps;
    }
};

using tk_test::CLOSING;
using tk_test::LICENSEE_LINE;
using tk_test::page_header;
using tk_test::RULE;

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Rows written through the engine.
    void lookup(const catalogue::LookupHandles& table, const char* description, int32_t code);
    void book(int32_t code, const char* title, const char* isbn = "", int32_t category = 0, const char* comment = "");
    void author(int32_t book, const char* last, const char* first);
    struct Edition {
        int32_t edition = 1;
        const char* copyright = "";
        int32_t publisher = 0, cover = 0;
        const char* price = "";
        int32_t location = 0, copies = 1;
    };
    void edition(int32_t book, const Edition& e);

    // Runs the report to a string with the fixed clock.
    std::string run(const catalogue::ReportDefinition& report, catalogue::ReportStop* stop = nullptr);

    std::string directory() const { return dir_.path(); }

    catalogue::ReportTables tables;
    RecordedProgress progress;

private:
    void insert(tables::TableHandle table, tables::RecordHandle record);

    tk_test::TempDir dir_;
};

}  // namespace report_test
