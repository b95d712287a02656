#include "store/old_format.h"

#include "store/customer_db.h"
#include "store/file_ops.h"

#include <QDateTime>
#include <QFile>

namespace store {

bool HasJetSignature(QByteArrayView head)
{
    if (head.size() < 19)
        return false;
    const QByteArrayView name = head.sliced(4, 15);
    return name == QByteArrayView("Standard Jet DB") || name == QByteArrayView("Standard ACE DB");
}

bool CustomerFileIsAccess()
{
    QFile file(kFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return HasJetSignature(file.read(32));
}

QString MoveOldAccessFileAside()
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1;; ++n) {
        const QString kept = n == 1 ? QStringLiteral("meibo-access-%1.mdb").arg(stamp)
                                    : QStringLiteral("meibo-access-%1-%2.mdb").arg(stamp).arg(n);
        const QByteArray native = QFile::encodeName(kept);
        if (detail::NameTaken(native))
            continue;
        detail::MoveNoReplace(QFile::encodeName(kFileName), native);
        detail::SyncDirectoryOf(native);
        return kept;
    }
}

void PutOldAccessFileBack(const QString &keptName)
{
    detail::MoveNoReplace(QFile::encodeName(keptName), QFile::encodeName(kFileName));
    detail::SyncDirectoryOf(QFile::encodeName(kFileName));
}

}  // namespace store
