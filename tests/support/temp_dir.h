#pragma once

// Each test in its own empty current directory, where meibo.mdb is looked
// for; the previous directory and the data layer's settings come back after.

#include "dao/dao.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace support {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    }
    void TearDown() override
    {
        dao::DBEngine::Workspaces(0).SetBusyTimeout(dao::Workspace::kDefaultBusyTimeoutMs);
        QDir::setCurrent(previous_);
    }
    QString dirPath() const { return dir_.path(); }
    // meibo.mdb of this test, by its absolute path.
    QString File() const { return dir_.filePath(QStringLiteral("meibo.mdb")); }

    QTemporaryDir dir_;

private:
    QString previous_;
};

}  // namespace support
