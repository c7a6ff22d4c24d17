#include "OpaqueListe.h"

#include "Chrono.h"
#include "K5_PlaySDK.h"
#include "MediaControl.h"
#include "MyController.h"
#include "MyQLabel.h"
#include "NewMedia.h"
#include "Styles.h"
#include "TitleBar.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalMapper>

namespace {

// The fixed level that a selection sets, whatever the volume slider shows.
const int32_t VolumeSelection = 32750;

QString numero(int index)
{
    return QStringLiteral("    ") + QString::number(index + 1);
}

// Arial in bold, sized in pixels like the boxes around its texts: a size
// in points grows with the screen's dots per inch and the text no longer
// fits its box. 15 and 16 pixels are what 11 and 12 points give at 96.
QFont policeGrasse(int pixels)
{
    QFont police(QStringLiteral("Arial"));
    police.setPixelSize(pixels);
    police.setBold(true);
    return police;
}

} // namespace

OpaqueListe::OpaqueListe(int, int hauteur, MyController *controller)
    : QWidget(nullptr), controller(controller), hauteur(hauteur)
{
    resize(290, hauteur - 150);
    setFixedWidth(290);
    setMouseTracking(true);

    zoneDefilement = new QScrollArea(this);
    zoneDefilement->setStyleSheet(StyleDefilement());
    conteneur = new QWidget;
    // The looks of the rows, which change with the playing entry.
    conteneur->setStyleSheet(SousAspect(StyleLigne(), "ligne") + SousAspect(StyleLigneSelectionnee(), "ligneLue")
                             + SousAspect(StyleFermerPisteLecture(), "fermer")
                             + SousAspect(StyleFermerPisteLectureA(), "fermerLue"));
    zoneDefilement->setWidget(conteneur);

    mapperNoms = new QSignalMapper(conteneur);
    mapperNumeros = new QSignalMapper(conteneur);
    mapperDurees = new QSignalMapper(conteneur);
    mapperFermer = new QSignalMapper(conteneur);

    auto *titre = new QLabel(QStringLiteral("Liste de lecture"), this);
    titre->setGeometry(85, 20, 120, 20);
    titre->setFont(policeGrasse(15));
    titre->setStyleSheet(QStringLiteral("QLabel { color: #3d3d3d }"));

    labelGlisser = new QLabel(QStringLiteral(" Ajouter video par \n  Glisser/Deposer "), this);
    labelGlisser->setGeometry(77, 60, 250, 300);
    labelGlisser->setFont(policeGrasse(16));
    labelGlisser->setStyleSheet(QStringLiteral("QLabel { color: #3d3d3d }"));

    setMouseTracking(true);
    zoneDefilement->move(5, 120);

    boutonAjouter = new QPushButton(QStringLiteral("Ajouter"), this);
    boutonAjouter->setObjectName(QStringLiteral("blabla"));
    boutonAjouter->setGeometry(55, 65, 110, 30);
    boutonAjouter->setStyleSheet(StyleLireFichier());
    boutonAjouter->setToolTip(QStringLiteral("Ajouter une vidéo au format k5"));

    boutonVider = new QPushButton(this);
    boutonVider->setGeometry(195, 65, 30, 30);
    boutonVider->setStyleSheet(StyleViderListe());
    boutonVider->setToolTip(QStringLiteral("Vider la liste"));
    boutonVider->setEnabled(false);

    setAcceptDrops(true);
    zoneDefilement->resize(280, hauteur - 270);

    connect(boutonAjouter, SIGNAL(clicked()), this, SLOT(OuvrirFichier()));
    connect(boutonVider, SIGNAL(clicked()), this, SLOT(Vider()));
    // Labels are mapped to themselves and their row is looked up at the
    // click: a removal then leaves the other rows' mappings alone.
    connect(mapperNoms, SIGNAL(mappedWidget(QWidget *)), this, SLOT(LigneChoisie(QWidget *)));
    connect(mapperNumeros, SIGNAL(mappedWidget(QWidget *)), this, SLOT(LigneChoisie(QWidget *)));
    connect(mapperDurees, SIGNAL(mappedWidget(QWidget *)), this, SLOT(LigneChoisie(QWidget *)));
    connect(mapperFermer, SIGNAL(mappedWidget(QWidget *)), this, SLOT(LigneFermee(QWidget *)));
}

bool OpaqueListe::eventFilter(QObject *watched, QEvent *event)
{
    // The first press of a double click removes the row, and the next row's
    // close mark moves under the pointer: the double click itself must not
    // remove that one too.
    return event->type() == QEvent::MouseButtonDblClick && listeFermer.contains(static_cast<MyQLabel *>(watched));
}

void OpaqueListe::LigneChoisie(QWidget *label)
{
    auto *l = static_cast<MyQLabel *>(label);
    for (const QList<MyQLabel *> *liste : {&listeNoms, &listeNumeros, &listeDurees}) {
        const int i = liste->indexOf(l);
        if (i >= 0) {
            mySelectedButton(i);
            return;
        }
    }
}

void OpaqueListe::LigneFermee(QWidget *label)
{
    const int i = listeFermer.indexOf(static_cast<MyQLabel *>(label));
    if (i >= 0)
        mySelectedButton2(i);
}

QString OpaqueListe::TexteDuree(int secondes)
{
    return QStringLiteral("     ") + Chrono::FormatTemps(secondes);
}

void OpaqueListe::OuvrirFichier()
{
#ifdef Q_OS_WIN
    const QString depart = QStringLiteral("C:\\");
#else
    const QString depart = QDir::homePath();
#endif
    const QString chemin = QFileDialog::getOpenFileName(this, tr("Open video"), depart, tr("Image Files (*.k5)"));
    if (chemin.isEmpty())
        return;
    AjouterFichier(QFileInfo(chemin).fileName(), chemin);
}

MyQLabel *OpaqueListe::nouveauLabel(const QString &texte, QSignalMapper *mapper, QList<MyQLabel *> &liste)
{
    auto *label = new MyQLabel;
    label->setText(texte);
    label->setParent(conteneur);
    connect(label, SIGNAL(clicked()), mapper, SLOT(map()));
    mapper->setMapping(label, label);
    liste.append(label);
    return label;
}

void OpaqueListe::AjouterFichier(QString nom, QString chemin)
{
    labelGlisser->hide();
    boutonVider->setEnabled(true);
    conteneur->move(0, 0);
    conteneur->resize(260, 30 * nombreVideos);

    const int duree = controller->DureeFichier(chemin);
    const int y = prochainY - 52;

    MyQLabel *numeroLabel = nouveauLabel(numero(nombreVideos), mapperNumeros, listeNumeros);
    numeroLabel->move(0, y);
    numeroLabel->setFixedSize(30, 30);
    DonnerAspect(numeroLabel, "ligne");

    // Elided with the application's font: the label has no sheet yet.
    const QString nomCourt = QFontMetrics(QApplication::font()).elidedText(nom, Qt::ElideRight, 134);
    listeChemins.insert(nombreVideos, chemin);
    MyQLabel *nomLabel = nouveauLabel(nomCourt, mapperNoms, listeNoms);
    nomLabel->setGeometry(30, y, 134, 30);
    DonnerAspect(nomLabel, "ligne");

    MyQLabel *dureeLabel = nouveauLabel(TexteDuree(duree), mapperDurees, listeDurees);
    dureeLabel->setGeometry(164, y, 80, 30);
    DonnerAspect(dureeLabel, "ligne");

    MyQLabel *fermerLabel = nouveauLabel(QString(), mapperFermer, listeFermer);
    fermerLabel->installEventFilter(this);
    fermerLabel->setGeometry(244, y, 16, 30);
    DonnerAspect(fermerLabel, "fermer");

    ++nombreVideos;
    prochainY += 30;
    conteneur->resize(260, 30 * nombreVideos);
    AfficherListe();
    mySelectedButton(nombreVideos - 1);
}

void OpaqueListe::JouerEntree(int j)
{
    secondesSansDuree = 0;
    controller->ChargerFichier(listeChemins[j]);
    controller->DemarrerLecture();
    const QString texte = listeNoms[j]->text();
    controller->titleBar->AfficherTitre(texte);
    currentVideoName = texte;
    // The automatic advance, next and previous, and a recording added at the
    // bottom can all play a row that the list has scrolled out of sight.
    zoneDefilement->ensureWidgetVisible(listeNoms[j], 0, 0);
}

void OpaqueListe::ReinitialiserLignes()
{
    // Only the playing row has the selected look, so only it is given the
    // plain one back: an addition then costs one row, however long the list.
    if (numLecture < 0 || numLecture >= nombreVideos)
        return;
    DonnerAspectLigne(numLecture, "fermer", "ligne");
}

void OpaqueListe::SurlignerLigne(int j)
{
    DonnerAspectLigne(j, "fermerLue", "ligneLue");
}

void OpaqueListe::DonnerAspectLigne(int j, const char *fermer, const char *texte)
{
    DonnerAspect(listeFermer[j], fermer);
    for (QLabel *label : {listeNoms[j], listeNumeros[j], listeDurees[j]})
        DonnerAspect(label, texte);
}

void OpaqueListe::mySelectedButton(int numBut)
{
    entreesSautees = 0;
    numSelection = numBut;
    ReinitialiserLignes();
    SurlignerLigne(numBut);
    numLecture = numBut;
    JouerEntree(numBut);
    K5_MP4Play_SetVolume(controller->newMedia->playPort, VolumeSelection);
    AfficherListe();
}

void OpaqueListe::Suivant()
{
    entreesSautees = 0;
    Avancer();
}

void OpaqueListe::EntreeSansDuree()
{
    // An entry that could not be opened, or one shorter than half a second,
    // has no length and never reaches its end: after a second of it the list
    // moves on, once round at most, so that a list of such entries rests.
    if (++secondesSansDuree < 2 || entreesSautees >= nombreVideos)
        return;
    ++entreesSautees;
    Avancer();
}

void OpaqueListe::Avancer()
{
    ReinitialiserLignes();
    const int j = numSelection < nombreVideos - 1 ? numSelection + 1 : 0;
    SurlignerLigne(j);
    numLecture = j;
    JouerEntree(j);
    numSelection = j;
}

void OpaqueListe::Precedent()
{
    entreesSautees = 0;
    ReinitialiserLignes();
    int j = 0;
    if (numSelection > 0) {
        j = numSelection - 1;
        numSelection = j;
    }
    SurlignerLigne(j);
    numLecture = j;
    JouerEntree(j);
}

void OpaqueListe::CacherLignes()
{
    for (const QList<MyQLabel *> *liste : {&listeNoms, &listeNumeros, &listeDurees, &listeFermer}) {
        for (MyQLabel *label : *liste)
            label->hide();
    }
}

void OpaqueListe::mySelectedButton2(int numBut)
{
    zoneDefilement->hide();
    CacherLignes();

    listeChemins.removeAt(numBut);
    for (QList<MyQLabel *> *liste : {&listeNoms, &listeNumeros, &listeDurees, &listeFermer}) {
        MyQLabel *retire = liste->takeAt(numBut);
        // Never shown again; its mappings go with it.
        retire->deleteLater();
    }
    for (int i = numBut; i < listeNoms.size(); ++i)
        listeNumeros[i]->setText(numero(i));
    --nombreVideos;
    prochainY -= 30;

    if (nombreVideos == 0) {
        Vider();
        return;
    }
    if (numBut == numLecture) {
        const int j = numBut > 0 ? numBut - 1 : 0;
        SurlignerLigne(j);
        JouerEntree(j);
        numLecture = numSelection = j;
        K5_MP4Play_SetVolume(controller->newMedia->playPort, VolumeSelection);
    } else if (numBut < numLecture) {
        --numLecture;
        --numSelection;
    }
    conteneur->resize(260, 30 * nombreVideos);
    AfficherListe();
}

void OpaqueListe::Vider()
{
    CacherLignes();
    for (QList<MyQLabel *> *liste : {&listeNoms, &listeNumeros, &listeDurees, &listeFermer}) {
        for (MyQLabel *label : *liste)
            label->deleteLater();
        liste->clear();
    }
    nombreVideos = 0;
    listeChemins.clear();
    K5_MP4Play_CloseFile(controller->newMedia->playPort);
    controller->fileOpen = false;
    controller->mediaControl->DesactiverBoutons();
    controller->titleBar->AfficherTitre(QStringLiteral("TarnelPlayer"));
    prochainY = 52;
    AfficherListe();
    controller->videoWidget->setStyleSheet(StyleFondNoir());
    labelGlisser->show();
    boutonVider->setEnabled(false);
}

void OpaqueListe::AfficherListe()
{
    for (int i = 0; i < nombreVideos; ++i) {
        listeNumeros[i]->move(0, 30 * i);
        listeNoms[i]->move(30, 30 * i);
        listeDurees[i]->move(164, 30 * i);
        listeFermer[i]->move(244, 30 * i);
        listeNoms[i]->show();
        listeNumeros[i]->show();
        listeDurees[i]->show();
        listeFermer[i]->show();
    }
    if (zoneDefilement->widget() != conteneur)
        zoneDefilement->setWidget(conteneur);
    zoneDefilement->show();
}

void OpaqueListe::mousePressEvent(QMouseEvent *) {}

void OpaqueListe::mouseMoveEvent(QMouseEvent *) {}

void OpaqueListe::mouseReleaseEvent(QMouseEvent *) {}

void OpaqueListe::dragEnterEvent(QDragEnterEvent *event) { event->accept(); }
void OpaqueListe::dragMoveEvent(QDragMoveEvent *event) { event->accept(); }
void OpaqueListe::dragLeaveEvent(QDragLeaveEvent *event) { event->accept(); }
void OpaqueListe::dropEvent(QDropEvent *event) { controller->DeposerFichiers(event); }
