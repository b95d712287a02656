#include "dao/text_rules.h"

#include "dao/dao.h"
#include "dao/name_match.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <string_view>
#include <vector>

namespace dao {
namespace {

[[noreturn]] void Fail(const QString &message)
{
    throw Error(Error::kLayerError, message.toStdString());
}

const icu::Normalizer2 &Folding()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status) || !folding)
        Fail(QStringLiteral("no NFKC case folding data"));
    return *folding;
}

}  // namespace

std::string_view FoldUtf8(std::string_view text, std::string &out)
{
    const icu::Normalizer2 &folding = Folding();
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece piece(text.data(), int32_t(text.size()));
    if (folding.isNormalizedUTF8(piece, status) && U_SUCCESS(status))
        return text;
    out.clear();
    status = U_ZERO_ERROR;
    icu::StringByteSink<std::string> sink(&out);
    folding.normalizeUTF8(0, piece, sink, nullptr, status);
    if (U_FAILURE(status))
        Fail(QStringLiteral("fold: %1").arg(QLatin1String(u_errorName(status))));
    return out;
}

QByteArray StoredUtf8(const QString &value)
{
    const auto *chars = reinterpret_cast<const UChar *>(value.utf16());
    const auto length = int32_t(value.size());
    bool lone = false;
    for (int32_t i = 0; i < length && !lone; ++i) {
        if (U16_IS_LEAD(chars[i]) && i + 1 < length && U16_IS_TRAIL(chars[i + 1]))
            ++i;
        else
            lone = U16_IS_SURROGATE(chars[i]);
    }
    if (!lone)
        return value.toUtf8();
    QByteArray utf8(qsizetype(length) * 3, Qt::Uninitialized);
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), int32_t(utf8.size()), &written, chars, length, 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        Fail(QStringLiteral("cannot convert a text to UTF-8: %1").arg(QLatin1String(u_errorName(status))));
    utf8.truncate(written);
    return utf8;
}

struct SortKeys::State {
    UCollator *collator = nullptr;
    std::vector<UChar> text;
    ~State() { ucol_close(collator); }
};

SortKeys::SortKeys(std::uint32_t langId) : state_(std::make_unique<State>())
{
    // The locale a database of this language sorts by.
    std::string locale = "ja";
    if (langId != 0x0411) {
        char buffer[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uloc_getLocaleForLCID(langId, buffer, sizeof buffer, &status);
        if (U_FAILURE(status) || length <= 0 || length >= int32_t(sizeof buffer))
            Fail(QStringLiteral("no collation known for LANGID 0x%1").arg(langId, 4, 16, QLatin1Char('0')));
        locale.assign(buffer, std::size_t(length));
    }
    UErrorCode status = U_ZERO_ERROR;
    state_->collator = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status))
        Fail(QStringLiteral("no collation for locale %1").arg(QString::fromStdString(locale)));
}

SortKeys::~SortKeys() = default;

void SortKeys::Append(QByteArrayView utf8, QByteArray &keys)
{
    auto &text = state_->text;
    if (text.size() < std::size_t(utf8.size()) + 1)
        text.resize(std::size_t(utf8.size()) + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(text.data(), int32_t(text.size()), &length, utf8.data(), int32_t(utf8.size()), 0xFFFD,
                         nullptr, &status);
    if (U_FAILURE(status))
        Fail(QStringLiteral("sort key: %1").arg(QLatin1String(u_errorName(status))));
    const qsizetype at = keys.size();
    constexpr int32_t kGuess = 64;
    keys.resize(at + kGuess);
    int32_t size =
        ucol_getSortKey(state_->collator, text.data(), length, reinterpret_cast<uint8_t *>(keys.data() + at), kGuess);
    if (size > kGuess) {
        keys.resize(at + size);
        size = ucol_getSortKey(state_->collator, text.data(), length, reinterpret_cast<uint8_t *>(keys.data() + at),
                               size);
    }
    if (size <= 0) {
        keys.resize(at);
        Fail(QStringLiteral("no sort key for a text"));
    }
    keys.resize(at + size);
}

TextFilter::TextFilter(Rule rule, const QString &part) : rule_(rule)
{
    const QByteArray utf8 = StoredUtf8(part);
    std::string folded;
    folded_ = std::string(FoldUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())), folded));
    // As the list query's guard: the empty text is in every value, a text
    // that folds to nothing in none.
    none_ = !part.isEmpty() && folded_.empty();
    if (rule_ == Rule::Name)
        AppendLoose(folded_, loose_);
}

TextFilter::~TextFilter() = default;

bool TextFilter::Passes(QByteArrayView utf8)
{
    if (none_ || utf8.data() == nullptr)
        return false;
    const std::string_view haystack = FoldUtf8(std::string_view(utf8.data(), std::size_t(utf8.size())), buffer_);
    if (haystack.find(folded_) != std::string_view::npos)
        return true;
    // The name filter's second chance, as contains_name() gives it: without
    // blanks and with variant kanji in their common form; a part of blanks
    // alone only as it stands.
    if (rule_ != Rule::Name || loose_.empty())
        return false;
    looseValue_.clear();
    AppendLoose(haystack, looseValue_);
    return looseValue_.find(loose_) != std::string::npos;
}

}  // namespace dao
