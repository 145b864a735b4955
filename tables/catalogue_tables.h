// The catalogue's eight permanent tables: names, fields in their binding order,
// type strings, keys and indexes, the settings row's built-in values and the
// four lookup kinds. One definition that the installation, both programs and
// the tools share.
#pragma once

#include <cstdint>
#include <string>

namespace tables::catalogue_tables {

inline constexpr int MAX_FIELDS = 16;
inline constexpr int MAX_SECONDARY_INDEXES = 3;

struct TableDef {
    const char* name;
    int field_count;
    const char* names[MAX_FIELDS];  // field names, field 1 first
    const char* types[MAX_FIELDS];  // type strings as create_table takes them
    int key_fields;                 // primary key: this many leading fields (0: unkeyed)
    int secondary_count;
    int secondary[MAX_SECONDARY_INDEXES];  // field numbers of the maintained indexes, in build order
    int create_help;                       // help code shown before the installation creates it (0: none)
    int keys_help;                         // help code shown before it builds the keys (0: none)
};

// clang-format off
inline constexpr TableDef SETUP{
    "SETUP", 16,
    {"BOOK_CODE", "CAT_CODE", "PUB_CODE", "COV_CODE", "LOC_CODE", "LICENSEE", "MNU_FG", "SMN_FG",
     "MNU_FG_H", "EDT_FG", "DTA_FG_H", "PR_WIN_CLR", "PR_WIN_HLP", "PR_WIN_EXP", "PRNPORT", "EXCESS"},
    {"N", "N", "N", "N", "N", "A31", "S", "S", "S", "S", "S", "S", "S", "S", "S", "A31"},
    0, 0, {}, 0, 0};

inline constexpr TableDef BOOKHDR{
    "BOOKHDR", 5,
    {"BOOK_CODE", "TITLE", "ISBN", "CAT_CODE", "COMMENT"},
    {"N", "A51", "A26", "N", "A66"},
    1, 2, {2, 4}, 11, 21};

inline constexpr TableDef BOOKDET{
    "BOOKDET", 8,
    {"BOOKCODE", "EDITION", "COPYRIGHT", "PUB_CODE", "COV_CODE", "COV_PRICE", "LOC_CODE", "NUM_COPYS"},
    {"N", "N", "A9", "N", "N", "A9", "N", "N"},
    2, 3, {4, 5, 7}, 12, 22};

inline constexpr TableDef BOOKAUTH{
    "BOOKAUTH", 3,
    {"BOOK_CODE", "AUTH_LAST", "AUTH_FRST"},
    {"N", "A31", "A31"},
    3, 0, {}, 13, 23};

inline constexpr TableDef PUBLKP{"PUBLKP", 2, {"PUB_DESC", "LKP_CODE"}, {"A41", "N"}, 1, 1, {2}, 15, 25};
inline constexpr TableDef LOCLKP{"LOCLKP", 2, {"LOC_DESC", "LKP_CODE"}, {"A31", "N"}, 1, 1, {2}, 16, 26};
inline constexpr TableDef CATLKP{"CATLKP", 2, {"CAT_DESC", "LKP_CODE"}, {"A26", "N"}, 1, 1, {2}, 17, 27};
inline constexpr TableDef COVLKP{"COVLKP", 2, {"COV_DESC", "LKP_CODE"}, {"A26", "N"}, 1, 1, {2}, 18, 28};
// clang-format on

// The seven tables the installation creates and keys, in the order it treats them.
inline constexpr const TableDef* INSTALLED_TABLES[7] = {&BOOKHDR, &BOOKDET, &BOOKAUTH, &PUBLKP,
                                                        &LOCLKP,  &CATLKP,  &COVLKP};
// All eight permanent tables.
inline constexpr const TableDef* ALL_TABLES[8] = {&SETUP,  &BOOKHDR, &BOOKDET, &BOOKAUTH,
                                                  &PUBLKP, &LOCLKP,  &CATLKP,  &COVLKP};

// The definition of the permanent table of that name, or nullptr.
const TableDef* find_table(const std::string& name);

// Help code shown before the installation examines the disk, and the one that
// brings back the menu's help lines when it is done.
inline constexpr int HELP_EXAMINING = 9;
inline constexpr int HELP_DONE = 0;

// --- the settings row ---------------------------------------------------------
// Field positions in SETUP.
enum SetupField : int {
    SETUP_BOOK_CODE = 1,
    SETUP_CAT_CODE,
    SETUP_PUB_CODE,
    SETUP_COV_CODE,
    SETUP_LOC_CODE,
    SETUP_LICENSEE,
    SETUP_MNU_FG,
    SETUP_SMN_FG,
    SETUP_MNU_FG_H,
    SETUP_EDT_FG,
    SETUP_DTA_FG_H,
    SETUP_PR_WIN_CLR,
    SETUP_PR_WIN_HLP,
    SETUP_PR_WIN_EXP,
    SETUP_PRNPORT,
    SETUP_EXCESS
};

inline constexpr int COUNTER_COUNT = 5;   // BOOK_CODE, CAT_CODE, PUB_CODE, COV_CODE, LOC_CODE
inline constexpr int COLOUR_COUNT = 8;    // MNU_FG .. PR_WIN_EXP, in field order
inline constexpr int LICENSEE_SIZE = 31;  // buffer: at most 30 characters and the terminator

inline constexpr char DEFAULT_LICENSEE[] = "Unregistered Collector";
static_assert(sizeof(DEFAULT_LICENSEE) <= LICENSEE_SIZE);
inline constexpr int32_t DEFAULT_COUNTER = 0;
// PC text attributes (background high nibble, foreground low), in field order.
inline constexpr int16_t DEFAULT_COLOURS[COLOUR_COUNT] = {
    0x1F,  // MNU_FG
    0x2F,  // SMN_FG
    0x0E,  // MNU_FG_H
    0x1E,  // EDT_FG
    0x3E,  // DTA_FG_H
    0x1F,  // PR_WIN_CLR
    0x1E,  // PR_WIN_HLP
    0x1A,  // PR_WIN_EXP
};
inline constexpr int16_t DEFAULT_PRNPORT = 1;  // LPT1:; EXCESS stays blank

// --- the book tables ------------------------------------------------------------
// Field positions, with the text sizes (width + 1) of their buffers.
enum BookHdrField : int { BOOKHDR_BOOK_CODE = 1, BOOKHDR_TITLE, BOOKHDR_ISBN, BOOKHDR_CAT_CODE, BOOKHDR_COMMENT };
enum BookDetField : int {
    BOOKDET_BOOKCODE = 1,
    BOOKDET_EDITION,
    BOOKDET_COPYRIGHT,
    BOOKDET_PUB_CODE,
    BOOKDET_COV_CODE,
    BOOKDET_COV_PRICE,
    BOOKDET_LOC_CODE,
    BOOKDET_NUM_COPYS
};
enum BookAuthField : int { BOOKAUTH_BOOK_CODE = 1, BOOKAUTH_AUTH_LAST, BOOKAUTH_AUTH_FRST };

inline constexpr int TITLE_SIZE = 51;
inline constexpr int ISBN_SIZE = 26;
inline constexpr int COMMENT_SIZE = 66;
inline constexpr int COPYRIGHT_SIZE = 10;
inline constexpr int PRICE_SIZE = 10;
inline constexpr int NAME_SIZE = 31;  // AUTH_LAST and AUTH_FRST

// --- lookup tables ----------------------------------------------------------------
// Positions shared by the four lookup tables.
inline constexpr int LOOKUP_DESC_FIELD = 1;
inline constexpr int LOOKUP_CODE_FIELD = 2;

struct LookupKind {
    int kind;
    const char* label;  // as the screens' texts use it
    const TableDef* table;
    const char* desc_field;
    const char* counter_field;    // the code counter in SETUP
    SetupField counter_position;  // its field position in SETUP
    int width;                    // description length (a buffer holds width + 1)
};

inline constexpr LookupKind LOOKUP_KINDS[4] = {
    {0, "Category", &CATLKP, "CAT_DESC", "CAT_CODE", SETUP_CAT_CODE, 25},
    {1, "Publisher", &PUBLKP, "PUB_DESC", "PUB_CODE", SETUP_PUB_CODE, 40},
    {2, "Cover Type", &COVLKP, "COV_DESC", "COV_CODE", SETUP_COV_CODE, 25},
    {3, "Location", &LOCLKP, "LOC_DESC", "LOC_CODE", SETUP_LOC_CODE, 30},
};

}  // namespace tables::catalogue_tables
