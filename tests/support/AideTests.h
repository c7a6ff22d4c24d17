#ifndef AIDETESTS_H
#define AIDETESTS_H

// Input as the window system delivers it, a home of the test's own, and the
// looks of widgets, for the widget tests.

#include <QApplication>
#include <QFile>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringList>
#include <QUrl>
#include <QWidget>

inline void envoyerSouris(QWidget *widget, QEvent::Type type, QPoint position, Qt::MouseButton bouton,
                          Qt::MouseButtons boutons)
{
    QMouseEvent event(type, position, widget->mapToGlobal(position), bouton, boutons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A drag and drop of local files: the drag enters, then the drop.
inline void deposer(QWidget *cible, const QStringList &chemins)
{
    QMimeData donnees;
    QList<QUrl> urls;
    for (const QString &chemin : chemins)
        urls << QUrl::fromLocalFile(chemin);
    donnees.setUrls(urls);
    QDragEnterEvent entree(QPoint(10, 10), Qt::CopyAction, &donnees, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cible, &entree);
    QDropEvent depot(QPointF(10, 10), Qt::CopyAction, &donnees, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cible, &depot);
}

// Snapshots then go to HOME/Pictures/TarnelPlayer.
inline void utiliserDossierPersonnel(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_PICTURES_DIR");
}

// The look a widget was given with DonnerAspect.
inline QString aspect(const QWidget *widget)
{
    return widget->property("aspect").toString();
}

#endif
