#pragma once

// A main window of its own for each test, in the test's empty current
// directory, with settings of its own (no 発送元 unless the test saves one).

#include "mainwin/main_window.h"
#include "support/temp_dir.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace support {

class MainWindowFixture : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(config_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
        form_ = std::make_unique<MainWindow>();
    }
    // The window goes before the directory it works in.
    void TearDown() override
    {
        form_.reset();
        TempDirTest::TearDown();
    }

    QTemporaryDir config_;
    std::unique_ptr<MainWindow> form_;
};

}  // namespace support
