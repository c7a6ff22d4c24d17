#ifndef OPAQUELISTE_H
#define OPAQUELISTE_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class MyController;
class MyQLabel;
class QLabel;
class QPushButton;
class QScrollArea;
class QSignalMapper;

// The playlist: every recording is added, listed and played through it,
// and it loops at the end.
class OpaqueListe : public QWidget {
    Q_OBJECT

public:
    OpaqueListe(int, int hauteur, MyController *controller);

    void AjouterFichier(QString nom, QString chemin);
    void Suivant();
    void Precedent();
    void AfficherListe();
    // Every second while the playing entry has no length.
    void EntreeSansDuree();

    // "     hh:mm:ss" for a duration in seconds; the five spaces alone
    // when it is negative.
    static QString TexteDuree(int secondes);

    QPushButton *boutonAjouter;
    MyController *controller;
    QPushButton *boutonVider;
    int prochainY = 52;
    int nombreVideos = 0;
    int numSelection = 0;
    int numLecture = 0;
    QStringList listeChemins;
    QList<MyQLabel *> listeNoms;
    QList<MyQLabel *> listeNumeros;
    QList<MyQLabel *> listeDurees;
    QList<MyQLabel *> listeFermer;
    QSignalMapper *mapperNoms;
    QSignalMapper *mapperNumeros;
    QSignalMapper *mapperDurees;
    QSignalMapper *mapperFermer;
    QWidget *conteneur;
    QScrollArea *zoneDefilement;
    int hauteur;
    QLabel *labelGlisser;

public slots:
    void OuvrirFichier();
    void Vider();
    void mySelectedButton(int numBut);
    void mySelectedButton2(int numBut);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void LigneChoisie(QWidget *label);
    void LigneFermee(QWidget *label);

private:
    MyQLabel *nouveauLabel(const QString &texte, QSignalMapper *mapper, QList<MyQLabel *> &liste);
    void ReinitialiserLignes();
    void SurlignerLigne(int j);
    void DonnerAspectLigne(int j, const char *fermer, const char *texte);
    void JouerEntree(int j);
    void Avancer();

    // Refreshes without a length since the playing entry was opened, and
    // entries passed over in a row for having none.
    int secondesSansDuree = 0;
    int entreesSautees = 0;
    void CacherLignes();
};

#endif
