// The main of the picture tools: <folder> <name>..., one PNG per name drawn by draw, on the
// offscreen platform (no display is needed to paint into an image).
#pragma once

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <string>

inline int WritePictures(int argc, char** argv, const char* tool, QImage (*draw)(const std::string& name))
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <name>...\n", tool);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string file = folder + "/" + argv[i] + ".png";
        if (!draw(argv[i]).save(QString::fromStdString(file), "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", tool, file.c_str());
            return 1;
        }
    }
    return 0;
}
