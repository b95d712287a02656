#pragma once

// The data layer's text rules for rows the program reads from elsewhere (a
// server): the UTF-8 a value is stored as, the sort key of the list's order,
// and the filters' matching, each giving what the SQL of a file gives, so
// that every engine lists the same lines for the same rows.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dao {

// The UTF-8 a value is stored and bound as: half a surrogate pair becomes
// U+FFFD, as in the windows (QString::toUtf8 would write '?').
QByteArray StoredUtf8(const QString &value);

// fold() of a UTF-8 text (NFKC with case folding), in UTF-8: a view of text
// itself when it is folded already (the common case), else of out. Throws
// dao::Error when ICU cannot fold.
std::string_view FoldUtf8(std::string_view text, std::string &out);

// Sort keys under a language, as collation_key() makes them in a database of
// that language (0x0411: Japanese). Keys compare as byte strings (memcmp,
// then length). Throws dao::Error when ICU has no collation for it.
class SortKeys {
public:
    explicit SortKeys(std::uint32_t langId = 0x0411);
    ~SortKeys();
    SortKeys(const SortKeys &) = delete;
    SortKeys &operator=(const SortKeys &) = delete;
    void Append(QByteArrayView utf8, QByteArray &keys);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A list filter's text, prepared once: whether a stored value passes the
// filter as the list query's WHERE decides it (contains_folded(), or the name
// filter's rule), for values at hand.
class TextFilter {
public:
    enum class Rule { Folded, Name };
    TextFilter(Rule rule, const QString &part);
    ~TextFilter();
    TextFilter(const TextFilter &) = delete;
    TextFilter &operator=(const TextFilter &) = delete;
    // value in UTF-8; a missing value (SQL NULL) passes no filter.
    bool Passes(QByteArrayView utf8);

private:
    Rule rule_;
    bool none_ = false;  // a part that folds to nothing finds no one
    std::string folded_;
    std::string loose_;
    std::string buffer_;
    std::string looseValue_;
};

}  // namespace dao
