/*
 * Turns one JSON content item into widgets, choosing them by the item's "type" string. The
 * constructor builds the layout first and then takes one branch; text goes through JSON detection
 * and showText, while the other branches add their widgets directly. Text over the inline limit is
 * the one case that finishes later: a note stands in until detection is done, and ready() is
 * emitted once the real view is in place. An unknown or missing type falls through to a JSON
 * panel, so the item stays visible.
 */
#include "contentblockview.h"

#include "base/backgroundwork.h"
#include "docview/markdownviewer.h"
#include "ui/results/audioblock.h"
#include "ui/results/imageblock.h"
#include "ui/results/jsondetection.h"
#include "ui/results/jsonviewer.h"
#include "ui/results/resourcecontentsview.h"
#include "ui/results/savebutton.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/wraplabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

QString stringMember(const Core::Json &value, std::string_view name)
{
    // A missing member and one of another type both give an empty string, so callers need only
    // test for empty.
    const Core::Json *member = Core::jsonMember(value, name);
    return member && member->is_string() ? Core::jsonToQString(*member) : QString();
}

// Base64 to bytes; empty (and `valid` false) when the text is not base64.
QByteArray decoded(const QString &data, bool *valid)
{
    // Decoding stops at the first bad character instead of skipping it, so damaged data is
    // reported through `valid`. An empty text decodes successfully to no bytes, which is why the
    // caller tests both `valid` and the size.
    const auto result
        = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    *valid = bool(result);
    return result ? *result : QByteArray();
}

} // namespace

ContentBlockView::ContentBlockView(
    const Core::Json &block, const RenderContext &context, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"contentBlock"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const Core::Json *typeMember = Core::jsonMember(block, "type");
    const QString type
        = typeMember && typeMember->is_string() ? Core::jsonToQString(*typeMember) : QString();

    if (type == u"text") {
        const QString text = stringMember(block, "text");
        // The size counts UTF-16 units: a text of exactly 1,048,576 is still handled here, and one
        // unit more goes to the background.
        if (text.size() <= kDetectInline) {
            showText(text, JsonDetection::detect(text), context);
            return;
        }
        // A long text is parsed off the main thread; the window goes on meanwhile.
        auto *reading = WrapLabel::note(u"Reading the result…"_s, this);
        reading->setObjectName(u"readingText"_s);
        layout->addWidget(reading);
        // Both lambdas hold copies of what they use, because the constructor's reference arguments
        // may be gone when they run. The first touches no widget, so it can run off the main
        // thread.
        runInBackground(
            this, [text] { return JsonDetection::detect(text); },
            [this, text, context, reading](JsonDetection detected) {
                // The note goes before the result is added, so the two are not shown together.
                // ready() comes last, when listeners can already find the new widgets.
                delete reading;
                showText(text, std::move(detected), context);
                emit ready();
            });
        return;
    }
    if (type == u"image" || type == u"audio") {
        const bool image = type == u"image";
        QString mime = stringMember(block, "mimeType");
        // The default serves twice: as the player's format hint and as the source of the suggested
        // file name.
        if (mime.isEmpty())
            mime = image ? u"image/png"_s : u"audio/mpeg"_s;
        bool valid = false;
        const QByteArray bytes = decoded(stringMember(block, "data"), &valid);
        if (image) {
            // Empty bytes make ImageBlock paint its own sentence about unreadable data, so this
            // branch needs no separate error widget.
            layout->addWidget(new ImageBlock(valid ? bytes : QByteArray(), u"tool result"_s, this));
        } else {
            auto *player = new AudioBlock(bytes, mime, this);
            layout->addWidget(player);
        }
        // Missing data decodes to zero bytes with `valid` true; the second test keeps a save
        // button for an empty file from appearing.
        if (valid && !bytes.isEmpty())
            layout->addWidget(
                new SaveButton(bytes, SaveButton::suggestedName(mime), this), 0, Qt::AlignLeft);
        return;
    }
    if (type == u"resource_link") {
        auto *card = new QWidget(this);
        card->setObjectName(u"resourceLink"_s);
        card->setAttribute(Qt::WA_StyledBackground);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 12, 10);
        auto *icon = new QLabel(card);
        icon->setPixmap(Icons::pixmap(
            u"link"_s, context.theme->tokens().mutedForeground, 14, devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        const QString uri = stringMember(block, "uri");
        const QString name = stringMember(block, "name");
        // Without a name the URI becomes the title, and it still appears again as the address
        // below.
        auto *title = new WrapLabel(name.isEmpty() ? uri : name, card);
        title->setObjectName(u"linkName"_s);
        title->setProperty("textStyle", u"title"_s);
        texts->addWidget(title);
        auto *address = WrapLabel::note(WrapLabel::breakable(uri), card);
        address->setObjectName(u"linkUri"_s);
        texts->addWidget(address);
        if (const QString description = stringMember(block, "description");
            !description.isEmpty()) {
            auto *about = WrapLabel::note(description, card);
            about->setObjectName(u"linkDescription"_s);
            texts->addWidget(about);
        }
        row->addLayout(texts, 1);
        layout->addWidget(card);
        return;
    }
    if (type == u"resource") {
        const Core::Json *resource = Core::jsonMember(block, "resource");
        Core::Json one = Core::Json::array();
        // ResourceContentsView takes a list, so the single resource is wrapped in one. A missing
        // resource becomes {}, which gives a card showing the empty object rather than the "Empty
        // resource." note.
        one.push_back(resource ? *resource : Core::Json::object());
        layout->addWidget(new ResourceContentsView(one, context, this));
        return;
    }
    auto *panel = new JsonViewer(context.theme, type.isEmpty() ? u"content"_s : type, false, this);
    panel->setValue(block);
    layout->addWidget(panel);
}

void ContentBlockView::showText(
    const QString &text, JsonDetection detected, const RenderContext &context)
{
    // The cast relies on the constructor having installed a QVBoxLayout before it calls this,
    // directly or from the background callback.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (detected.value) {
        if (!detected.leadIn.isEmpty()) {
            auto *lead = WrapLabel::note(detected.leadIn, this);
            lead->setObjectName(u"leadIn"_s);
            layout->addWidget(lead);
        }
        auto *panel = new JsonViewer(context.theme, u"JSON Result"_s, false, this);
        // `detected` was passed by value, so its parsed tree can be moved into the panel instead
        // of being copied.
        panel->setValue(std::move(*detected.value));
        layout->addWidget(panel);
        return;
    }
    auto *card = new QWidget(this);
    card->setObjectName(u"textCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(48, 0, 48, 48);
    auto *document = new Docview::MarkdownViewer(card);
    document->setDocumentStyle(context.theme->documentStyle());
    // The document is the connection's context object, so the connection ends with it and the
    // lambda is not called on a deleted viewer.
    QObject::connect(context.theme, &Theme::changed, document,
        [document, theme = context.theme] { document->setDocumentStyle(theme->documentStyle()); });
    // The link and picture handlers are in place before the text is set, so they are there for
    // whatever the text refers to.
    document->setLinkOpener(context.openLink);
    document->setImageFetcher(context.fetchImage);
    document->setMarkdown(text);
    cardLayout->addWidget(document);
    layout->addWidget(card);
}

} // namespace Ostrakon::Gui
