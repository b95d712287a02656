#include "import/mdb_library.h"

#include <mdbtools.h>

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace importing {

namespace {

// A memo of 64 K characters in UTF-8, with room to spare.
constexpr size_t kBindSize = 256 * 1024;

struct HandleCloser {
    void operator()(MdbHandle *mdb) const { mdb_close(mdb); }
};
struct TableFreer {
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};

// libmdb takes Jet 3's code page from an environment variable, defaulting
// to CP1252, and writes in what another one names. Its converters are
// replaced on this handle instead, so neither the process's environment nor
// another caller's setting changes what is read.
void UseConverters(MdbHandle *mdb)
{
    const char *stored = mdb->f->jet_version == MDB_VER_JET3 ? "CP932" : "UTF-16LE";
    const iconv_t in = iconv_open("UTF-8", stored);
    const iconv_t out = iconv_open(stored, "UTF-8");
    if (in == iconv_t(-1) || out == iconv_t(-1)) {
        if (in != iconv_t(-1))
            iconv_close(in);
        if (out != iconv_t(-1))
            iconv_close(out);
        throw AccessRefusal{AccessRefusal::Code::NoConverter, {}};
    }
    mdb_iconv_close(mdb);
    mdb->iconv_in = in;
    mdb->iconv_out = out;
}

SourceTable ReadTable(MdbCatalogEntry *entry)
{
    std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
    if (!table)
        throw AccessRefusal{AccessRefusal::Code::UnreadableTable, QString::fromUtf8(entry->object_name)};
    mdb_read_columns(table.get());
    SourceTable result;
    result.name = QString::fromUtf8(entry->object_name);
    const unsigned columns = table->num_cols;
    std::vector<std::vector<char>> buffers(columns, std::vector<char>(kBindSize + 1));
    std::vector<int> lengths(columns, 0);
    for (unsigned i = 0; i < columns; ++i) {
        const auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        result.header.append(QString::fromUtf8(column->name));
        mdb_bind_column(table.get(), int(i + 1), buffers[i].data(), &lengths[i]);
    }
    mdb_rewind_table(table.get());
    // A table says how many rows it holds; libmdb reads what it finds, and
    // finds none on pages a cut file no longer has.
    unsigned fetched = 0;
    while (mdb_fetch_row(table.get())) {
        ++fetched;
        SourceRow row;
        bool blank = true;
        for (unsigned i = 0; i < columns; ++i) {
            const int length = std::min<int>(lengths[i], int(kBindSize));
            QString cell = length > 0 ? QString::fromUtf8(buffers[i].data(), length) : QString();
            blank = blank && cell.trimmed().isEmpty();
            row.cells.append(std::move(cell));
        }
        if (!blank)
            result.rows.push_back(std::move(row));
    }
    if (fetched < table->num_rows)
        throw AccessRefusal{AccessRefusal::Code::Damaged, {}};
    return result;
}

}  // namespace

SourceFile ReadAccessFileInProcess(const char *path)
{
    std::unique_ptr<MdbHandle, HandleCloser> mdb(mdb_open(path, MDB_NOFLAGS));
    if (!mdb)
        throw AccessRefusal{AccessRefusal::Code::NotAccess, {}};
    // Jet writes whole pages: a file cut anywhere else is cut short.
    struct stat st {};
    if (::stat(path, &st) != 0 || mdb->fmt->pg_size <= 0 || st.st_size % mdb->fmt->pg_size != 0)
        throw AccessRefusal{AccessRefusal::Code::Damaged, {}};
    UseConverters(mdb.get());
    mdb_set_bind_size(mdb.get(), kBindSize);
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        throw AccessRefusal{AccessRefusal::Code::NoCatalog, {}};
    SourceFile file;
    file.kind = SourceFile::Kind::Access;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry))
            continue;
        file.tables.push_back(ReadTable(entry));
    }
    if (file.tables.empty())
        throw AccessRefusal{AccessRefusal::Code::NoTables, {}};
    return file;
}

}  // namespace importing
