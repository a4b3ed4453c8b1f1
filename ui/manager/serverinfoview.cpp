/*
 * Builds, once in the constructor, a page of labels, badges and a markdown document from the
 * runtime data of a connection. The card on top takes the identity, the protocol and the
 * capability names; the server's instructions follow, and the capabilities as JSON come last,
 * behind a toggle. Parts whose data is absent get a placeholder or are left out. Nothing here
 * watches the runtime, so newer data needs a new view; only the style of the instructions follows
 * the theme afterwards.
 */
#include "serverinfoview.h"

#include "docview/monospacefont.h"
#include "core/mcp/protocolera.h"
#include "ui/theme/theme.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/emptystate.h"
#include "ui/widgets/icons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ServerInfoView::ServerInfoView(const Core::ConnectionRuntime &runtime, Theme *theme,
    Docview::MarkdownViewer::LinkOpener openLink, Docview::MarkdownViewer::ImageFetcher fetchImage,
    QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"serverInfoView"_s);
    setMaximumWidth(768);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);
    const ThemeTokens &t = theme->tokens();
    const auto &info = runtime.serverInfo;

    auto *card = new QWidget(this);
    card->setObjectName(u"infoBox"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    auto *heading = new QHBoxLayout;
    auto *icon = new QLabel(card);
    icon->setPixmap(Icons::pixmap(u"boxes"_s, t.primary, 16, devicePixelRatioF()));
    heading->addWidget(icon);
    // The title wins over the name, and this text stays when both are absent or empty. With title
    // "Weather" and name "weather-srv" the heading reads "Weather".
    QString name = u"Connected server"_s;
    if (info && info->title && !info->title->isEmpty())
        name = *info->title;
    else if (info && !info->name.isEmpty())
        name = info->name;
    auto *title = new QLabel(name, card);
    title->setProperty("textStyle", u"heading"_s);
    heading->addWidget(title);
    if (info && !info->version.isEmpty())
        heading->addWidget(new Badge(u"v"_s + info->version, Badge::Variant::Muted, card));
    heading->addStretch();
    cardLayout->addLayout(heading);
    // The name gets its own line only when the title took the heading; otherwise the heading shows
    // the name already.
    if (info && info->title && !info->title->isEmpty() && !info->name.isEmpty()) {
        auto *second = new QLabel(info->name, card);
        second->setProperty("role", u"muted"_s);
        cardLayout->addWidget(second);
    }
    if (!runtime.protocolVersion.isEmpty()) {
        auto *protocol = new QLabel(u"Protocol "_s + Core::describeRevision(runtime.protocolVersion)
                + (runtime.supportedVersions.isEmpty()
                        ? QString()
                        : u" · the server speaks "_s + runtime.supportedVersions.join(u", "_s)),
            card);
        protocol->setObjectName(u"protocolInUse"_s);
        protocol->setProperty("role", u"muted"_s);
        protocol->setWordWrap(true);
        cardLayout->addWidget(protocol);
    }
    auto *caption = new QLabel(u"Capabilities"_s, card);
    caption->setProperty("textSize", u"xs"_s);
    cardLayout->addWidget(caption);
    // A JSON null, as when nothing was received, and an empty object both end here; is_object()
    // goes first because a list or a plain value has no capability names to show.
    if (!runtime.capabilities.is_object() || runtime.capabilities.empty()) {
        auto *none = new QLabel(u"None advertised."_s, card);
        none->setProperty("role", u"muted"_s);
        cardLayout->addWidget(none);
    } else {
        auto *badges = new QHBoxLayout;
        // Only the top-level keys become badges; their nested settings can be read in the JSON
        // further down.
        for (const auto &[key, value] : runtime.capabilities.items())
            badges->addWidget(
                new Badge(QString::fromStdString(key), Badge::Variant::Outline, card));
        badges->addStretch();
        cardLayout->addLayout(badges);
    }
    layout->addWidget(card);

    auto *instructionsCaption = new QLabel(u" Instructions"_s, this);
    instructionsCaption->setProperty("textStyle", u"strong"_s);
    layout->addWidget(instructionsCaption);
    if (runtime.instructions && !runtime.instructions->isEmpty()) {
        auto *instructions = new Docview::MarkdownViewer(this);
        instructions->setObjectName(u"instructions"_s);
        instructions->setAccessibleName(u"Instructions"_s);
        instructions->setDocumentStyle(theme->documentStyle());
        // Both functions were passed by value, so they can be moved into the viewer; without
        // instructions they go unused.
        instructions->setLinkOpener(std::move(openLink));
        instructions->setImageFetcher(std::move(fetchImage));
        instructions->setMarkdown(*runtime.instructions);
        // The viewer is the context object, so the connection ends with it and the lambda can't
        // run on a deleted viewer.
        QObject::connect(theme, &Theme::changed, instructions,
            [instructions, theme] { instructions->setDocumentStyle(theme->documentStyle()); });
        layout->addWidget(instructions);
    } else {
        layout->addWidget(new EmptyState(u"This server provided no instructions"_s,
            u"Servers can ship a markdown description of how to use them — it would render here."_s,
            this));
    }

    // An empty object passes this test too: the card then says that none are advertised, while the
    // toggle still opens to "{}".
    if (runtime.capabilities.is_object()) {
        auto *toggle = new QPushButton(u"Raw capabilities"_s, this);
        toggle->setObjectName(u"rawCapabilitiesToggle"_s);
        toggle->setCheckable(true);
        auto *raw = new QPlainTextEdit(QString::fromStdString(runtime.capabilities.dump(2)), this);
        raw->setObjectName(u"rawCapabilities"_s);
        raw->setReadOnly(true);
        raw->setFont(Docview::monospaceFont());
        raw->setVisible(false); // collapsed at first
        // The checked state goes straight into setVisible(), so the button has to start unchecked
        // to match the hidden text.
        QObject::connect(toggle, &QPushButton::toggled, raw, &QWidget::setVisible);
        layout->addWidget(toggle, 0, Qt::AlignLeft);
        layout->addWidget(raw);
    }
    layout->addStretch();
}

QStringList ServerInfoView::visibleTexts() const
{
    QStringList texts;
    // The search goes through all descendants and doesn't test visibility. The JSON text is a
    // QPlainTextEdit, so neither loop returns it, open or collapsed.
    for (const QLabel *label : findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    for (const auto *document : findChildren<Docview::MarkdownViewer *>())
        texts << document->toPlainText();
    return texts;
}

} // namespace Ostrakon::Gui
