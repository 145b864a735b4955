#include "catalogue/reports/progress.h"

#include <algorithm>

namespace catalogue {

int progress_cells(long rows, long read) {
    if (rows <= 0) return PROGRESS_CELLS;
    long long cells = 0;
    if (rows < PROGRESS_CELLS) {
        const long long per_step = (PROGRESS_CELLS + rows - 1) / rows;
        cells = per_step * (read + 1);
    } else {
        cells = static_cast<long long>(PROGRESS_CELLS) * read / rows;
    }
    return static_cast<int>(std::clamp(cells, 0LL, static_cast<long long>(PROGRESS_CELLS)));
}

}  // namespace catalogue
