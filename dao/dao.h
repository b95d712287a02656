#pragma once

// A small data-access layer in the shape of the classic DBEngine / Workspace /
// Database / Recordset objects, over SQLite. Handles are move-only; releasing
// the last one closes what it holds, so no engine handle outlives its owner.
// A database and its row sets are used by one thread at a time.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dao {

// Every failure of the data layer. code() is the SQLite result code, or
// kLayerError for checks the layer makes itself (closed handle, size, ...).
class Error : public std::runtime_error {
public:
    static constexpr int kLayerError = -1;
    static constexpr int kValueTooLong = -2;  // Update: a value longer than its column's size
    static constexpr int kNoSuchFile = -3;    // OpenDatabase: no file of that name
    Error(int code, const std::string &message);
    int code() const noexcept { return code_; }
    // Another connection held a lock the operation needed, past the busy timeout.
    bool IsBusy() const noexcept;
    // The file is no database (not one, empty, or no regular file).
    bool IsNotADatabase() const noexcept;
    // The file is a database that cannot be worked on here: it is damaged, or
    // its schema needs what this program lacks (a collation, a function).
    bool IsUnreadable() const noexcept;
    // The disk (or the user's quota on it) is full.
    bool IsFull() const noexcept;

private:
    int code_;
};

constexpr int dbText = 10;  // column type "text"

// Stored UTF-8 as text. Unlike QString::fromUtf8 it keeps a leading U+FEFF,
// which in a stored value is a character, not a byte order mark.
QString TextFromUtf8(QByteArrayView utf8);

// The characters of text as a column's size counts them, and as a user does:
// code points, a surrogate pair being one and half of one (stored as U+FFFD)
// one too.
qsizetype CharacterCount(QStringView text);

// name as SQL writes an identifier: in double quotes, each one doubled.
QString QuotedIdentifier(QStringView name);

struct Connection;  // engine handles: dao_internal.h
struct RecordsetImpl;

// A column definition, made by TableDef::CreateField.
struct Field {
    QString name;
    int type = dbText;
    int size = 0;
};

class TableDef {
public:
    class FieldList {
    public:
        void Append(const Field &field);
        const std::vector<Field> &items() const { return items_; }

    private:
        std::vector<Field> items_;
    };

    explicit TableDef(QString name = {});
    const QString &Name() const { return name_; }
    Field CreateField(const QString &name, int type, int size) const;
    FieldList &Fields() { return fields_; }
    const FieldList &Fields() const { return fields_; }

private:
    QString name_;
    FieldList fields_;
};

class Recordset {
public:
    // Proxy for one column of the current (or new) row, looked up by name.
    class FieldRef {
    public:
        QString Value() const;      // a missing value reads as empty text
        bool IsNull() const;        // the value is missing (SQL NULL, or not set on a new row)
        qint64 Int64Value() const;  // the value as a whole number (a row id), 0 when it is none
        // The current row's value as stored, in UTF-8, without converting it:
        // valid until the row set moves or closes. Empty for a missing value.
        // Not for a row begun with AddNew.
        QByteArrayView Utf8() const;
        void SetValue(const QString &value);
        FieldRef &operator=(const QString &value)
        {
            SetValue(value);
            return *this;
        }

    private:
        friend class Recordset;
        FieldRef(Recordset *rs, int column) : rs_(rs), column_(column) {}
        Recordset *rs_;
        int column_;
    };

    Recordset();  // empty handle
    Recordset(Recordset &&) noexcept;
    Recordset &operator=(Recordset &&) noexcept;  // releases (closes) the old one
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;
    ~Recordset();  // closes if open; a row begun with AddNew and not stored is dropped

    bool IsOpen() const;
    long RecordCount() const;  // right after opening: 0 exactly when there is no row
    bool Eof() const;          // true once past the last row
    void MoveNext();
    FieldRef Fields(QStringView columnName);  // throws if there is no such column
    void AddNew();                            // table row sets only
    // Stores the new row. A value longer than its column's declared size is
    // refused (counted in characters); the new row then stays pending.
    void Update();
    void Close();

private:
    friend class Database;
    explicit Recordset(std::unique_ptr<RecordsetImpl> impl);
    std::unique_ptr<RecordsetImpl> impl_;
};

// What an opened database offers beyond plain SQL; an opening asks only for
// what its action uses.
struct OpenOptions {
    // The SQL functions, both passing NULL through:
    //   collation_key(text)  a BLOB that sorts like the text under the
    //                        database's locale (ORDER BY collation_key(col), rowid);
    //   fold(text)           the text without case and width differences (NFKC
    //                        case folding), for matching as a user would.
    //   contains_folded(text, part)  1 when fold(text) contains fold(part), else 0.
    //   contains_name(name, part)    1 when the name filter finds part in name
    //                        (name_match.h: also without blanks and variant kanji), else 0.
    bool sqlFunctions = true;
    // The file is a copy of the caller's own that nothing else opens or
    // changes: it is read only, without locks, and no journal or WAL beside it
    // is looked for (SQLite's immutable mode). Never for a file others use.
    bool privateCopy = false;
};

// What OverwriteDatabase keeps of the database it overwrites.
struct KeepOld {
    QString at;  // a new file that receives the old contents, whole and on disk
    // Runs once that file is complete and before anything of the old
    // database changes; a throw from it abandons the overwrite.
    std::function<void()> kept;
};

class Transaction;

class Database {
public:
    class TableDefList {
    public:
        void Append(const TableDef &def);  // creates the table in the file

    private:
        friend class Database;
        explicit TableDefList(Database *db) : db_(db) {}
        Database *db_;
    };

    Database() = default;  // empty handle
    Database(Database &&) noexcept;
    Database &operator=(Database &&) noexcept;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    ~Database();  // closes if still open

    bool IsOpen() const;
    TableDef CreateTableDef(const QString &name) const;
    TableDefList TableDefs() { return TableDefList(this); }
    // source: a table name (a row set that takes new rows) or a query text;
    // params are bound to ?1, ?2, ... as values, never spliced into the text.
    Recordset OpenRecordset(const QString &source, const QStringList &params = {});
    // Runs one statement that returns no rows (CREATE INDEX, ...); params as
    // for OpenRecordset. Gives the rows it inserted, changed or deleted.
    long Execute(const QString &sql, const QStringList &params = {});
    // Appends to keys what collation_key(text) gives in this database's
    // queries, for ordering rows in the program: keys compare as byte strings
    // (memcmp, then length). Appending lets a caller keep all rows' keys in
    // one buffer.
    void AppendSortKey(const QString &text, QByteArray &keys);
    void AppendSortKey(QByteArrayView utf8, QByteArray &keys);  // the same for stored UTF-8
    // The file has a table (not a view) of that name with that column. Reads
    // the schema; throws when it cannot be read (busy, not a database).
    bool HasColumn(QStringView table, QStringView column) const;
    // The 32-bit application_id in the file's header (0 unless set), read as
    // cheaply as SQLite reads it: inside a transaction it takes no lock.
    std::uint32_t ApplicationId();
    // The row id of the row this connection inserted last (0 before any).
    qint64 LastInsertRowId() const;
    void SetApplicationId(std::uint32_t id);
    // A copy of the database as last committed in a new file at to, on disk
    // when this returns; for a connection that holds the write lock and has
    // written nothing yet, so that nobody's change falls between the copy
    // and what it writes next. Fails, leaving no file, when one of that name
    // exists or anything goes wrong.
    void CopyCommitted(const QString &to);
    void Close();  // closes its row sets too; closing a closed database does nothing

private:
    friend class Workspace;
    friend class Transaction;
    std::shared_ptr<Connection> conn_;
};

// One write transaction: takes the write lock when made (waiting as long as
// the busy timeout), and undoes everything since unless committed.
class Transaction {
public:
    Transaction() = default;  // none
    explicit Transaction(Database &db);
    Transaction(Transaction &&) noexcept;
    Transaction &operator=(Transaction &&) noexcept;  // the old one is rolled back first
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    ~Transaction();  // rolls back if not committed

    bool IsActive() const;
    void Commit();  // on failure the transaction stays active, to be rolled back
    void Rollback();

private:
    std::shared_ptr<Connection> conn_;
};

class Workspace {
public:
    static constexpr int kDefaultBusyTimeoutMs = 2000;

    // How long a database opened afterwards waits for a lock held by another
    // connection before an operation fails.
    void SetBusyTimeout(int milliseconds);
    int BusyTimeout() const { return busyTimeoutMs_; }

    // An existing database file, open for reading and writing. Never creates one.
    Database OpenDatabase(const QString &path, const OpenOptions &options = {});
    // A new database file holding no table; fails and leaves the file untouched
    // when one of that name exists. locale: e.g. ";LANGID=0x0411;CP=932;COUNTRY=0".
    Database CreateDatabase(const QString &path, const QString &locale);

    // A copy of the database at from in a new file at to, made through SQLite's
    // online backup in one read transaction: the state of one moment, even
    // while another connection writes (a lock is waited for as everywhere).
    // The copy is on disk when this returns. Fails, leaving no file, when one
    // of that name exists or anything goes wrong.
    // The copy uses a rollback journal whatever journal mode from uses.
    void CopyDatabase(const QString &from, const QString &to);

    // Makes the database at path, a file nobody else uses, one with a
    // rollback journal (a copy of a WAL database asks for a WAL in its header).
    void UseRollbackJournal(const QString &path);

    // Writes the database at from into the existing database at to, through
    // SQLite's online backup into the open file: one write transaction of to,
    // so that to keeps its journal mode, its other connections see the new
    // contents at their next read, and a crash leaves to as it was (its own
    // journal or WAL undoes the unfinished write). Symbolic links are followed
    // as SQLite follows them. from must be a private copy of the caller's: it is
    // read as one (OpenOptions::privateCopy) and, where to uses a WAL and
    // another page size, rewritten to that page size first. With keep, the
    // old contents of to go into keep.at while to's write lock is held, so no
    // change of another program falls between the two. Throws dao::Error; to
    // is then unchanged.
    void OverwriteDatabase(const QString &from, const QString &to, const std::optional<KeepOld> &keep = {});

private:
    int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
};

class DBEngine {
public:
    static Workspace &Workspaces(int index);  // only index 0, the default workspace
};

}  // namespace dao
