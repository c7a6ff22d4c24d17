#include "NewMedia.h"

#include "K5_PlaySDK.h"
#include "QStringToChar.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <mutex>

namespace {

// Shared between SnapChat and the component's thread.
std::mutex snapMutex;
QString snapName = QStringLiteral("name");
bool snapPending = false;

QDateTime heureAffichee(int32_t port)
{
    return QDateTime::fromSecsSinceEpoch(K5_MP4Play_GetPlayedOSDTime(port)).toLocalTime();
}

} // namespace

NewMedia::NewMedia(MyController *controller) : QWidget(nullptr), controller(controller)
{
    // The first port handed out is the probe port.
    probePort = K5_MP4Play_GetFreePort();
    playPort = K5_MP4Play_GetFreePort();
}

QString NewMedia::DossierPhotos()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/TarnelPlayer");
}

void NewMedia::SnapChat(QString name)
{
    name.chop(3);
    {
        std::lock_guard<std::mutex> lock(snapMutex);
        snapName = name;
        snapPending = true;
    }
    const QDateTime heure = heureAffichee(playPort);
    qDebug().noquote() << "OSD TIME " + QLocale::system().toString(heure, QLocale::LongFormat);
    qDebug().noquote() << "OSD TIME " + heure.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
    K5_MP4Play_SetDisplayCallBack(playPort, SnapDisplayCallBack);
}

void SnapDisplayCallBack(int32_t port, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                         int32_t a8)
{
    // Held for the whole attempt: a new request waits for it, and then
    // replaces the name of a request that is still pending.
    std::lock_guard<std::mutex> lock(snapMutex);
    if (!snapPending)
        return;
    const QDateTime heure = heureAffichee(port);
    const QString dossier = NewMedia::DossierPhotos();
    const QString chemin =
        dossier + QLatin1Char('/') + snapName + QLatin1Char('_') + heure.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".jpg");
    // A fresh account may have no pictures folder yet.
    QDir().mkpath(dossier);
    char *cheminJpeg = QStringToChar(chemin);
    const int32_t ecrit = K5_MP4Play_ConvertToJpgFileEx(a2, a3, a4, a5, a6, a7, a8, cheminJpeg);
    delete[] cheminJpeg;
    if (ecrit != 0)
        snapPending = false;
}
