// Converts images between the formats that Qt's image plugins write, for the plausibility corpus
// (a JPEG encoder is rarely installed otherwise). Usage: convert_image IN OUT [QUALITY]
#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: convert_image IN OUT [QUALITY]\n");
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]), nullptr, argc > 3 ? std::atoi(argv[3]) : -1)) {
        std::fprintf(stderr, "convert_image: %s -> %s failed\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
