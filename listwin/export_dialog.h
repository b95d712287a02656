#pragma once

#include "export/export_formats.h"

#include <optional>
#include <vector>

class QWidget;

namespace usecases {
struct ExportPlan;
}

namespace listwin {

// Names the customers a layout cannot take, with the reasons, and those it
// writes in a way the user should know of (notes), and asks whether to write.
// True when the user chooses to; with nobody left to write it only tells,
// and is false.
bool ConfirmExportProblems(QWidget *parent, const QString &layoutTitle, const std::vector<CustomerRecord> &customers,
                           const std::vector<exporting::Problem> &problems,
                           const std::vector<exporting::Problem> &notes, qsizetype writable);

// The sender as kept, once it holds what format needs: until then the user
// is told what is missing and asked for it (発送元の設定…). Nothing when the
// user gives up.
std::optional<exporting::Sender> SenderFor(QWidget *parent, exporting::Format format);

// The plan's files: its problems confirmed, the file's name asked for (and
// whether to overwrite parts of it), then written and what was written said.
// True when every file was written.
bool SaveExport(QWidget *parent, const usecases::ExportPlan &plan);

}  // namespace listwin
