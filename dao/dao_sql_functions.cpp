#include "dao/dao_internal.h"
#include "dao/name_match.h"

#include <unicode/normalizer2.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace dao {

namespace {

// The one text argument of a SQL function, as stored (UTF-8) and as UTF-16
// for ICU. Converted here into the connection's buffer: SQLite's own UTF-16
// conversion allocates per call, and the functions run once per row. False
// when the result is settled already: NULL for NULL, or out of memory.
struct TextArgument {
    const char *utf8 = nullptr;
    int bytes = 0;
    const UChar *text = nullptr;
    int32_t length = 0;
};

bool utf8Argument(sqlite3_context *ctx, sqlite3_value *arg, TextArgument &out)
{
    if (sqlite3_value_type(arg) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return false;
    }
    out.utf8 = reinterpret_cast<const char *>(sqlite3_value_text(arg));
    if (!out.utf8) {
        sqlite3_result_error_nomem(ctx);
        return false;
    }
    out.bytes = sqlite3_value_bytes(arg);
    return true;
}

bool utf16Argument(sqlite3_context *ctx, Connection &conn, TextArgument &out)
{
    // A UTF-8 text never has more UTF-16 units than bytes.
    auto &buffer = conn.textBuffer;
    if (buffer.size() < std::size_t(out.bytes) + 1)
        buffer.resize(std::size_t(out.bytes) + 1);
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(buffer.data(), int32_t(buffer.size()), &out.length, out.utf8, out.bytes, 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status)) {
        sqlite3_result_error(ctx, (std::string("text argument: ") + u_errorName(status)).c_str(), -1);
        return false;
    }
    out.text = buffer.data();
    return true;
}

bool textArgument(sqlite3_context *ctx, sqlite3_value *arg, Connection &conn, TextArgument &out)
{
    return utf8Argument(ctx, arg, out) && utf16Argument(ctx, conn, out);
}

void collationKeyFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *conn = static_cast<Connection *>(sqlite3_user_data(ctx));
    TextArgument arg;
    if (!textArgument(ctx, argv[0], *conn, arg))
        return;
    const UChar *text = arg.text;
    const int32_t length = arg.length;
    UCollator *collator = conn->collation();
    if (!collator) {
        sqlite3_result_error(ctx, ("no collation for locale " + conn->icuLocale).c_str(), -1);
        return;
    }
    auto &buffer = conn->keyBuffer;
    if (buffer.size() < 256)
        buffer.resize(256);
    int32_t size = ucol_getSortKey(collator, text, length, buffer.data(), int32_t(buffer.size()));
    if (size > int32_t(buffer.size())) {
        buffer.resize(size);
        size = ucol_getSortKey(collator, text, length, buffer.data(), int32_t(buffer.size()));
    }
    if (size <= 0) {
        sqlite3_result_error(ctx, "collation_key: no sort key for the text", -1);
        return;
    }
    sqlite3_result_blob(ctx, buffer.data(), size, SQLITE_TRANSIENT);
}

void foldFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *conn = static_cast<Connection *>(sqlite3_user_data(ctx));
    TextArgument arg;
    if (!utf8Argument(ctx, argv[0], arg))
        return;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status)) {
        sqlite3_result_error(ctx, "fold: no NFKC case folding data", -1);
        return;
    }
    // Most texts are folded already; hand those back unchanged, in the
    // stored encoding, so that instr() need not convert them again. Checked
    // on the UTF-8 itself: this runs once per row of a filter search.
    if (folding->isNormalizedUTF8(icu::StringPiece(arg.utf8, arg.bytes), status) && U_SUCCESS(status)) {
        sqlite3_result_text(ctx, arg.utf8, arg.bytes, SQLITE_TRANSIENT);
        return;
    }
    if (!utf16Argument(ctx, *conn, arg))
        return;
    const UChar *text = arg.text;
    const int32_t length = arg.length;
    const UNormalizer2 *cFolding = unorm2_getNFKCCasefoldInstance(&status);
    if (U_FAILURE(status)) {
        sqlite3_result_error(ctx, "fold: no NFKC case folding data", -1);
        return;
    }
    auto &buffer = conn->foldBuffer;
    buffer.resize(std::max<std::size_t>(buffer.size(), std::size_t(length) * 2 + 16));
    status = U_ZERO_ERROR;
    int32_t size = unorm2_normalize(cFolding, text, length, buffer.data(), int32_t(buffer.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        buffer.resize(size);
        status = U_ZERO_ERROR;
        size = unorm2_normalize(cFolding, text, length, buffer.data(), int32_t(buffer.size()), &status);
    }
    if (U_FAILURE(status)) {
        sqlite3_result_error(ctx, (std::string("fold: ") + u_errorName(status)).c_str(), -1);
        return;
    }
    sqlite3_result_text16(ctx, buffer.data(), size * int(sizeof(UChar)), SQLITE_TRANSIENT);
}

// text folded as fold() folds it, in UTF-8: into out, or, when it is folded
// already, left where it is (out untouched, *same = true). False with the
// error set on ctx.
bool foldUtf8(sqlite3_context *ctx, Connection &conn, const char *utf8, int bytes, std::string &out, bool *same)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status)) {
        sqlite3_result_error(ctx, "fold: no NFKC case folding data", -1);
        return false;
    }
    *same = folding->isNormalizedUTF8(icu::StringPiece(utf8, bytes), status) && U_SUCCESS(status);
    if (*same)
        return true;
    TextArgument arg;
    arg.utf8 = utf8;
    arg.bytes = bytes;
    if (!utf16Argument(ctx, conn, arg))
        return false;
    status = U_ZERO_ERROR;
    const UNormalizer2 *cFolding = unorm2_getNFKCCasefoldInstance(&status);
    auto &buffer = conn.foldBuffer;
    buffer.resize(std::max<std::size_t>(buffer.size(), std::size_t(arg.length) * 2 + 16));
    int32_t size = U_FAILURE(status) ? 0
                                     : unorm2_normalize(cFolding, arg.text, arg.length, buffer.data(),
                                                        int32_t(buffer.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        buffer.resize(size);
        status = U_ZERO_ERROR;
        size = unorm2_normalize(cFolding, arg.text, arg.length, buffer.data(), int32_t(buffer.size()), &status);
    }
    int32_t length = 0;
    if (U_SUCCESS(status)) {
        out.resize(std::size_t(size) * 3 + 1);
        u_strToUTF8(out.data(), int32_t(out.size()), &length, buffer.data(), size, &status);
    }
    if (U_FAILURE(status)) {
        sqlite3_result_error(ctx, (std::string("fold: ") + u_errorName(status)).c_str(), -1);
        return false;
    }
    out.resize(std::size_t(length));
    return true;
}

// contains_folded(text, part): 1 when fold(text) contains fold(part), as
// instr(fold(text), fold(part)) > 0 would say, 0 when not, NULL for NULL. One
// call a row instead of two folds, a copy of the text and instr's counting of
// characters; the part, the same in every row, is folded once a statement.
void containsFoldedFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *conn = static_cast<Connection *>(sqlite3_user_data(ctx));
    TextArgument text, part;
    if (!utf8Argument(ctx, argv[0], text) || !utf8Argument(ctx, argv[1], part))
        return;
    std::unique_ptr<std::string> made;
    auto *needle = static_cast<std::string *>(sqlite3_get_auxdata(ctx, 1));
    if (!needle) {
        made = std::make_unique<std::string>();
        bool same = false;
        if (!foldUtf8(ctx, *conn, part.utf8, part.bytes, *made, &same))
            return;
        if (same)
            made->assign(part.utf8, std::size_t(part.bytes));
        needle = made.get();
    }
    bool same = false;
    if (!foldUtf8(ctx, *conn, text.utf8, text.bytes, conn->foldedText, &same))
        return;
    const std::string_view haystack =
        same ? std::string_view(text.utf8, std::size_t(text.bytes)) : std::string_view(conn->foldedText);
    // Whole UTF-8 sequences never match in the middle of another, so bytes
    // contain bytes exactly when characters contain characters.
    sqlite3_result_int(ctx, haystack.find(*needle) != std::string_view::npos ? 1 : 0);
    // Last: SQLite may drop the kept part at once, before this returns.
    if (made)
        sqlite3_set_auxdata(ctx, 1, made.release(), [](void *p) { delete static_cast<std::string *>(p); });
}

// contains_name(name, part): 1 when the name filter finds part in name
// (dao::NameContains): the folded name contains the folded part, or, without
// blanks and with variant kanji in their common form, the one contains the
// other. The part is prepared once a statement.
struct NamePart {
    std::string folded;
    std::string loose;  // empty: part is blanks alone, looked for only as it stands
};

void containsNameFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *conn = static_cast<Connection *>(sqlite3_user_data(ctx));
    TextArgument text, part;
    if (!utf8Argument(ctx, argv[0], text) || !utf8Argument(ctx, argv[1], part))
        return;
    std::unique_ptr<NamePart> made;
    auto *needle = static_cast<NamePart *>(sqlite3_get_auxdata(ctx, 1));
    if (!needle) {
        made = std::make_unique<NamePart>();
        bool same = false;
        if (!foldUtf8(ctx, *conn, part.utf8, part.bytes, made->folded, &same))
            return;
        if (same)
            made->folded.assign(part.utf8, std::size_t(part.bytes));
        AppendLoose(made->folded, made->loose);
        needle = made.get();
    }
    bool same = false;
    if (!foldUtf8(ctx, *conn, text.utf8, text.bytes, conn->foldedText, &same))
        return;
    const std::string_view haystack =
        same ? std::string_view(text.utf8, std::size_t(text.bytes)) : std::string_view(conn->foldedText);
    bool found = haystack.find(needle->folded) != std::string_view::npos;
    if (!found && !needle->loose.empty()) {
        conn->looseText.clear();
        AppendLoose(haystack, conn->looseText);
        found = conn->looseText.find(needle->loose) != std::string::npos;
    }
    sqlite3_result_int(ctx, found ? 1 : 0);
    if (made)
        sqlite3_set_auxdata(ctx, 1, made.release(), [](void *p) { delete static_cast<NamePart *>(p); });
}

}  // namespace

UCollator *Connection::collation()
{
    if (!collator) {
        UErrorCode status = U_ZERO_ERROR;
        collator = ucol_open(icuLocale.c_str(), &status);
        if (U_FAILURE(status)) {
            ucol_close(collator);
            collator = nullptr;
        }
    }
    return collator;
}

void registerSqlFunctions(Connection &conn)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    detail::check(conn.db, sqlite3_create_function_v2(conn.db, "collation_key", 1, flags, &conn, collationKeyFunction,
                                                      nullptr, nullptr, nullptr));
    detail::check(
        conn.db, sqlite3_create_function_v2(conn.db, "fold", 1, flags, &conn, foldFunction, nullptr, nullptr, nullptr));
    detail::check(conn.db, sqlite3_create_function_v2(conn.db, "contains_folded", 2, flags, &conn,
                                                      containsFoldedFunction, nullptr, nullptr, nullptr));
    detail::check(conn.db, sqlite3_create_function_v2(conn.db, "contains_name", 2, flags, &conn, containsNameFunction,
                                                      nullptr, nullptr, nullptr));
}

}  // namespace dao
