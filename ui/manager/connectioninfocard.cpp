/*
 * Turns a saved ConnectionInfo into a fixed column: a header with the verification time, then a
 * box with name, protocol, capabilities and instructions. The constructor does all the building
 * and keeps neither info nor theme, so new data needs a new card. A missing protocol version or
 * instructions text gets no row, while missing capabilities get a line saying so. visibleTexts()
 * reads the texts back from the child labels.
 */
#include "connectioninfocard.h"

#include "core/mcp/protocolera.h"
#include "ui/widgets/icons.h"

#include "ui/theme/theme.h"
#include "ui/widgets/badge.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

// Picks the first non-empty of title, name and a fixed text, so the result is never empty. With an
// empty title and the name "files-srv" it returns "files-srv"; without serverInfo it returns
// "Connected server".
QString ConnectionInfoCard::displayName(const Core::ConnectionInfo &info)
{
    if (info.serverInfo && info.serverInfo->title && !info.serverInfo->title->isEmpty())
        return *info.serverInfo->title;
    if (info.serverInfo && !info.serverInfo->name.isEmpty())
        return info.serverInfo->name;
    return u"Connected server"_s;
}

ConnectionInfoCard::ConnectionInfoCard(
    const Core::ConnectionInfo &info, Theme *theme, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"connectionInfoCard"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 24, 0, 0);
    layout->setSpacing(8);
    const auto caption = [this](const QString &text) {
        auto *label = new QLabel(text.toUpper(), this);
        label->setProperty("role", u"muted"_s);
        label->setProperty("textStyle", u"microOverline"_s);
        return label;
    };

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    auto *icon = new QLabel(this);
    icon->setObjectName(u"captionIcon"_s);
    icon->setPixmap(
        Icons::pixmap(u"boxes"_s, theme->tokens().mutedForeground, 14, devicePixelRatioF()));
    header->addWidget(icon);
    auto *title = caption(u" Connection info"_s);
    title->setProperty("textStyle", u"overline"_s);
    header->addWidget(title);
    header->addStretch();
    // testedAt counts milliseconds, not seconds: 86400000 is one day after the start of 1970. The
    // text uses local time and the default locale.
    auto *verified = new QLabel(u"Last verified "_s
            + QLocale().toString(
                QDateTime::fromMSecsSinceEpoch(info.testedAt), QLocale::ShortFormat),
        this);
    verified->setObjectName(u"lastVerified"_s);
    verified->setProperty("role", u"muted"_s);
    verified->setProperty("textStyle", u"micro"_s);
    header->addWidget(verified);
    layout->addLayout(header);

    auto *box = new QWidget(this);
    box->setObjectName(u"infoBox"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->setSpacing(4);
    auto *nameRow = new QHBoxLayout;
    auto *name = new QLabel(displayName(info), box);
    name->setObjectName(u"displayName"_s);
    name->setProperty("textStyle", u"label"_s);
    nameRow->addWidget(name);
    if (info.serverInfo && !info.serverInfo->version.isEmpty())
        nameRow->addWidget(
            new Badge(u"v"_s + info.serverInfo->version, Badge::Variant::Muted, box));
    nameRow->addStretch();
    boxLayout->addLayout(nameRow);
    // The name gets its own line when the title took the heading; without a title, displayName()
    // has already put the name there.
    if (info.serverInfo && info.serverInfo->title && !info.serverInfo->title->isEmpty()
        && !info.serverInfo->name.isEmpty()) {
        auto *second = new QLabel(info.serverInfo->name, box);
        second->setObjectName(u"serverName"_s);
        second->setProperty("role", u"muted"_s);
        second->setProperty("textSize", u"xs"_s);
        boxLayout->addWidget(second);
    }
    if (info.protocolVersion) {
        auto *protocol
            = new QLabel(u"Protocol "_s + Core::describeRevision(*info.protocolVersion), box);
        protocol->setObjectName(u"protocolVersion"_s);
        protocol->setProperty("role", u"muted"_s);
        protocol->setProperty("textSize", u"xs"_s);
        boxLayout->addWidget(protocol);
    }
    boxLayout->addSpacing(12);
    // caption() creates its label as a child of the card, and adding it to the box's layout moves
    // it to box. It so lands after the rows above, which keeps visibleTexts() in order.
    boxLayout->addWidget(caption(u"Capabilities"_s));
    // A value that is not a JSON object, such as null, is treated like an empty object, so items()
    // below always yields named entries.
    if (!info.capabilities.is_object() || info.capabilities.empty()) {
        auto *none = new QLabel(u"None advertised."_s, box);
        none->setObjectName(u"noCapabilities"_s);
        none->setProperty("role", u"muted"_s);
        none->setProperty("textSize", u"xs"_s);
        boxLayout->addWidget(none);
    } else {
        auto *badges = new QHBoxLayout;
        badges->setSpacing(6);
        for (const auto &[key, value] : info.capabilities.items())
            badges->addWidget(new Badge(QString::fromStdString(key), Badge::Variant::Outline, box));
        badges->addStretch();
        boxLayout->addLayout(badges);
    }
    if (info.instructions && !info.instructions->isEmpty()) {
        boxLayout->addSpacing(12);
        boxLayout->addWidget(caption(u"Instructions"_s));
        auto *instructions = new QLabel(*info.instructions, box);
        instructions->setObjectName(u"instructions"_s);
        // Keeps the text literal: QLabel's default AutoText format would render a string that
        // looks like HTML as rich text.
        instructions->setTextFormat(Qt::PlainText);
        instructions->setWordWrap(true);
        instructions->setProperty("role", u"muted"_s);
        instructions->setProperty("textSize", u"xs"_s);
        instructions->setTextInteractionFlags(Qt::TextSelectableByMouse);
        boxLayout->addWidget(instructions);
    }
    layout->addWidget(box);
}

// Searches recursively, so labels inside box are found too. The header icon is a QLabel with a
// pixmap and no text, hence the check for empty texts. Captions come back in upper case, as
// "CAPABILITIES".
QStringList ConnectionInfoCard::visibleTexts() const
{
    QStringList texts;
    for (const QLabel *label : findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace Ostrakon::Gui
