#include "bench/server_floors.h"

#include "bench/floors.h"

#include <libpq-fe.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bench::server {

struct Floor::State {
    PGconn *conn = nullptr;
    UCollator *collator = nullptr;
    ~State()
    {
        PQfinish(conn);
        ucol_close(collator);
    }
};

namespace {

constexpr char kInsert[] = R"(INSERT INTO meibo ("申込者名", "郵便番号", "都道府県", "住所", "電話番号") )"
                           R"(VALUES ($1, $2, $3, $4, $5) ON CONFLICT ("申込者名", "住所", "電話番号") DO NOTHING)";
constexpr char kSelect[] =
    R"(SELECT id, "申込者名", "郵便番号", "都道府県", "住所", "電話番号" FROM meibo ORDER BY id)";

}  // namespace

Floor::Floor(const QString &connection) : state_(std::make_unique<State>())
{
    state_->conn = PQconnectdb((connection + QStringLiteral(" client_encoding=UTF8")).toUtf8().constData());
    if (PQstatus(state_->conn) != CONNECTION_OK)
        throw std::runtime_error(std::string("floor connection: ") + PQerrorMessage(state_->conn));
    UErrorCode status = U_ZERO_ERROR;
    state_->collator = ucol_open("ja", &status);
    if (U_FAILURE(status))
        throw std::runtime_error("no ICU collator for ja");
}

Floor::~Floor() = default;

void Floor::Run(const char *sql)
{
    PGresult *r = PQexec(state_->conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string message = PQresultErrorMessage(r);
    PQclear(r);
    if (!ok)
        throw std::runtime_error("floor statement: " + message);
}

bool Floor::Paste(const CustomerRecord &c)
{
    std::array<QByteArray, CustomerRecord::kFieldCount> values;
    const char *params[CustomerRecord::kFieldCount];
    int lengths[CustomerRecord::kFieldCount];
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = c[i].toUtf8();
        params[i] = values[i].constData();
        lengths[i] = int(values[i].size());
    }
    PGresult *r = PQexecParams(state_->conn, kInsert, 5, nullptr, params, lengths, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const bool stored = ok && std::strcmp(PQcmdTuples(r), "1") == 0;
    PQclear(r);
    if (!ok)
        throw std::runtime_error(std::string("floor insert: ") + PQerrorMessage(state_->conn));
    return stored;
}

std::vector<QString> Floor::List()
{
    PGresult *r = PQexec(state_->conn, kSelect);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        PQclear(r);
        throw std::runtime_error(std::string("floor list: ") + PQerrorMessage(state_->conn));
    }
    const int rows = PQntuples(r);
    static constexpr std::string_view kBetween = " : ";
    static constexpr std::string_view kPhone = "\u3000電話番号\uFF1A";
    std::vector<QString> lines;
    lines.reserve(std::size_t(rows));
    std::vector<uint8_t> keys;
    std::vector<std::size_t> keyStart;
    std::vector<UChar> name;
    std::string buffer;
    const auto column = [r](int row, int i) {
        return std::string_view(PQgetvalue(r, row, i), std::size_t(PQgetlength(r, row, i)));
    };
    for (int row = 0; row < rows; ++row) {
        const std::string_view n = column(row, 1);
        name.resize(n.size() + 1);
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(name.data(), int32_t(name.size()), &length, n.data(), int32_t(n.size()), &status);
        const std::size_t at = keys.size();
        keys.resize(at + 256);
        int32_t size = ucol_getSortKey(state_->collator, name.data(), length, keys.data() + at, 256);
        if (size > 256) {
            keys.resize(at + std::size_t(size));
            size = ucol_getSortKey(state_->collator, name.data(), length, keys.data() + at, size);
        }
        keys.resize(at + std::size_t(size));
        keyStart.push_back(at);
        buffer.clear();
        buffer.append(n).append(kBetween).append(column(row, 2)).append(kBetween);
        buffer.append(column(row, 3)).append(column(row, 4)).append(kPhone).append(column(row, 5));
        lines.push_back(QString::fromUtf8(buffer.data(), qsizetype(buffer.size())));
    }
    PQclear(r);
    keyStart.push_back(keys.size());
    return floors::SortedByKeys(lines, keys, keyStart);
}

}  // namespace bench::server
