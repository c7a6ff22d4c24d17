// A later start turns its path into a record and appends it; the running
// instance must drain exactly that path. The fuzzer's bytes are the path.
#include "CanalInstance.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void verifier(bool condition, const char *attendu, int longueur)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_canal_enregistrement: %s (path of %d bytes)\n", attendu, longueur);
        std::abort();
    }
}

// Sends the path twice through a fresh segment of the real size.
void allerRetour(const QString &chemin)
{
    const int octets = chemin.toUtf8().size();
    const QByteArray enregistrement = CanalInstance::Enregistrement(chemin);
    std::vector<char> segment(CanalInstance::TailleSegment, 0);
    const bool transmissible =
        octets >= 1 && octets <= CanalInstance::LongueurMaximale && !chemin.contains(QChar(0));
    verifier(enregistrement.isEmpty() != transmissible, "a record exactly for the paths that fit one", octets);
    if (!transmissible) {
        verifier(!CanalInstance::Ajouter(segment.data(), int(segment.size()), enregistrement),
                 "no record is appended for a path that cannot be sent", octets);
        verifier(segment[0] == 0, "the channel stays empty", octets);
        return;
    }
    verifier(enregistrement.size() == octets + (octets <= 127 ? 1 : 3), "the header is one or three bytes", octets);
    verifier(CanalInstance::Ajouter(segment.data(), int(segment.size()), enregistrement),
             "a record fits an empty channel", octets);
    const bool deux = CanalInstance::Ajouter(segment.data(), int(segment.size()), enregistrement);
    verifier(deux == (2 * enregistrement.size() + 1 <= CanalInstance::TailleSegment),
             "a second record is appended exactly when it fits", octets);
    const QStringList attendu = deux ? QStringList{chemin, chemin} : QStringList{chemin};
    verifier(CanalInstance::Vider(segment.data(), int(segment.size())) == attendu, "the path comes back intact", octets);
    verifier(CanalInstance::Vider(segment.data(), int(segment.size())).isEmpty(), "the channel is left empty", octets);
}

} // namespace

// Every length from none to one byte too many, in one- and two-byte
// characters, before the fuzzer's own paths.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    for (int octets = 0; octets <= CanalInstance::LongueurMaximale + 1; ++octets) {
        allerRetour(QString(octets, QLatin1Char('a')));
        if (octets >= 2)
            allerRetour(QString(octets - 2, QLatin1Char('a')) + QChar(0xe9));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    allerRetour(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
