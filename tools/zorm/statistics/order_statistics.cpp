#include "tools/zorm/statistics/order_statistics.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace zorm {

namespace {

// A grid of `rows` by `columns` values, value(r, c), that never fall along a
// row or down a column; in row r only the columns from first(r) on are
// counted (the whole grid keeps its order, so the pointers may pass through
// the columns not counted).
template <typename Value, typename First>
struct SortedGrid {
    std::size_t rows;
    std::size_t columns;
    Value value;
    First first;
};

// For each row the first counted column whose value is not below the pivot
// (or, with `through`, above it), and how many counted values lie before
// those columns. As the rows' values grow, the column only moves left: one
// sweep of rows plus columns.
template <typename Grid>
std::uint64_t count_before(const Grid& grid, double pivot, bool through, std::vector<std::size_t>& ends)
{
    std::uint64_t count = 0;
    std::size_t column = grid.columns;
    for (std::size_t r = 0; r < grid.rows; ++r) {
        while (column > 0 && (through ? grid.value(r, column - 1) > pivot : grid.value(r, column - 1) >= pivot))
            --column;
        ends[r] = std::max(column, grid.first(r));
        count += ends[r] - grid.first(r);
    }
    return count;
}

// The k-th smallest counted value. The candidates of each row are a range of
// its columns; the k-th smallest is always among them. Each pass takes as
// pivot the weighted median of the rows' middle candidates, so that at least
// a quarter of the candidates lie on either side of it, and keeps only the
// side that holds the k-th smallest, until the pivot is it.
template <typename Grid>
double select_in(const Grid& grid, std::uint64_t k)
{
    std::vector<std::size_t> low(grid.rows), high(grid.rows, grid.columns);
    for (std::size_t r = 0; r < grid.rows; ++r)
        low[r] = grid.first(r);
    std::vector<std::size_t> below_ends(grid.rows), through_ends(grid.rows);
    std::vector<std::pair<double, std::size_t>> middles; // value, candidates in its row
    for (;;) {
        middles.clear();
        std::uint64_t candidates = 0;
        for (std::size_t r = 0; r < grid.rows; ++r)
            if (low[r] < high[r]) {
                middles.emplace_back(grid.value(r, low[r] + (high[r] - low[r]) / 2), high[r] - low[r]);
                candidates += high[r] - low[r];
            }
        std::sort(middles.begin(), middles.end());
        double pivot = middles.back().first;
        std::uint64_t weight = 0;
        for (const auto& [value, count] : middles) {
            weight += count;
            if (2 * weight >= candidates) {
                pivot = value;
                break;
            }
        }
        const std::uint64_t below = count_before(grid, pivot, false, below_ends);
        const std::uint64_t through = count_before(grid, pivot, true, through_ends);
        if (below < k && k <= through)
            return pivot;
        for (std::size_t r = 0; r < grid.rows; ++r) {
            if (k <= below)
                high[r] = std::min(high[r], below_ends[r]);
            else
                low[r] = std::max(low[r], through_ends[r]);
        }
    }
}

} // namespace

double pairwise_difference_at(const std::vector<double>& firsts, const std::vector<double>& seconds, std::uint64_t k)
{
    // The fewer rows, the cheaper each pivot. Along the columns the firsts
    // are taken from the largest down, so that b − a grows.
    const std::size_t m = firsts.size(), n = seconds.size();
    const auto first = [](std::size_t) { return std::size_t{0}; };
    if (n <= m) {
        const auto value = [&](std::size_t r, std::size_t c) { return seconds[r] - firsts[m - 1 - c]; };
        return select_in(SortedGrid<decltype(value), decltype(first)>{n, m, value, first}, k);
    }
    const auto value = [&](std::size_t r, std::size_t c) { return seconds[c] - firsts[m - 1 - r]; };
    return select_in(SortedGrid<decltype(value), decltype(first)>{m, n, value, first}, k);
}

double walsh_average_at(const std::vector<double>& values, std::uint64_t k)
{
    const std::size_t n = values.size();
    const auto value = [&](std::size_t r, std::size_t c) { return (values[r] + values[c]) / 2.0; };
    const auto first = [](std::size_t r) { return r; };
    return select_in(SortedGrid<decltype(value), decltype(first)>{n, n, value, first}, k);
}

double median_of_order_statistics(std::uint64_t count, const std::function<double(std::uint64_t)>& at)
{
    const std::uint64_t middle = count / 2;
    return count % 2 == 1 ? at(middle + 1) : (at(middle) + at(middle + 1)) / 2.0;
}

} // namespace zorm
