#include "NewMedia.h"

#include "K5_PlaySDK.h"
#include "QStringToChar.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <deque>
#include <mutex>

namespace {

// Every press gives one file. A press is tied to the first picture the
// component announces after it, which it announces at once when asked
// (SetDisplayCallBack): the picture on screen. A conversion that fails is
// tried again on that picture, and only after that on a later one.
struct DemandePhoto {
    QString nom;
    bool liee = false;
    int32_t image[7] = {};
    int32_t heure = 0; // the clock of that picture
    int essais = 0;
};
constexpr int EssaisSurLaMemeImage = 3;

// Shared between SnapChat and the component's thread.
std::mutex snapMutex;
std::deque<DemandePhoto> snapDemandes;
bool snapEcriture = false; // the callback is writing a picture

QDateTime heureAffichee(int32_t port)
{
    return QDateTime::fromSecsSinceEpoch(K5_MP4Play_GetPlayedOSDTime(port)).toLocalTime();
}

} // namespace

NewMedia::NewMedia(MyController *controller) : QWidget(nullptr), controller(controller)
{
    {
        std::lock_guard<std::mutex> lock(snapMutex);
        snapDemandes.clear();
    }
    // The first port handed out is the probe port.
    probePort = K5_MP4Play_GetFreePort();
    playPort = K5_MP4Play_GetFreePort();
}

QString NewMedia::DossierPhotos()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/TarnelPlayer");
}

void NewMedia::SnapChat(QString nom)
{
    nom.chop(3);
    bool ecriture;
    {
        std::lock_guard<std::mutex> lock(snapMutex);
        snapDemandes.push_back(DemandePhoto{nom});
        ecriture = snapEcriture;
    }
    const QDateTime heure = heureAffichee(playPort);
    qDebug().noquote() << "OSD TIME " + QLocale::system().toString(heure, QLocale::LongFormat);
    qDebug().noquote() << "OSD TIME " + heure.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
    // During a write the callback asks for the next picture itself when it
    // is done: the press does not wait for the write.
    if (!ecriture)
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
    {
        std::lock_guard<std::mutex> lock(snapMutex);
        if (snapDemandes.empty() || snapEcriture)
            return;
    }
    const int32_t heureImage = K5_MP4Play_GetPlayedOSDTime(port);
    DemandePhoto demande;
    {
        std::lock_guard<std::mutex> lock(snapMutex);
        if (snapDemandes.empty())
            return;
        DemandePhoto &premiere = snapDemandes.front();
        if (!premiere.liee) {
            const int32_t image[7] = {a2, a3, a4, a5, a6, a7, a8};
            std::copy(std::begin(image), std::end(image), premiere.image);
            premiere.heure = heureImage;
            premiere.liee = true;
        }
        demande = premiere;
        snapEcriture = true;
    }
    // Encoding and writing take a while; a press meanwhile must not wait.
    const QDateTime heure = QDateTime::fromSecsSinceEpoch(demande.heure).toLocalTime();
    const QString dossier = NewMedia::DossierPhotos();
    const QString chemin = NewMedia::NomLibre(dossier + QLatin1Char('/') + demande.nom + QLatin1Char('_')
                                              + heure.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")));
    // A fresh account may have no pictures folder yet.
    QDir().mkpath(dossier);
    char *cheminJpeg = QStringToChar(chemin);
    const int32_t *image = demande.image;
    const bool ecrit =
        K5_MP4Play_ConvertToJpgFileEx(image[0], image[1], image[2], image[3], image[4], image[5], image[6], cheminJpeg)
        != 0;
    delete[] cheminJpeg;
    bool suivante = false;
    {
        std::lock_guard<std::mutex> lock(snapMutex);
        snapEcriture = false;
        if (ecrit) {
            snapDemandes.pop_front();
            suivante = !snapDemandes.empty();
        } else if (++snapDemandes.front().essais >= EssaisSurLaMemeImage) {
            // The picture is no longer to be had (another file is playing):
            // the next one it is.
            snapDemandes.front().liee = false;
            snapDemandes.front().essais = 0;
        }
    }
    // Presses made during the write: the picture on screen now.
    if (suivante)
        K5_MP4Play_SetDisplayCallBack(port, SnapDisplayCallBack);
}
