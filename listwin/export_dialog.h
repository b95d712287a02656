#pragma once

#include "export/export_formats.h"

#include <vector>

class QWidget;

namespace listwin {

// Names the customers a layout cannot take, with the reasons, and those it
// writes in a way the user should know of (notes), and asks whether to write.
// True when the user chooses to; with nobody left to write it only tells,
// and is false.
bool ConfirmExportProblems(QWidget *parent, const QString &layoutTitle, const std::vector<CustomerRecord> &customers,
                           const std::vector<exporting::Problem> &problems,
                           const std::vector<exporting::Problem> &notes, qsizetype writable);

}  // namespace listwin
