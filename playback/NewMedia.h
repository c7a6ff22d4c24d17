#ifndef NEWMEDIA_H
#define NEWMEDIA_H

#include <QString>
#include <QWidget>

#include <cstdint>

class MyController;

// Owns the player's two ports on the playback component (one to play, one
// to measure files that are not played) and takes snapshots: every press
// writes one JPEG, of the picture the component announces next, which it
// does at once for the picture on screen.
class NewMedia : public QWidget {
public:
    explicit NewMedia(MyController *controller);

    void SnapChat(QString nom);

    // Folder of the snapshots, under the user's pictures folder.
    static QString DossierPhotos();
    // The first of base.jpg, base_2.jpg, base_3.jpg, ... that does not exist.
    static QString NomLibre(const QString &base);

    MyController *controller;
    int32_t playPort;
    int32_t probePort;
};

// Called by the playback component, on a thread of its own, for each
// displayed picture.
void SnapDisplayCallBack(int32_t port, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                         int32_t a8);

#endif
