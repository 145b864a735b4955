// The three book tables as the catalogue holds them open: table handles,
// record buffers and field handles looked up by name once after opening.
// Screen-free, so that the screens, the report writers and the tools share
// one model of them.
#pragma once

#include "tables/engine.h"

namespace catalogue {

using tables::FieldHandle;
using tables::RecordHandle;
using tables::TableHandle;

struct BookHdrFields {
    FieldHandle BOOK_CODE = 0, TITLE = 0, ISBN = 0, CAT_CODE = 0, COMMENT = 0;
};
struct BookDetFields {
    FieldHandle BOOKCODE = 0, EDITION = 0, COPYRIGHT = 0, PUB_CODE = 0, COV_CODE = 0,
                COV_PRICE = 0, LOC_CODE = 0, NUM_COPYS = 0;
};
struct BookAuthFields {
    FieldHandle BOOK_CODE = 0, AUTH_LAST = 0, AUTH_FRST = 0;
};

struct BookTables {
    TableHandle BOOKHDR = -1;        // code order
    TableHandle BOOKHDR_TITLE = -1;  // title order (index field 2), uses bookhdr_record
    RecordHandle bookhdr_record = -1;
    BookHdrFields bookhdr;

    TableHandle BOOKDET = -1;
    RecordHandle bookdet_record = -1;
    BookDetFields bookdet;

    TableHandle BOOKAUTH = -1;
    RecordHandle bookauth_record = -1;
    BookAuthFields bookauth;
};

}  // namespace catalogue
