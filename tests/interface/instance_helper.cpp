// A player process for the single-instance tests, on a channel key of the
// test's own and with the component's test double:
//   instance_helper KEY            the first instance prints "first", then
//                                  each path that reaches its playlist
//   instance_helper KEY PATH       a later start sends PATH
//   instance_helper KEY --garbage  fills the channel with unreadable bytes
//   instance_helper KEY --release  removes the channel once nobody holds it
//   instance_helper KEY --write PATH...  appends the paths in one go, as
//                                  later starts within one poll would
//   instance_helper KEY --half PATH  takes the channel's lock, writes half
//                                  of the record, prints "half", and writes
//                                  the rest once a line arrives on stdin
//
// The channel lives in the runtime folder that the environment names.
#include "CanalInstance.h"
#include "MyController.h"
#include "MySingleApplication.h"
#include "PlaySdkDouble.h"

#include <QSharedMemory>
#include <QTextCodec>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The channel of the key, opened under its lock as the player opens it.
struct Canal {
    explicit Canal(const QString &key) : verrou(MySingleApplication::CheminVerrou(key))
    {
        segment.setNativeKey(MySingleApplication::CleSegment(key));
        tenu = verrou.Prendre(MySingleApplication::AttenteMs);
        if (tenu)
            segment.attach();
    }
    ~Canal()
    {
        if (segment.isAttached())
            segment.detach();
        if (tenu)
            verrou.Rendre();
    }
    char *donnees() { return static_cast<char *>(segment.data()); }

    QSharedMemory segment;
    VerrouCanal verrou;
    bool tenu = false;
};

int modeOutil(const QString &key, const char *mode, int argc, char **argv)
{
    Canal canal(key);
    if (std::strcmp(mode, "--release") == 0)
        return 0;
    if (!canal.segment.isAttached())
        return 3;
    if (std::strcmp(mode, "--write") == 0) {
        bool ecrits = true;
        for (int i = 3; i < argc; ++i)
            ecrits = ecrits && CanalInstance::Ajouter(canal.donnees(), canal.segment.size(),
                                                      CanalInstance::Enregistrement(QString::fromUtf8(argv[i])));
        return ecrits ? 0 : 1;
    }
    if (std::strcmp(mode, "--garbage") == 0) {
        std::memset(canal.donnees(), 0x7f, canal.segment.size());
        return 0;
    }
    if (std::strcmp(mode, "--half") == 0 && argc > 3) {
        const QByteArray enregistrement = CanalInstance::Enregistrement(QString::fromUtf8(argv[3]));
        const int moitie = enregistrement.size() / 2;
        std::memcpy(canal.donnees(), enregistrement.constData(), moitie);
        std::printf("half\n");
        std::fflush(stdout);
        std::string ligne;
        std::getline(std::cin, ligne);
        std::memcpy(canal.donnees() + moitie, enregistrement.constData() + moitie, enregistrement.size() - moitie);
        canal.donnees()[enregistrement.size()] = 0;
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    if (argc < 2)
        return 2;
    if (argc > 2 && std::strncmp(argv[2], "--", 2) == 0)
        return modeOutil(QString::fromUtf8(argv[1]), argv[2], argc, argv);

    MySingleApplication app(argc, argv, QString::fromUtf8(argv[1]));
    if (app.isRunning()) {
        if (argc > 2 && !app.sendMessage(QString::fromUtf8(argv[2])))
            return 1;
        return 0;
    }

    MyController controller;
    app.controller = &controller;
    std::printf("first\n");
    std::fflush(stdout);

    // The paths measured on the probe port are the ones the playlist received.
    size_t shown = 0;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&shown] {
        const std::string probe = "OpenFile(0, ";
        std::vector<std::string> paths;
        for (const std::string &call : PlaySdkDouble::callsNamed({"OpenFile"})) {
            if (call.compare(0, probe.size(), probe) == 0)
                paths.push_back(call.substr(probe.size(), call.size() - probe.size() - 1));
        }
        for (; shown < paths.size(); ++shown)
            std::printf("%s\n", paths[shown].c_str());
        std::fflush(stdout);
    });
    report.start(50);
    return app.exec();
}
