#pragma once

// Writing the shown or chosen customers in one of the export formats: the
// customers read as stored now, the format's files built (with the customers
// it cannot take and why), the files' names, and the writing.

#include "export/export_formats.h"
#include "store/list_types.h"
#include "store/outcome.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace usecases {

struct ExportPlan {
    exporting::Format format;
    std::vector<CustomerRecord> customers;  // as stored now, in the order asked for
    exporting::Result result;               // the files, and the customers left out or cut, with reasons
};

// The customers at ids read now and made into format's files, with sender
// for the layouts that name the shop (check exporting::SenderProblems first).
store::Outcome<ExportPlan> PlanExport(exporting::Format format, const std::vector<store::RowId> &ids,
                                      const exporting::Sender &sender);

// The file of part (from 0) of parts: path itself for one part; name.csv
// becomes name_1.csv, name_2.csv, ... when a layout needs several files.
QString PartPath(const QString &path, int part, int parts);
// The file names of the plan's files at path that exist already.
QStringList ExistingParts(const ExportPlan &plan, const QString &path);

struct Written {
    QStringList files;   // the names written, in order
    QString failedFile;  // the name that could not be written; empty when all were
    QString error;       // why, in the system's words
    bool ok() const { return failedFile.isEmpty(); }
};

// The plan's files at path, each whole or not at all (the workbook or the
// CSV writer, as the format says); stops at the first that fails.
Written WriteExport(const ExportPlan &plan, const QString &path);

// Writes the whole file or leaves what was there (QSaveFile). The error
// text on failure, empty on success.
QString WriteWholeFile(const QString &path, const QByteArray &bytes);

}  // namespace usecases
