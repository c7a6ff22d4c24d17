#include "NewMedia.h"

#include "K5_PlaySDK.h"
#include "QStringToChar.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <mutex>

namespace {

// Shared between SnapChat and the component's thread. Each request has a
// number, so that a write that ends after a newer request leaves the newer
// one pending.
std::mutex snapMutex;
QString snapName = QStringLiteral("name");
bool snapPending = false;
unsigned snapRequest = 0;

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
        ++snapRequest;
    }
    const QDateTime heure = heureAffichee(playPort);
    qDebug().noquote() << "OSD TIME " + QLocale::system().toString(heure, QLocale::LongFormat);
    qDebug().noquote() << "OSD TIME " + heure.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
    K5_MP4Play_SetDisplayCallBack(playPort, SnapDisplayCallBack);
}

QString NewMedia::NomLibre(const QString &base)
{
    // Names have one-second resolution, and the clock repeats an hour when
    // summer time ends: an earlier snapshot is never replaced.
    QString chemin = base + QStringLiteral(".jpg");
    for (int n = 2; QFileInfo::exists(chemin); ++n)
        chemin = base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".jpg");
    return chemin;
}

void SnapDisplayCallBack(int32_t port, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                         int32_t a8)
{
    QString nom;
    unsigned demande;
    {
        std::lock_guard<std::mutex> lock(snapMutex);
        if (!snapPending)
            return;
        nom = snapName;
        demande = snapRequest;
    }
    // Encoding and writing take a while; a press meanwhile must not wait.
    const QDateTime heure = heureAffichee(port);
    const QString dossier = NewMedia::DossierPhotos();
    const QString chemin = NewMedia::NomLibre(dossier + QLatin1Char('/') + nom + QLatin1Char('_')
                                              + heure.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")));
    // A fresh account may have no pictures folder yet.
    QDir().mkpath(dossier);
    char *cheminJpeg = QStringToChar(chemin);
    const int32_t ecrit = K5_MP4Play_ConvertToJpgFileEx(a2, a3, a4, a5, a6, a7, a8, cheminJpeg);
    delete[] cheminJpeg;
    if (ecrit == 0)
        return;
    std::lock_guard<std::mutex> lock(snapMutex);
    if (snapRequest == demande)
        snapPending = false;
}
