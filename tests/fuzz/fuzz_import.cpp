// The readers of files brought in, on any bytes: a CSV or TSV in any
// encoding, a workbook (the whole file, or one sheet's or the shared
// strings' XML inside a sound archive), and Japan Post's KEN_ALL.CSV. The
// first byte picks which. Each gives a ReadError or tables within the
// bounds, and every customer the plan would store holds values its columns
// can: no U+0000, none longer than its column.
#include "dao/dao.h"
#include "import/column_mapping.h"
#include "import/csv_reader.h"
#include "import/import_rows.h"
#include "import/read_limits.h"
#include "import/xlsx_reader.h"
#include "postal/sources.h"
#include "store/customer_db.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const std::string kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="顧客" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const std::string kRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
const std::string kSheet =
    R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row><c t="s"><v>0</v></c><c t="s"><v>1</v></c></row><row><c t="s"><v>2</v></c><c t="s"><v>3</v></c></row></sheetData></worksheet>)";
const std::string kStrings =
    R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>名前</t></si><si><t>住所</t></si><si><t>山田</t></si><si><t>東京都千代田区1</t></si></sst>)";

const QString &ScratchFile()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.xlsx"));
    return path;
}

bool WriteWorkbook(const std::string &sheet, const std::string &strings)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(ScratchFile()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    const std::pair<const char *, const std::string *> parts[] = {{"xl/workbook.xml", &kWorkbook},
                                                                  {"xl/_rels/workbook.xml.rels", &kRels},
                                                                  {"xl/worksheets/sheet1.xml", &sheet},
                                                                  {"xl/sharedStrings.xml", &strings}};
    // Stored, not deflated: a run is the reader's time, not zlib's.
    for (const auto &[name, content] : parts) {
        const zip_int64_t index =
            zip_file_add(zip, name, zip_source_buffer(zip, content->data(), content->size(), 0), 0);
        if (index >= 0)
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    return zip_close(zip) == 0;
}

void CheckPlan(const importing::SourceFile &file)
{
    for (const importing::SourceTable &table : file.tables) {
        if (qsizetype(table.rows.size()) > importing::kMaxRows || table.header.size() > importing::kMaxColumns)
            std::abort();
        const importing::ImportPlan plan = importing::MakePlan(table, importing::GuessMapping(table.header), {});
        if (qsizetype(plan.toStore.size()) + plan.alreadyStored + qsizetype(plan.unusable.size()) !=
            qsizetype(table.rows.size()))
            std::abort();
        for (const CustomerRecord &c : plan.toStore)
            for (std::size_t i = 0; i < CustomerRecord::kFieldCount; ++i)
                if (c[i].contains(QChar(u'\0')) || dao::CharacterCount(c[i]) > store::kColumns[i].size)
                    std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const std::string text(bytes.constData(), std::size_t(bytes.size()));
    try {
        switch (data[0] % 5) {
        case 0:
            CheckPlan(importing::ReadSeparatedFile(bytes));
            break;
        case 1: {
            QFile file(ScratchFile());
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                std::abort();
            file.close();
            CheckPlan(importing::ReadWorkbook(ScratchFile()));
            break;
        }
        case 2:
            if (WriteWorkbook(text, kStrings))
                CheckPlan(importing::ReadWorkbook(ScratchFile()));
            break;
        case 3:
            if (WriteWorkbook(kSheet, text))
                CheckPlan(importing::ReadWorkbook(ScratchFile()));
            break;
        case 4: {
            postal::SourceData read;
            if (postal::ReadJapanPostCsv(bytes, 20260101, read).error == postal::ReadError::None)
                for (const postal::Entry &e : read.areas)
                    if (e.code > 9999999 || e.place.prefecture.isEmpty() || e.place.municipality.isEmpty())
                        std::abort();
            break;
        }
        }
    } catch (const importing::ReadError &) {
        // A refusal with its reason is one of the outcomes.
    }
    return 0;
}
