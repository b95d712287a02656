#pragma once

#include "export/export_formats.h"

#include <vector>

class QWidget;

namespace listwin {

// Names the customers a layout cannot take, with the reasons, and asks
// whether to write the others. True when the user chooses to; with nobody
// left to write it only tells, and is false.
bool ConfirmExportProblems(QWidget *parent, const QString &layoutTitle, const std::vector<CustomerRecord> &customers,
                           const std::vector<exporting::Problem> &problems, qsizetype writable);

// Writes the whole file or leaves what was there (QSaveFile). The error text
// on failure, empty on success.
QString WriteWholeFile(const QString &path, const QByteArray &bytes);

}  // namespace listwin
