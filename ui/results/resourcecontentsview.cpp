/*
 * Draws a list of resource contents as one card per entry: a header with the URI and type, then a
 * body chosen by what the entry holds. A string "text" is rendered as a document, a non-empty
 * "blob" is decoded for viewing and saving, and anything else appears as raw JSON. Each entry is
 * handled independently, so an undecodable one affects only its own card. The widgets are built
 * once in the constructor; later theme changes reach the documents through their own connections.
 */
#include "resourcecontentsview.h"

#include "docview/markdownviewer.h"
#include "ui/results/audioblock.h"
#include "ui/results/imageblock.h"
#include "ui/results/jsonviewer.h"
#include "ui/results/savebutton.h"
#include "ui/theme/theme.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/wraplabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ResourceContentsView::ResourceContentsView(
    const Core::Json &contents, const RenderContext &context, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"resourceContents"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Null, a value that is not an array and [] all end here, before the theme is used.
    if (!contents.is_array() || contents.empty()) {
        auto *none = WrapLabel::note(u"Empty resource."_s, this);
        layout->addWidget(none);
        return;
    }
    const ThemeTokens &t = context.theme->tokens();
    for (const Core::Json &entry : contents) {
        auto *card = new QWidget(this);
        card->setObjectName(u"resourceCard"_s);
        card->setAttribute(Qt::WA_StyledBackground);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *header = new QWidget(card);
        header->setObjectName(u"resourceHeader"_s);
        header->setAttribute(Qt::WA_StyledBackground);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(12, 8, 12, 8);
        auto *icon = new QLabel(header);
        icon->setPixmap(Icons::pixmap(u"file"_s, t.mutedForeground, 14, devicePixelRatioF()));
        row->addWidget(icon);
        const Core::Json *uri = Core::jsonMember(entry, "uri");
        // A missing or non-string URI leaves the label empty, but the header keeps its layout.
        auto *address = new WrapLabel(
            WrapLabel::breakable(uri && uri->is_string() ? Core::jsonToQString(*uri) : QString()),
            header);
        address->setObjectName(u"resourceUri"_s);
        address->setProperty("mono", true);
        address->setProperty("textSize", u"xs"_s);
        row->addWidget(address, 1);
        // The reference lets the emptiness test read the string without copying it; an empty type
        // would otherwise give a blank badge.
        if (const Core::Json *mime = Core::jsonMember(entry, "mimeType");
            mime && mime->is_string() && !mime->get_ref<const std::string &>().empty()) {
            auto *badge = new Badge(Core::jsonToQString(*mime), Badge::Variant::Muted, header);
            badge->setObjectName(u"mimeBadge"_s);
            row->addWidget(badge);
        }
        column->addWidget(header);
        auto *body = new QWidget(card);
        auto *bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(12, 12, 12, 12);
        const Core::Json *text = Core::jsonMember(entry, "text");
        const Core::Json *blob = Core::jsonMember(entry, "blob");
        // Text wins when an entry has both members. Even an empty text counts and gives an empty
        // document, whereas an empty blob falls through to the JSON panel.
        if (text && text->is_string()) {
            // Whatever the type: resource texts are documents, never detected as JSON.
            auto *document = new Docview::MarkdownViewer(body);
            document->setDocumentStyle(context.theme->documentStyle());
            // Naming the document as context ends the connection when the document is destroyed.
            // The theme pointer is captured by itself because `context` is a reference that may
            // not outlast the constructor.
            QObject::connect(
                context.theme, &Theme::changed, document, [document, theme = context.theme] {
                    document->setDocumentStyle(theme->documentStyle());
                });
            document->setLinkOpener(context.openLink);
            document->setImageFetcher(context.fetchImage);
            document->setImageFetcher(context.fetchImage);
            // Set last, after the style, link opener and picture fetcher it is shown with.
            document->setMarkdown(Core::jsonToQString(*text));
            bodyLayout->addWidget(document);
        } else if (blob && blob->is_string() && !blob->get_ref<const std::string &>().empty()) {
            // The number is the length of the encoded text, not of the content: 400 characters
            // stand for at most 300 bytes.
            auto *binary = new QLabel(u"Binary content ("_s
                    + QString::number(Core::jsonToQString(*blob).size()) + u" base64 chars)"_s,
                body);
            binary->setObjectName(u"binaryContent"_s);
            binary->setProperty("role", u"muted"_s);
            bodyLayout->addWidget(binary);
            // Pictures and sounds are shown too; anything can be saved.
            const auto bytes = QByteArray::fromBase64Encoding(
                Core::jsonToQString(*blob).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            // Without a usable type the string stays empty and matches neither prefix below, so
            // the blob gets no preview but can still be saved.
            const Core::Json *mime = Core::jsonMember(entry, "mimeType");
            const QString type = mime && mime->is_string() ? Core::jsonToQString(*mime) : QString();
            // The image takes the URI as its accessible name. Types such as "application/pdf" pass
            // both tests by and get only the save button.
            if (bytes && type.startsWith(u"image/"))
                bodyLayout->addWidget(new ImageBlock(
                    *bytes, uri && uri->is_string() ? Core::jsonToQString(*uri) : QString(), body));
            else if (bytes && type.startsWith(u"audio/"))
                bodyLayout->addWidget(new AudioBlock(*bytes, type, body));
            // Depends on decoding alone, not on the type. The suggested name is built from both
            // the type and the URI.
            if (bytes)
                bodyLayout->addWidget(
                    new SaveButton(*bytes,
                        SaveButton::suggestedName(
                            type, uri && uri->is_string() ? Core::jsonToQString(*uri) : QString()),
                        body),
                    0, Qt::AlignLeft);
            else {
                // The character count above stays visible, so the card shows that data came even
                // though it could not be decoded.
                auto *invalid = WrapLabel::note(
                    u"This content is not valid base64, so it cannot be shown or saved."_s, body);
                invalid->setObjectName(u"invalidBlob"_s);
                bodyLayout->addWidget(invalid);
            }
        } else {
            // Reached when there is neither a string text nor a non-empty string blob, for example
            // for {}. Showing the whole entry keeps members that the card does not otherwise
            // display.
            auto *panel = new JsonViewer(context.theme, u"resource"_s, false, body);
            panel->setValue(entry);
            bodyLayout->addWidget(panel);
        }
        column->addWidget(body);
        layout->addWidget(card);
    }
}

} // namespace Ostrakon::Gui
