// The percentage that both download realizations report.
#include "platform/ProgressPercent.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressPercent, RoundsHalvesAwayFromZeroAndDoesNotClamp)
{
    struct Row
    {
        uint64_t progress, maximum;
        int percent;
    };
    const Row rows[]{
        {0, 200, 0},     {1, 200, 1},
        {2, 200, 1},     {3, 200, 2},
        {199, 200, 100}, {200, 200, 100},
        {201, 200, 101}, {1, 3, 33},
        {2, 3, 67},      {1, 8, 13},
        {5, 1000, 1},    {4, 1000, 0},
        {300, 100, 300}, {4294967295u, 4294967295u, 100},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Veridock::Platform::ProgressPercent(row.progress, row.maximum), row.percent)
            << row.progress << " of " << row.maximum;
}

} // namespace
