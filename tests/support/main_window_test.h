#pragma once

// A main window of its own for each test, in the test's empty current directory.

#include "mainwin/main_window.h"
#include "support/temp_dir.h"

#include <memory>

namespace support {

class MainWindowFixture : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        form_ = std::make_unique<MainWindow>();
    }
    // The window goes before the directory it works in.
    void TearDown() override
    {
        form_.reset();
        TempDirTest::TearDown();
    }

    std::unique_ptr<MainWindow> form_;
};

}  // namespace support
