// x-text-probe: what a real-window test cannot see in the pixels alone.
//
//   x-text-probe clipboard                 prints the X clipboard's text (what
//                                          Ctrl+C in a text box of the tool put there)
//   x-text-probe selection                 prints the primary selection's text (what
//                                          is selected in a box or a text box)
//   x-text-probe width FAMILY PIXELS TEXT  prints how many pixels TEXT advances in
//                                          that font, as the tool's widgets measure it
//
// Runs on the test's display (the width through the same font configuration as
// the tool). Exit status: 0 printed, 1 nothing on the clipboard, 2 usage error.

#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool clipboard = argc == 2 && std::strcmp(argv[1], "clipboard") == 0;
    const bool selection = argc == 2 && std::strcmp(argv[1], "selection") == 0;
    const bool width = argc == 5 && std::strcmp(argv[1], "width") == 0;
    if (!clipboard && !selection && !width) {
        std::fprintf(stderr, "usage: %s clipboard | selection | width FAMILY PIXELS TEXT\n",
                     argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    if (clipboard || selection) {
        const QString text = QGuiApplication::clipboard()->text(clipboard ? QClipboard::Clipboard
                                                                          : QClipboard::Selection);
        if (text.isEmpty()) return 1;
        std::fputs(text.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    QFont font(QString::fromUtf8(argv[2]));
    font.setPixelSize(QString::fromUtf8(argv[3]).toInt());
    std::printf("%d\n", QFontMetrics(font).horizontalAdvance(QString::fromUtf8(argv[4])));
    return 0;
}
