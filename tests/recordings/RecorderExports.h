#ifndef RECORDEREXPORTS_H
#define RECORDEREXPORTS_H

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

// Recordings as recorders export them, made from short streams that
// ffmpeg encodes, for formats ffmpeg does not write.
class RecorderExports {
public:
    static bool ffmpeg(const QStringList &arguments);

    // Pictures of 640x360 at 25 a second, a key every two seconds, each
    // showing its number as counter.k5 does; Annex B with an access unit
    // delimiter before every picture.
    static bool counterStream(const QString &path, int seconds, bool h265);

    // An AVI of the first `pictures` pictures of `annexB` (25 a second),
    // cut as a power loss leaves it: without the index at its end.
    static bool cutAvi(const QString &annexB, const QString &path, int pictures);

    // The bytes of `dhav` up to the middle of its frame `picture`.
    static QByteArray cutInside(const QByteArray &dhav, int picture);

    // ffmpeg writes no date chunk into an AVI: one goes in the place of the
    // padding its muxer leaves in the header.
    static bool putAviDate(const QString &path, const QByteArray &text);

    // A recorder's own format, as libavformat's "dhav" demuxer reads it:
    // each picture of `annexB` (H.264 or H.265, a delimiter before each) in
    // a frame of its own, which carries the recorder's date and time. From
    // picture `gapAt` on, the dates jump `gapSeconds` ahead, as when a
    // recorder stops between two motions. `withSound`: a frame of A-law
    // sound before each picture, as the recorder's microphone gives it.
    static QByteArray dhav(const QByteArray &annexB, const QDateTime &wallStart, int perSecond, QSize size,
                           bool h265 = false, int gapAt = -1, int gapSeconds = 0, bool withSound = false);
};

#endif
