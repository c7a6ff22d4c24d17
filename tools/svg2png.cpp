// Renders an SVG drawing of ressources/ to PNG at build time:
//   svg2png IN.svg OUT.png [SIZE | xFACTOR]
// at the drawing's own size, SIZE by SIZE pixels, or FACTOR times the
// drawing's size (x2 for the images of screens of two pixels per point).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: svg2png IN.svg OUT.png [SIZE | xFACTOR]\n");
        return 2;
    }
    QSvgRenderer dessin(QString::fromLocal8Bit(argv[1]));
    if (!dessin.isValid()) {
        std::fprintf(stderr, "svg2png: cannot read %s\n", argv[1]);
        return 1;
    }
    QSize taille = dessin.defaultSize();
    if (argc > 3 && argv[3][0] == 'x')
        taille *= atoi(argv[3] + 1);
    else if (argc > 3)
        taille = QSize(atoi(argv[3]), atoi(argv[3]));
    QImage image(taille, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter peintre(&image);
    peintre.setRenderHint(QPainter::Antialiasing);
    dessin.render(&peintre);
    peintre.end();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "svg2png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
