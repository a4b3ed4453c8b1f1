// The Markdown renderer: any text drawn into a document, the whole of it.
#include "docview/markdownrenderer.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_markdown";
    static char *argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // documents lay out text with the platform's fonts
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTextDocument document;
    Ostrakon::Docview::MarkdownRenderer renderer(&document,
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)),
        Ostrakon::Docview::DocumentStyle {});
    renderer.step(-1);
    if (!renderer.isDone())
        __builtin_trap();
    return 0;
}
