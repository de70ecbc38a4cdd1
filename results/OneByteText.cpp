/*
 * Asks Qt for the text of one byte in the locale and swaps the word after the number for the one
 * that follows 1 in that language. The swap happens only when the text is the number, a plain
 * space and a word listed in the table for the locale's language. Text of another shape, or with
 * an unlisted word, is returned as Qt made it.
 */
#include "OneByteText.h"

#include <QStringView>

namespace {

// The word Qt's data gives a language for every count of bytes, and the one
// that follows the number 1 there, where they differ: CLDR 42's unit
// patterns for one byte as ICU 72 holds them (scripts/one-byte-words.cpp
// prints this table from Qt's and ICU's data). A word not listed, as another
// Qt may have it, is left as it is.
struct OneByteWord {
    // Not a key on its own: Serbian has two rows, one in Latin and one in Cyrillic letters, and
    // the counted word tells them apart.
    QLocale::Language language;
    // Compared whole and exactly, so it must match Qt's word to the letter, case and invisible
    // characters included.
    const char16_t* counted;
    const char16_t* one;
};

constexpr OneByteWord OneByteWords[] = {
    {QLocale::Armenian, u"բայթեր", u"բայթ"},
    {QLocale::Asturian, u"bytes", u"byte"},
    {QLocale::Basque, u"byte-ak", u"byte"},
    {QLocale::Belarusian, u"байты", u"байт"},
    {QLocale::Bosnian, u"bajtovi", u"bajt"},
    {QLocale::Breton, u"oktedoù", u"okted"},
    {QLocale::Bulgarian, u"байтове", u"байт"},
    {QLocale::C, u"bytes", u"byte"},
    {QLocale::Catalan, u"bytes", u"byte"},
    {QLocale::Cebuano, u"mga byte", u"ka byte"},
    {QLocale::Cherokee, u"ᏗᏓᏍᎦᎵᎩ", u"ᎠᏍᎦᎳ"},
    {QLocale::Croatian, u"bajtovi", u"bajt"},
    {QLocale::Czech, u"bajty", u"bajt"},
    {QLocale::Danish, u"bytes", u"byte"},
    {QLocale::English, u"bytes", u"byte"},
    {QLocale::Estonian, u"baidid", u"bait"},
    {QLocale::Filipino, u"bytes", u"byte"},
    {QLocale::Finnish, u"tavut", u"tavu"},
    {QLocale::French, u"octets", u"octet"},
    {QLocale::Fulah, u"𞤶𞤫𞥅𞤼𞥆𞤭", u"𞤶𞤫𞥅𞤼𞥆𞤵"},
    {QLocale::Gaelic, u"baidht", u"bhaidht"},
    {QLocale::Galician, u"bytes", u"byte"},
    {QLocale::German, u"Bytes", u"Byte"},
    {QLocale::Hausa, u"bytes", u"byte"},
    {QLocale::Hindi, u"bytes", u"byte"},
    {QLocale::Interlingua, u"bytes", u"byte"},
    {QLocale::Irish, u"bearta", u"bheart"},
    {QLocale::Kaingang, u"byte ag", u"byte"},
    {QLocale::Kannada, u"ಬೈಟ್\u200cಗಳು", u"ಬೈಟ್\u200c"},
    {QLocale::Latvian, u"baiti", u"baits"},
    {QLocale::Lithuanian, u"baitai", u"baitas"},
    {QLocale::Luxembourgish, u"Bytes", u"Byte"},
    {QLocale::Macedonian, u"бајти", u"бајт"},
    {QLocale::NigerianPidgin, u"Bait-dẹm", u"Bait"},
    {QLocale::Pashto, u"بايټس", u"بايټ"},
    {QLocale::Polish, u"bajty", u"bajt"},
    {QLocale::Portuguese, u"bytes", u"byte"},
    {QLocale::Romanian, u"byți", u"byte"},
    {QLocale::Romansh, u"bytes", u"byte"},
    {QLocale::Russian, u"байты", u"байт"},
    {QLocale::Sardinian, u"bytes", u"byte"},
    {QLocale::Serbian, u"bajtovi", u"bajt"},
    {QLocale::Serbian, u"бајтови", u"бајт"},
    {QLocale::Sindhi, u"بائيٽز", u"بائيٽ"},
    {QLocale::Slovak, u"bajty", u"bajt"},
    {QLocale::Somali, u"beytis", u"beyt"},
    {QLocale::Spanish, u"bytes", u"byte"},
    {QLocale::Tamil, u"பைட்கள்", u"பைட்"},
    {QLocale::Telugu, u"బైట్\u200cలు", u"బైట్"},
    {QLocale::Ukrainian, u"байти", u"байт"},
    {QLocale::UpperSorbian, u"bytey", u"byte"},
    {QLocale::Welsh, u"beitiau", u"beit"},
    {QLocale::Zulu, u"bytes", u"i-byte"},
};

}  // namespace

QString oneByteText(const QLocale& locale) {
    const QString text = locale.formattedDataSize(1, 1, QLocale::DataSizeIecFormat);
    // Written with the locale's own digits, as in the text above, so that the prefix test also
    // holds where 1 is not an ASCII digit.
    const QString number = locale.toString(1);
    if (!text.startsWith(number + u' ')) return text;
    // For English, "1 bytes" has a number of length 1, so the view starts at 2 and holds "bytes";
    // the row found then gives "1 byte". The view points into `text`, which must stay alive and
    // unchanged while the table is searched.
    const QStringView counted = QStringView(text).mid(number.size() + 1);
    for (const OneByteWord& word : OneByteWords)
        if (word.language == locale.language() && counted == QStringView(word.counted))
            return number + u' ' + QString::fromUtf16(word.one);
    return text;
}
