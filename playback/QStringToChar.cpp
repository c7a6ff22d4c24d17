/*
 * Encodes the text, then copies the bytes out of the temporary array.
 */
#include "QStringToChar.h"

#include <QTextCodec>

#include <cstring>

char *QStringToChar(const QString &text)
{
    const QByteArray bytes = QTextCodec::codecForLocale()->fromUnicode(text);
    // Sized in encoded bytes, not characters: "é" in UTF-8 needs three.
    char *buffer = new char[bytes.size() + 1];
    std::memcpy(buffer, bytes.constData(), bytes.size());
    buffer[bytes.size()] = '\0';
    return buffer;
}
