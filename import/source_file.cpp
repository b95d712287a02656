#include "import/source_file.h"

#include "import/csv_reader.h"
#include "import/mdb_reader.h"
#include "import/xlsx_reader.h"
#include "store/old_format.h"

#include <QFile>
#include <QFileInfo>

namespace importing {

namespace {

// Far beyond any customer list; a larger file is something else.
constexpr qint64 kMaxFileSize = 256ll * 1024 * 1024;

}  // namespace

SourceFile ReadCustomerSource(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        throw ReadError(QStringLiteral("フォルダーは取り込めません。"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReadError(QStringLiteral("ファイルを開けません。"));
    if (file.size() > kMaxFileSize)
        throw ReadError(QStringLiteral("ファイルが大きすぎます。"));
    const QByteArray head = file.peek(64);
    if (head.isEmpty())
        throw ReadError(QStringLiteral("ファイルが空です。"));
    if (store::HasJetSignature(head)) {
        file.close();
        return ReadAccessFile(path);
    }
    if (head.startsWith("PK\x03\x04")) {
        file.close();
        return ReadWorkbook(path);
    }
    // An old Excel file (.xls) and other compound documents.
    if (head.startsWith("\xD0\xCF\x11\xE0"))
        throw ReadError(QStringLiteral("古い Excel の形式 (.xls) は取り込めません。.xlsx か CSV で保存してください。"));
    QByteArray bytes = file.readAll();
    if (bytes.contains('\0') && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
        throw ReadError(QStringLiteral("名簿として読めるファイルではありません。"));
    return ReadSeparatedFile(std::move(bytes));
}

}  // namespace importing
