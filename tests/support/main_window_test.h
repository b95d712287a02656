#pragma once

// A main window of its own for each test, in the test's empty current directory.

#include "mainwin/form1.h"
#include "support/temp_dir.h"

#include <memory>

namespace support {

class MainWindowTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        form_ = std::make_unique<Form1>();
    }
    // The window goes before the directory it works in.
    void TearDown() override
    {
        form_.reset();
        TempDirTest::TearDown();
    }

    std::unique_ptr<Form1> form_;
};

}  // namespace support
