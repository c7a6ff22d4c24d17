// The running instance drains whatever the channel's segment holds: here
// the segment's bytes are the fuzzer's, in a heap block of exactly the
// segment's size, so that AddressSanitizer stops any read past its end.
#include "CanalInstance.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void verifier(bool condition, const char *attendu)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_canal_vider: %s\n", attendu);
        std::abort();
    }
}

// The size of the header of the record at `position`.
int enTete(const char *segment, int position)
{
    return segment[position] == char(-128) ? 3 : 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > size_t(CanalInstance::TailleSegment))
        return 0;
    const int taille = int(size);
    std::unique_ptr<char[]> segment(new char[taille]);
    std::memcpy(segment.get(), data, size);
    const std::unique_ptr<char[]> avant(new char[taille]);
    std::memcpy(avant.get(), data, size);

    const QStringList chemins = CanalInstance::Vider(segment.get(), taille);
    verifier(segment[0] == 0, "a drained channel starts with its end marker");
    verifier(std::memcmp(segment.get() + 1, avant.get() + 1, taille - 1) == 0, "draining only writes the first byte");

    // Each path stood whole inside the segment, one behind the other from
    // the start; records that hold a zero byte are passed over.
    int position = 0;
    for (const QString &chemin : chemins) {
        for (;;) {
            verifier(position < taille, "a path starts inside the segment");
            const int entete = enTete(avant.get(), position);
            verifier(position + entete <= taille, "a record's header lies inside the segment");
            const int octets = entete == 1 ? int(static_cast<signed char>(avant[position]))
                                           : int(static_cast<unsigned char>(avant[position + 1])
                                                 | static_cast<unsigned char>(avant[position + 2]) << 8);
            verifier(octets >= 1 && octets <= CanalInstance::LongueurMaximale, "a record's length is one of a path");
            const char *texte = avant.get() + position + entete;
            position += entete + octets;
            verifier(position <= taille, "a path ends inside the segment");
            if (!std::memchr(texte, 0, octets)) {
                verifier(QString::fromUtf8(texte, octets) == chemin, "a path is the text of its record");
                break;
            }
        }
    }

    // A later start appends behind what waits; the next drain gives it back.
    std::memcpy(segment.get(), data, size);
    const QByteArray enregistrement = CanalInstance::Enregistrement(QStringLiteral("/v/à.k5"));
    if (CanalInstance::Ajouter(segment.get(), taille, enregistrement)) {
        const QStringList apres = CanalInstance::Vider(segment.get(), taille);
        verifier(!apres.isEmpty() && apres.back() == QStringLiteral("/v/à.k5"), "an appended path is drained last");
        verifier(apres.mid(0, apres.size() - 1) == chemins, "appending keeps the records that wait");
    }
    return 0;
}
