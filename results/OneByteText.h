#pragma once

#include <QLocale>
#include <QString>

/// One byte in `locale`'s words: "1 byte", "1 Byte", "1 octet".
/// QLocale::formattedDataSize() gives every count below 1 KiB the one word
/// of its data ("1 bytes", "1 Bytes", "1 octets"); here the number 1 takes
/// the word its language puts after it, where that is another.
QString oneByteText(const QLocale& locale);
