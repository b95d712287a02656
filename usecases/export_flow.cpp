/*
 * Takes an export from row ids to files on disk. PlanExport reads the customers and builds the
 * result in memory; ExistingParts and WriteExport then work from that plan and name files through
 * PartPath, so both mean the same files. The list is not read again after planning, so rows
 * changed meanwhile do not alter what is written.
 */
#include "usecases/export_flow.h"

#include "export/workbook.h"
#include "store/customer_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace usecases {

store::Outcome<ExportPlan> PlanExport(exporting::Format format, const std::vector<store::RowId> &ids,
                                      const exporting::Sender &sender)
{
    store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
    if (!list)
        return list.trouble();
    store::Outcome<std::vector<CustomerRecord>> customers = list->ReadCustomers(ids);
    // Closed before the outcome is checked, so a failed read closes it too, and the build runs
    // without the list open.
    list->Close();
    if (!customers)
        return customers.trouble();
    ExportPlan plan{format, std::move(*customers), {}};
    // Reads plan.customers because the local vector has been moved from.
    plan.result = exporting::Build(format, plan.customers, sender);
    return plan;
}

QString PartPath(const QString &path, int part, int parts)
{
    if (parts <= 1)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    // Only the last suffix is split off: part 0 of a.b.csv becomes a.b_1.csv.
    return info.dir().filePath(info.completeBaseName() + u'_' + QString::number(part + 1) + suffix);
}

QStringList ExistingParts(const ExportPlan &plan, const QString &path)
{
    const int parts = int(plan.result.parts.size());
    QStringList taken;
    for (int part = 0; part < parts; ++part)
        if (QFileInfo::exists(PartPath(path, part, parts)))
            taken << QFileInfo(PartPath(path, part, parts)).fileName();
    return taken;
}

Written WriteExport(const ExportPlan &plan, const QString &path)
{
    const exporting::Layout &layout = exporting::LayoutOf(plan.format);
    const int parts = int(plan.result.parts.size());
    Written written;
    for (int part = 0; part < parts; ++part) {
        const QString partPath = PartPath(path, part, parts);
        const QString error =
            layout.encoding == exporting::Encoding::Xlsx
                ? exporting::WriteWorkbook(partPath, plan.customers, plan.result.parts[std::size_t(part)])
                : WriteWholeFile(partPath, plan.result.files[part]);
        if (!error.isEmpty()) {
            written.failedFile = QFileInfo(partPath).fileName();
            written.error = error;
            // Parts already written stay on disk and in files: if the third fails, two names are
            // listed.
            return written;
        }
        written.files << QFileInfo(partPath).fileName();
    }
    return written;
}

QString WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        // Taken before cancelWriting, which sets an error text of its own.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // The target is replaced only here; until then the bytes are in a temporary file.
    if (!file.commit())
        return file.errorString();
    return {};
}

}  // namespace usecases
