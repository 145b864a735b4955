// The progress of a report: the callback a report writer tells it to, and the
// arithmetic of the progress bar that TKR's report window draws from it.
#pragma once

namespace catalogue {

class ReportProgress {
public:
    virtual ~ReportProgress() = default;
    // A line saying what the report does now ("Compiling data for report...").
    virtual void message(const char* text) = 0;
    // A table of `rows` rows is about to be walked; the bar starts again.
    virtual void start(long rows) = 0;
    // One row of that table has been read.
    virtual void step() = 0;
};

// The bar has 50 cells.
inline constexpr int PROGRESS_CELLS = 50;

// The cells filled once `read` rows of a table of `rows` rows have been read.
// Fewer than 50 rows: each step (starting counts as one) fills the smallest
// number s of cells with s * rows >= 50, so that the bar is full by the last
// row (10 rows: 5 cells at the start, full after the ninth). 50 rows or more:
// the share of the rows read, full exactly when the last row is read. An empty
// table shows the bar full at once. Never more than 50.
int progress_cells(long rows, long read);

// The bar of one walk: start, then one step per row read.
class ProgressBar {
public:
    void start(long rows) {
        rows_ = rows;
        read_ = 0;
    }
    void step() { ++read_; }
    int cells() const { return progress_cells(rows_, read_); }

private:
    long rows_ = 0;
    long read_ = 0;
};

}  // namespace catalogue
