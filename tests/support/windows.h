#pragma once

// The controls of the two windows, found by their object names as a user of
// the window finds them, not through the window's members.

#include "mainwin/form1.h"
#include "listwin/form2.h"
#include "toolkit/toolkit.h"
#include "support/widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <array>

namespace support {

struct Form1Controls {
    explicit Form1Controls(const QWidget &form)
        : Text1(Child<toolkit::MultiLineTextBox>(&form, QStringLiteral("Text1"))),
          statusBox(Child<QLabel>(&form, QStringLiteral("statusBox"))),
          Command1(Child<QPushButton>(&form, QStringLiteral("Command1"))),
          Frame1(Child<QGroupBox>(&form, QStringLiteral("Frame1"))),
          Command2(Child<QPushButton>(&form, QStringLiteral("Command2"))),
          Label1(Child<QLabel>(&form, QStringLiteral("Label1")))
    {
        for (int i = 0; i < 5; ++i) {
            title[i] = Child<QLabel>(&form, QStringLiteral("title_%1").arg(i));
            ckd[i] = Child<QLineEdit>(&form, QStringLiteral("ckd_%1").arg(i));
            choose[i] = Child<QLineEdit>(&form, QStringLiteral("choose_%1").arg(i));
        }
    }

    toolkit::MultiLineTextBox *Text1;
    std::array<QLabel *, 5> title{};
    std::array<QLineEdit *, 5> ckd{};
    std::array<QLineEdit *, 5> choose{};
    QLabel *statusBox;
    QPushButton *Command1;
    QGroupBox *Frame1;
    QPushButton *Command2;
    QLabel *Label1;
};

struct Form2Controls {
    explicit Form2Controls(const QWidget &form)
        : Command1(Child<QPushButton>(&form, QStringLiteral("Command1"))),
          Command2(Child<QPushButton>(&form, QStringLiteral("Command2"))),
          Command3(Child<QPushButton>(&form, QStringLiteral("Command3"))),
          Text1(Child<QLineEdit>(&form, QStringLiteral("Text1"))),
          Text2(Child<QLineEdit>(&form, QStringLiteral("Text2"))),
          List1(Child<QListWidget>(&form, QStringLiteral("List1"))),
          Label1(Child<QLabel>(&form, QStringLiteral("Label1"))), Frame1{Child<QGroupBox>(&form,
                                                                                          QStringLiteral("Frame1_0")),
                                                                         Child<QGroupBox>(&form,
                                                                                          QStringLiteral("Frame1_1"))}
    {
    }

    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command3;
    QLineEdit *Text1;
    QLineEdit *Text2;
    QListWidget *List1;
    QLabel *Label1;
    std::array<QGroupBox *, 2> Frame1;
};

// The controls of a window, e.g. Ui(form).List1.
inline Form1Controls Ui(const Form1 &form)
{
    return Form1Controls(form);
}
inline Form2Controls Ui(const Form2 &form)
{
    return Form2Controls(form);
}

}  // namespace support
