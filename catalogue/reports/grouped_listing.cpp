#include "catalogue/reports/grouped_listing.h"

namespace catalogue {

ReportStop print_grouped_listing(const ReportContext& c, const GroupedListing& l) {
    PageLayout page(c.sink, c.licensee, c.clock());
    TempTable table;
    c.progress.message(l.compiling_message);
    if (ReportStop stop = make_temp_table(l.table, &table, [&](const TempTable& t) { return l.gather(c, t); }))
        return stop;

    c.progress.message(l.printing_message);
    std::string previous[2];
    start_progress(c.progress, table.table);
    tables::ErrorCode found = tables::first_record(table.table);
    if (found == tables::OK) page.start_page(l.page_start);
    for (; found == tables::OK; found = tables::next_record(table.table)) {
        c.progress.step();
        tables::unexamined(tables::get_record(table.table, table.record));
        ListingRow row;
        l.read_row(table, &row);
        if (row.group[0] != previous[0] || row.group[1] != previous[1]) {
            page.add_line("\n\r");
            page.add_line("%s\n\r", row.heading.c_str());
            page.add_line("\n\r");
            previous[0] = row.group[0];
            previous[1] = row.group[1];
        }
        page.add_line("     %s\n\r", row.title);
        page.add_line(l.isbn_format, row.isbn);
        page.print_block(l.page_start);
    }
    page.end_report();
    remove_temp_table(l.table, table);
    return {};
}

}  // namespace catalogue
