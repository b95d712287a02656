#pragma once

// Shared by the list window tests: a fresh current directory per test,
// meibo.mdb filled through the store or with raw SQL, and the toolkit's
// message box and program end observed instead of shown or done.

#include "dao/dao.h"
#include "listwin/dialogs.h"
#include "listwin/list_window.h"
#include "store/customer_db.h"
#include "support/customers.h"
#include "support/files.h"
#include "support/qt_printers.h"
#include "support/store_support.h"
#include "support/temp_dir.h"
#include "support/windows.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace listwin_test {

using support::Customer;

// A new meibo.mdb holding these rows, stored in this order.
inline void StoreCustomers(std::initializer_list<CustomerRecord> records)
{
    store::CreateCustomerDatabase();
    for (const CustomerRecord &record : records)
        support::InsertCustomer(record);
}

// Runs SQL on meibo.mdb as another program would, e.g. to store NULLs.
inline void RawSql(const char *sql)
{
    support::RawSql(store::kFileName, sql);
}

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    support::OverwriteBytes(path, bytes);
}

using support::HeldOpen;

class ListFixture : public support::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Settings of its own: the window keeps its size and view there.
        ASSERT_TRUE(settingsDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
        toolkit::SetMessageBoxHook([this](const toolkit::MessageBoxRequest &r) { boxes_.push_back(r); });
        toolkit::SetEndProgramHook([this] { ++ends_; });
    }
    void TearDown() override
    {
        toolkit::SetMessageBoxHook(nullptr);
        toolkit::SetEndProgramHook([] {});                    // a stray end after this test must not end the run
        toolkit::SetMousePointer(toolkit::Pointer::Default);  // a test may have set it
        toolkit::SetScreenSizeOverride(std::nullopt);
        TempDirTest::TearDown();
    }

    QTemporaryDir settingsDir_;
    std::vector<toolkit::MessageBoxRequest> boxes_;
    int ends_ = 0;
};

// Dialogs of the list window answered by the test, one answer each in the
// order they come; every dialog's object name is noted.
using Answer = std::function<int(QDialog &)>;

// A file dialog: the file chosen and the dialog accepted.
inline Answer ChooseFile(const QString &path)
{
    return [path](QDialog &d) {
        auto &dialog = static_cast<QFileDialog &>(d);
        dialog.selectFile(path);
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
        return d.result();
    };
}

// A message box: its text noted, the named button (or OK) pressed.
inline Answer Press(const QString &button, QString *text = nullptr)
{
    return [button, text](QDialog &d) {
        if (text)
            *text = static_cast<QMessageBox &>(d).text();
        if (auto *b = d.findChild<QPushButton *>(button))
            b->click();
        else
            static_cast<QMessageBox &>(d).button(QMessageBox::Ok)->click();
        return d.result();
    };
}

// The dialog named `dialog`: a message box's text noted, the named button
// pressed (a missing one fails the test).
inline Answer PressIn(const QString &dialog, const QString &button, QString *text = nullptr)
{
    return [dialog, button, text](QDialog &d) {
        EXPECT_EQ(d.objectName(), dialog);
        if (text)
            if (auto *box = qobject_cast<QMessageBox *>(&d))
                *text = box->text();
        auto *b = d.findChild<QPushButton *>(button);
        EXPECT_NE(b, nullptr) << button.toStdString();
        if (b)
            b->click();
        return d.result();
    };
}

class DialogAnswersTest : public ListFixture {
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        listwin::SetDialogHook([this](QDialog &d) {
            dialogs_.push_back(d.objectName());
            if (answers_.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            Answer next = std::move(answers_.front());
            answers_.pop_front();
            return next(d);
        });
    }
    // The window goes first: a dialog it shows while closing is answered too.
    void TearDown() override
    {
        form_.reset();
        listwin::SetDialogHook(nullptr);
        EXPECT_TRUE(answers_.empty()) << answers_.size() << " answers left over";
        ListFixture::TearDown();
    }

    // A new list window, shown.
    ListWindow &Show()
    {
        form_ = std::make_unique<ListWindow>();
        form_->show();
        return *form_;
    }

    std::unique_ptr<ListWindow> form_;
    std::deque<Answer> answers_;
    QStringList dialogs_;
};

// The one warning a failed opening shows, and the end of the program after it.
inline void ExpectNoDataWarningThenEnd(const std::vector<toolkit::MessageBoxRequest> &boxes, int ends)
{
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("登録データがありません。"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("エラー"));
    EXPECT_EQ(boxes[0].icon, toolkit::MessageIcon::Warning);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(toolkit::ProgramEnded());
}

}  // namespace listwin_test
