// What a person waits for when a server returns a lot: a 20 MB JSON value opened in its panel
// (time to the first painted screen, the slowest frame scrolling to the end and back, the
// longest turn of the event loop, memory against the text's size), and a 1 MB Markdown
// document rendered. Release build, offscreen unless a display is given.

#include "docview/codeview.h"
#include "docview/markdownviewer.h"
#include "bench/benchsupport.h"
#include "ui/results/contentblockview.h"
#include "ui/results/jsonviewer.h"
#include "ui/theme/theme.h"
#include "ui/theme/themeapplier.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Ostrakon;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Gui::Theme theme(nullptr);
    Gui::ThemeApplier applier(&theme, &app);

    // A value whose indented text is about 20 MB.
    Core::Json items = Core::Json::array();
    for (int i = 0; i < 130000; ++i) {
        items.push_back(Core::Json {{"id", i}, {"name", "item " + std::to_string(i)},
            {"tags", {"alpha", "beta"}}, {"nested", {{"x", 1.5}, {"y", nullptr}, {"ok", true}}}});
    }
    const auto value = std::make_shared<const Core::Json>(std::move(items));

    const long before = BenchSupport::residentKiB();
    Gui::JsonViewer viewer(&theme, QStringLiteral("Raw response"), true);
    viewer.resize(900, 700);
    viewer.setValue(value);
    viewer.show();
    QApplication::processEvents();

    BenchSupport::StallWatch stalls;
    QElapsedTimer timer;
    timer.start();
    viewer.setExpanded(true);
    while (viewer.isPreparing())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    BenchSupport::FirstPaint painted;
    viewer.body()->viewport()->installEventFilter(&painted);
    viewer.body()->viewport()->update();
    while (!painted.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double openMs = timer.nsecsElapsed() / 1e6;
    const double textMB = viewer.displayText().toUtf8().size() / 1e6;

    // Scroll to the end and back a page at a time, drawing every frame.
    QScrollBar *bar = viewer.body()->verticalScrollBar();
    double slowest = 0;
    int frames = 0;
    const int step = std::max(1, bar->maximum() / 200); // 200 frames each way
    for (int direction : {1, -1}) {
        for (int i = 0; i <= 200; ++i) {
            bar->setValue(direction > 0 ? i * step : bar->maximum() - i * step);
            QElapsedTimer frame;
            frame.start();
            viewer.body()->viewport()->repaint();
            slowest = std::max(slowest, frame.nsecsElapsed() / 1e6);
            ++frames;
            QApplication::processEvents();
        }
    }
    const long after = BenchSupport::residentKiB();
    std::printf(
        "JSON panel, %.1f MB of text (%lld lines): first screen in %.0f ms; %d frames scrolling "
        "to the end and back, slowest %.1f ms; longest event-loop turn %.0f ms; memory +%.0f MB "
        "(%.1fx the text)\n",
        textMB, qlonglong(viewer.body()->lineCount()), openMs, frames, slowest, stalls.longest(),
        (after - before) / 1024.0, (after - before) / 1024.0 / textMB);

    // A 1 MB Markdown document.
    QString markdown;
    for (int i = 0; markdown.size() < 1024 * 1024; ++i) {
        markdown += QStringLiteral(
            "## Section %1\n\nSome *emphasis*, `code` and a [link](https://example.com/%1).\n\n"
            "- first item\n- second item\n  - nested item\n\n```json\n{\"n\": %1, \"ok\": true}\n```\n\n")
                        .arg(i);
    }
    Docview::MarkdownViewer document;
    document.resize(900, 700);
    document.show();
    QApplication::processEvents();
    BenchSupport::StallWatch documentStalls;
    timer.restart();
    document.setMarkdown(markdown);
    BenchSupport::FirstPaint documentPainted;
    document.viewport()->installEventFilter(&documentPainted);
    document.viewport()->update();
    while (!documentPainted.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double firstScreen = timer.nsecsElapsed() / 1e6;
    while (document.isRendering())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double whole = timer.nsecsElapsed() / 1e6;
    // Qt lays a long document out in steps of its own after it is shown: until its last line.
    const auto laidOut = [&document] {
        const QTextLayout *last = document.document()->lastBlock().layout();
        return last && last->lineCount() > 0;
    };
    while (!laidOut())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double layout = timer.nsecsElapsed() / 1e6;
    std::printf("Markdown, %.1f MB: first screen painted in %.0f ms, whole document in %.0f ms, "
                "laid out to its end in %.0f ms; longest event-loop turn %.0f ms\n",
        markdown.size() / 1e6, firstScreen, whole, layout, documentStalls.longest());

    // A text item of about 50 MB that is JSON: detected (parsed once) and shown in its panel.
    std::string big = "[";
    for (int i = 0; big.size() < 50u * 1000 * 1000; ++i)
        big += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"v\":\"value\"}";
    big += "]";
    const Core::Json item {{"type", "text"}, {"text", big}};
    big.clear();
    big.shrink_to_fit();
    Gui::RenderContext context {&theme, {}, {}};
    BenchSupport::StallWatch itemStalls;
    timer.restart();
    Gui::ContentBlockView block(item, context);
    const double built = timer.nsecsElapsed() / 1e6;
    block.resize(900, 700);
    block.show();
    bool ready = false;
    QObject::connect(&block, &Gui::ContentBlockView::ready, &block, [&] { ready = true; });
    while (!ready)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    auto *panel = block.findChild<Gui::JsonViewer *>();
    while (panel && panel->isPreparing())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    BenchSupport::FirstPaint blockPainted;
    if (panel && panel->body()) {
        panel->body()->viewport()->installEventFilter(&blockPainted);
        panel->body()->viewport()->update();
    }
    while (panel && panel->body() && !blockPainted.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf(
        "Text item, %.0f MB of JSON: view built in %.0f ms, read and first screen in %.0f ms "
        "(%s); longest event-loop turn %.0f ms\n",
        Core::jsonToQString(item.at("text")).size() / 1e6, built, timer.nsecsElapsed() / 1e6,
        panel ? "a JSON panel" : "no JSON panel", itemStalls.longest());
    return 0;
}
