#include <gtest/gtest.h>
TEST(PermitScanTest, Placeholder) {}
