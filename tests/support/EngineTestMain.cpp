// Test main for engine tests: fixes the vector back end of this process before any test runs,
// since the table's level is process-wide.
#include "vector/bvkfVector.h"

#include <gtest/gtest.h>

#ifndef FLUXANO_TEST_LEVEL
#define FLUXANO_TEST_LEVEL 0
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // -2: leave the table alone, for tests of its first initialisation.
    if (FLUXANO_TEST_LEVEL != -2)
        bvkfInit(FLUXANO_TEST_LEVEL);
    return RUN_ALL_TESTS();
}
