// The floor of one velmiro --take-mail: a program linked with the same
// libraries that reads the mail on its standard input with GMime and ICU,
// cuts the five values and stores the customer with SQLite, in one
// transaction with the duplicate query. Exit 0 when it was stored.

#include <gmime/gmime.h>

#include "bench/floors.h"

#include <QCoreApplication>

#include <unicode/ucnv.h>

#include <cstdio>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    g_mime_init();
    QByteArray bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        bytes.append(buffer, qsizetype(n));
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), std::size_t(bytes.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    GMimeObject *body = message ? g_mime_message_get_body(message) : nullptr;
    if (!body || !GMIME_IS_PART(body))
        return 2;
    GMimeStream *memory = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(body)), memory);
    GByteArray *decoded = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
    const char *charset = g_mime_object_get_content_type_parameter(body, "charset");
    UErrorCode err = U_ZERO_ERROR;
    UConverter *cnv =
        ucnv_open(g_ascii_strcasecmp(charset, "ISO-2022-JP") == 0 ? "ISO_2022,locale=ja,version=1" : "UTF-8", &err);
    std::u16string text(decoded->len + 1, u'\0');
    const int length = ucnv_toUChars(cnv, reinterpret_cast<UChar *>(text.data()), int(text.size()),
                                     reinterpret_cast<const char *>(decoded->data), int(decoded->len), &err);
    ucnv_close(cnv);
    const std::array<QString, CustomerRecord::kFieldCount> keys{
        QStringLiteral("申込者名 = "), QStringLiteral("郵便番号 = "), QStringLiteral("都道府県 = "),
        QStringLiteral("ご 住 所 = "), QStringLiteral("電話番号 = ")};
    const CustomerRecord customer = bench::floors::Cut(QStringView(text.data(), length), keys, u'\n');
    const int stored = bench::floors::StoreAll("meibo.mdb", {customer});
    return stored == 1 ? 0 : 1;
}
