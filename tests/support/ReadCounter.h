#ifndef READCOUNTER_H
#define READCOUNTER_H

#include <QFile>

// Bytes this process has read through system calls so far: what an open
// costs on a slow disk, whatever reads them.
inline qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

#endif
