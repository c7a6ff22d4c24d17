// A player process for the single-instance tests, on a channel key of the
// test's own and with the component's test double:
//   instance_helper KEY            the first instance prints "first", then
//                                  each path that reaches its playlist
//   instance_helper KEY PATH       a later start sends PATH
//   instance_helper KEY --garbage  fills the channel with unreadable bytes
//   instance_helper KEY --release  removes the channel once nobody holds it
//   instance_helper KEY --write PATH...  appends the paths in one go, as
//                                  later starts within one poll would
#include "CanalInstance.h"
#include "MyController.h"
#include "MySingleApplication.h"
#include "PlaySdkDouble.h"

#include <QSharedMemory>
#include <QTextCodec>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    if (argc < 2)
        return 2;
    if (argc > 2 && std::strcmp(argv[2], "--release") == 0) {
        QSharedMemory segment(QString::fromUtf8(argv[1]));
        if (segment.attach())
            segment.detach();
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[2], "--write") == 0) {
        QSharedMemory segment(QString::fromUtf8(argv[1]));
        if (!segment.attach())
            return 3;
        segment.lock();
        bool ecrits = true;
        for (int i = 3; i < argc; ++i)
            ecrits = ecrits && CanalInstance::Ajouter(static_cast<char *>(segment.data()), segment.size(),
                                                      CanalInstance::Enregistrement(QString::fromUtf8(argv[i])));
        segment.unlock();
        return ecrits ? 0 : 1;
    }
    if (argc > 2 && std::strcmp(argv[2], "--garbage") == 0) {
        QSharedMemory segment(QString::fromUtf8(argv[1]));
        if (!segment.attach())
            return 3;
        segment.lock();
        std::memset(segment.data(), 0x7f, segment.size());
        segment.unlock();
        return 0;
    }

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
