// The check that a catalogue table's fields stand where its definition puts
// them, on tables made straight through the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/rules/defined_fields.h"
#include "support/temp_dir.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"

namespace {

namespace ct = tables::catalogue_tables;

// Creates a CATLKP table for each case, opens it and compares its fields with the definition.
// Names match in any case and extra fields may follow, but a defined field that is missing or out
// of place is refused with a detail naming it.
TEST(DefinedFields, ATableIsTakenOnlyWhenEachFieldStandsAtItsPosition) {
    struct Case {
        const char* what;
        std::vector<const char*> names, types;
        tables::ErrorCode code;
        std::string detail;
    } cases[] = {
        {"as defined", {"CAT_DESC", "LKP_CODE"}, {"A26", "N"}, tables::OK, ""},
        {"names in another case", {"Cat_Desc", "lkp_code"}, {"A26", "N"}, tables::OK, ""},
        {"a field after the defined ones", {"CAT_DESC", "LKP_CODE", "NOTE"}, {"A26", "N", "A10"}, tables::OK, ""},
        {"two fields swapped",
         {"LKP_CODE", "CAT_DESC"},
         {"N", "A26"},
         tables::ERR_FIELD_NOT_FOUND,
         "CAT_DESC is field 2 of CATLKP, not field 1"},
        {"a field renamed",
         {"CAT_DESC", "CODE"},
         {"A26", "N"},
         tables::ERR_FIELD_NOT_FOUND,
         "CATLKP has no field LKP_CODE"},
        {"a field missing", {"CAT_DESC"}, {"A26"}, tables::ERR_FIELD_NOT_FOUND, "CATLKP has no field LKP_CODE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, since every case creates a table of the same name.
        tk_test::TempDir d;
        ASSERT_EQ(tables::init_engine_at(d.path()), tables::OK);
        // The size of names is the field count for both arrays, so a case must list as many types
        // as names.
        ASSERT_EQ(tables::create_table("CATLKP", static_cast<int>(c.names.size()), c.names.data(), c.types.data()),
                  tables::OK);
        tables::TableHandle t = -1;
        ASSERT_EQ(tables::open_table("CATLKP", &t, 0, 0), tables::OK);
        std::string detail;
        EXPECT_EQ(catalogue::check_defined_fields(t, ct::CATLKP, &detail), c.code);
        EXPECT_EQ(detail, c.detail);
        // The engine is closed before the directory goes and before the next case starts it
        // elsewhere.
        EXPECT_EQ(tables::exit_engine(), tables::OK);
    }
}

}  // namespace
