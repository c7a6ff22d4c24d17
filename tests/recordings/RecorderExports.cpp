/*
 * Builds test recordings out of a synthetic picture counter. counterStream() has the ffmpeg
 * program encode raw H.264 or H.265 in which each picture shows its own number, with a delimiter
 * before each picture. That stream is the input for the two wrappers: dhav() splits it at the
 * delimiters and packs each picture into a DHAV frame with a wall-clock date, and cutAvi() copies
 * it into an AVI that breaks off early. putAviDate() and cutInside() then alter finished
 * recordings.
 */
#include "RecorderExports.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

namespace {

// Lowest byte first: 360 in two bytes gives 68 01 in hex.
void putLittleEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i)));
}

} // namespace

bool RecorderExports::ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    // False also when the program cannot be started or runs for more than a minute.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool RecorderExports::counterStream(const QString &path, int seconds, bool h265)
{
    // Ten blocks across the top half, the highest bit on the left, white for 1.
    QStringList blocks;
    // Block 0 changes every 512 pictures, block 9 at every one. Picture 5 is 0000000101, so blocks
    // 7 and 9 are white.
    for (int bit = 0; bit < 10; ++bit)
        blocks << QString("drawbox=x=%1:y=0:w=64:h=180:color=white:t=fill:enable='mod(floor(n/%2),2)'")
                      .arg(bit * 64)
                      .arg(1 << (9 - bit));
    QStringList arguments{"-f", "lavfi", "-i", QString("color=color=0x202020:size=640x360:rate=25:duration=%1").arg(seconds),
                          "-vf", blocks.join(','), "-pix_fmt", "yuv420p"};
    if (h265)
        arguments << "-c:v" << "libx265" << "-x265-params" << "keyint=50:bframes=0:log-level=error" << "-bsf:v"
                  << "hevc_metadata=aud=insert" << "-f" << "hevc";
    else
        arguments << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-g" << "50" << "-bsf:v"
                  << "h264_metadata=aud=insert" << "-f" << "h264";
    return ffmpeg(arguments << path);
}

// Writes the date over the start of the first JUNK chunk and shrinks that chunk by as much, so the
// file keeps its length and everything behind stays at its offset.
bool RecorderExports::putAviDate(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray avi = file.readAll();
    const int junk = avi.indexOf("JUNK");
    if (junk < 0)
        return false;
    const int size = int(qFromLittleEndian<quint32>(avi.constData() + junk + 4));
    QByteArray date("IDIT", 4);
    putLittleEndian(date, quint32(text.size()), 4);
    date.append(text);
    if (text.size() % 2)
        date.append('\0'); // chunks start on even bytes
    // A 26-byte text makes a 34-byte IDIT chunk. From a JUNK of 1000 bytes 966 remain, and 34 + 8
    // + 966 equals the 8 + 1000 replaced.
    const int rest = size - date.size();
    if (rest < 0)
        return false;
    date.append("JUNK", 4);
    putLittleEndian(date, quint32(rest), 4);
    date.append(QByteArray(rest, '\0'));
    avi.replace(junk, 8 + size, date);
    return file.seek(0) && file.write(avi) == avi.size();
}

bool RecorderExports::cutAvi(const QString &annexB, const QString &path, int pictures)
{
    const QString whole = path + ".whole";
    // A raw stream carries no timestamps of its own, so the rate has to come before the input.
    if (!ffmpeg({"-r", "25", "-i", annexB, "-c", "copy", "-f", "avi", whole}))
        return false;
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "packet=pos,size", "-of", "csv=p=0", whole});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return false;
    const QList<QByteArray> packets = probe.readAllStandardOutput().split('\n');
    const QList<QByteArray> last = packets.value(pictures - 1).split(',');
    QFile source(whole);
    QFile out(path);
    // With fewer packets than asked for, value() returns an empty line, which does not split into
    // two fields.
    if (last.size() != 2 || !source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    // Position plus size is the end of the last picture kept, whichever field is printed first.
    // The index that AVI puts behind the pictures is lost.
    const bool written = out.write(source.read(last[0].toLongLong() + last[1].toLongLong())) > 0;
    source.remove();
    return written;
}

// Counts frames from 0 and stops halfway through the chosen one: a frame from 1000 to 1600 is cut
// at 1300. The search is case-sensitive, so the closing "dhav" marks are passed over.
QByteArray RecorderExports::cutInside(const QByteArray &dhav, int picture)
{
    int at = -1;
    for (int i = 0; i <= picture; ++i)
        at = dhav.indexOf("DHAV", at + 1);
    const int end = dhav.indexOf("DHAV", at + 1);
    return dhav.left(at + ((end < 0 ? dhav.size() : end) - at) / 2);
}

QByteArray RecorderExports::dhav(const QByteArray &annexB, const QDateTime &wallStart, int perSecond, QSize size,
                                 bool h265, int gapAt, int gapSeconds, bool withSound)
{
    const QByteArray delimiter = h265 ? QByteArray("\0\0\1\x46", 4) : QByteArray("\0\0\1\x09", 4);
    QList<int> starts;
    // A start code may have a fourth, leading zero, which goes with the picture it opens.
    for (int at = annexB.indexOf(delimiter); at >= 0; at = annexB.indexOf(delimiter, at + 1))
        starts << (at > 0 && annexB[at - 1] == '\0' ? at - 1 : at);
    // The end of the data closes the last picture.
    starts << annexB.size();

    QByteArray out;
    for (int picture = 0; picture + 1 < starts.size(); ++picture) {
        const QByteArray unit = annexB.mid(starts[picture], starts[picture + 1] - starts[picture]);
        bool key = false;
        for (int at = unit.indexOf(QByteArray("\0\0\1", 3)); at >= 0 && at + 3 < unit.size();
             at = unit.indexOf(QByteArray("\0\0\1", 3), at + 3)) {
            const int type = h265 ? (uchar(unit[at + 3]) >> 1) & 0x3f : unit[at + 3] & 0x1f;
            // H.265 types 16 to 23 are random access pictures, H.264 type 5 is an IDR slice. A
            // byte of 0x65 gives 5, a key picture.
            key = key || (h265 ? type >= 16 && type <= 23 : type == 5);
        }
        QByteArray extension;
        if (key) {
            extension.append("\x82\0\0\0", 4);
            putLittleEndian(extension, quint32(size.width()), 2);
            putLittleEndian(extension, quint32(size.height()), 2);
            extension.append("\x81\0", 2);
            extension.append(char(h265 ? 0x0c : 0x02));
            extension.append(char(perSecond));
        }
        const int milliseconds = picture * 1000 / perSecond;
        // A negative gapAt means no gap. With 25 pictures a second and a gap of 10 seconds at
        // picture 50, picture 49 is at 1960 ms and picture 50 at 12000 ms.
        const qint64 jump = gapAt >= 0 && picture >= gapAt ? qint64(gapSeconds) * 1000 : 0;
        const QDateTime wall = wallStart.addMSecs(milliseconds + jump);
        const QDate d = wall.date();
        const QTime t = wall.time();
        // Six bits each for seconds and minutes, five for hours and days, four for months and six
        // for the year, which therefore has to lie between 2000 and 2063.
        const quint32 date = quint32(t.second()) | quint32(t.minute()) << 6 | quint32(t.hour()) << 12
                             | quint32(d.day()) << 17 | quint32(d.month()) << 22 | quint32(d.year() - 2000) << 26;
        const auto frame = [&out, date, milliseconds, jump, picture](char type, const QByteArray &extension,
                                                                    const QByteArray &payload) {
            // 24 bytes of header and 8 of trailer. The trailer repeats the length, so both must
            // change together.
            const quint32 length = quint32(24 + extension.size() + payload.size() + 8);
            out.append("DHAV", 4);
            out.append(type);
            out.append("\0\0\0", 3); // subtype, channel, frame subnumber
            putLittleEndian(out, quint32(picture), 4);
            putLittleEndian(out, length, 4);
            putLittleEndian(out, date, 4);
            // The millisecond counter has 16 bits and wraps: 66000 is written as 464.
            putLittleEndian(out, quint32(milliseconds + jump) & 0xffff, 2);
            out.append(char(extension.size()));
            out.append('\0'); // checksum, not read
            out.append(extension);
            out.append(payload);
            out.append("dhav", 4);
            putLittleEndian(out, length, 4);
        };
        // One channel of A-law at 8 kHz, a picture's worth of it.
        if (withSound)
            frame(char(0xf0), QByteArray("\x83\x01\x0e\x00", 4), QByteArray(8000 / perSecond, char(0xd5)));
        frame(char(key ? 0xfd : 0xfc), extension, unit);
    }
    return out;
}
