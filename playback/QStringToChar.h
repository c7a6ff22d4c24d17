#ifndef QSTRINGTOCHAR_H
#define QSTRINGTOCHAR_H

#include <QString>

// A newly allocated NUL-terminated copy of text in the locale encoding
// (UTF-8, set at start-up). The caller releases it with delete[].
char *QStringToChar(const QString &text);

#endif
