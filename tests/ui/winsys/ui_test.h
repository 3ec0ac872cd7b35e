// The fixture of window tests: each test ends with no script left unused and no window left
// behind in the event queue.
#pragma once

#include <gtest/gtest.h>

#include "ui/winsys/test_driver.h"

class UiTest : public ::testing::Test {
  protected:
    void TearDown() override { winsys::test::FinishTest(); }
};
