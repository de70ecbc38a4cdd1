// Prints the table of results/OneByteText.cpp: for each language whose word
// for bytes in Qt's locale data ("bytes", "Bytes", "octets") is not the one
// that follows the number 1, the word that does, as CLDR's unit patterns
// in ICU's data have it ("1 byte", "1 Byte", "1 octet"). Not part of the
// build; run it again when Qt's or ICU's data change (libicu-dev):
//
//   g++ -std=c++20 -fPIC scripts/one-byte-words.cpp -o one-byte-words  (one line)
//       $(pkg-config --cflags --libs Qt6Core icu-i18n icu-uc)
//   ./one-byte-words
//
// A language is left out, and named on standard error, where ICU has no
// word of that language's own for one byte, where its word is in another
// script than Qt's, or where its locales disagree.

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numfmt.h>
#include <unicode/ures.h>
#include <unicode/uscript.h>

#include <QCoreApplication>
#include <QLocale>
#include <QMap>
#include <QMetaEnum>
#include <QSet>
#include <cstdio>
#include <memory>
#include <vector>

// Public in the library, declared in a header ICU does not install.
U_CAPI UResourceBundle* U_EXPORT2 ures_getByKeyWithFallback(const UResourceBundle* bundle,
                                                            const char* key, UResourceBundle* fill,
                                                            UErrorCode* status);

namespace {

icu::Locale icuLocale(const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    return icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
}

// The ICU locale whose data holds the pattern for one byte; empty where none
// does (ICU then falls back to its default locale's, or to the root's).
QString patternLocale(const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UResourceBundle*> path = {
        ures_open(U_ICUDATA_NAME "-unit", icuLocale(locale).getName(), &status)};
    for (const char* key : {"units", "digital", "byte", "one"})
        path.push_back(ures_getByKeyWithFallback(path.back(), key, nullptr, &status));
    const char* found = ures_getLocaleByType(path.back(), ULOC_ACTUAL_LOCALE, &status);
    const QString name = U_SUCCESS(status) && found ? QString::fromLatin1(found) : QString();
    for (UResourceBundle* bundle : path) ures_close(bundle);
    return name;
}

QString toQString(const icu::UnicodeString& text) {
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

// ICU's text of 1 byte, in words, less the number.
QString icuWordForOne(const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icuLocale(locale);
    icu::MeasureFormat format(where, UMEASFMT_WIDTH_WIDE, status);
    icu::Measure one(icu::Formattable(1.0), icu::MeasureUnit::createByte(status), status);
    icu::UnicodeString text;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    format.formatMeasures(&one, 1, text, position, status);
    std::unique_ptr<icu::NumberFormat> numbers(icu::NumberFormat::createInstance(where, status));
    icu::UnicodeString number;
    if (U_FAILURE(status)) return {};
    numbers->format(1.0, number);
    const QString words = toQString(text), digits = toQString(number);
    if (words.startsWith(digits)) return words.mid(digits.size()).trimmed();
    if (words.endsWith(digits)) return words.chopped(digits.size()).trimmed();
    return {};
}

// A word as a literal of UTF-16: characters that show nothing of their own
// (U+200C in Kannada) written out.
QString literal(const QString& word) {
    QString text;
    for (const QChar c : word)
        text += c.category() == QChar::Other_Format
                    ? QString("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'))
                    : QString(c);
    return "u\"" + text + '"';
}

int scriptOf(const QString& word) {
    UErrorCode status = U_ZERO_ERROR;
    for (const char32_t c : word.toUcs4()) {
        const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
        if (script != USCRIPT_COMMON && script != USCRIPT_INHERITED) return script;
    }
    return USCRIPT_COMMON;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    using Key = QPair<int, QString>;  // the language, Qt's word
    QMap<Key, QSet<QString>> words;
    QMap<Key, QStringList> locales;
    QStringList left;
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                          QLocale::AnyTerritory)) {
        const QString number = locale.toString(1);
        const QString text = locale.formattedDataSize(1, 1, QLocale::DataSizeIecFormat);
        if (!text.startsWith(number + u' ')) {
            left << locale.name() + ": " + text;
            continue;
        }
        const QString qtWord = text.mid(number.size() + 1);
        const QString one = icuWordForOne(locale);
        if (one.isEmpty() || one == qtWord) continue;
        const QString found = patternLocale(locale);
        // The C locale and hi_Latn take English data, in Qt and in CLDR.
        const bool own = found.section(u'_', 0, 0) == QLocale::languageToCode(locale.language()) ||
                         (found.startsWith(u"en") && qtWord == u"bytes");
        if (!own || scriptOf(one) != scriptOf(qtWord)) {
            left << locale.name() + ": " + qtWord + " / " + one + " (" +
                        (found.isEmpty() ? QString("no data") : found) + ")";
            continue;
        }
        const Key key(locale.language(), qtWord);
        words[key] << one;
        locales[key] << locale.name();
    }
    const QMetaEnum languages = QMetaEnum::fromType<QLocale::Language>();
    QStringList lines;
    for (auto entry = words.cbegin(); entry != words.cend(); ++entry) {
        if (entry.value().size() != 1) {
            left << locales[entry.key()].join(u' ') + ": " + entry.value().values().join(u" / ");
            continue;
        }
        lines << QString("    {QLocale::%1, %2, %3},")
                     .arg(QString::fromLatin1(languages.valueToKey(entry.key().first)),
                          literal(entry.key().second), literal(*entry.value().cbegin()));
    }
    lines.sort();
    for (const QString& line : lines) std::printf("%s\n", qPrintable(line));
    for (const QString& line : left) std::fprintf(stderr, "left out: %s\n", qPrintable(line));
    return 0;
}
