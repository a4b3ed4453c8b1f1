/*
 * Tracks whether the desktop is dark and emits darkChanged() when that flips. The constructor sets
 * the first value silently, so an owner reads isDark() once and then follows the signal. Later
 * news, from Qt's style hints or the portal's SettingChanged signal, passes through setDark(),
 * which drops repeats.
 */
#include "systemcolorscheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

const QString kPortalService = u"org.freedesktop.portal.Desktop"_s;
const QString kPortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString kSettingsInterface = u"org.freedesktop.portal.Settings"_s;

// The portal's "color-scheme": 1 prefers dark, 2 prefers light, 0 no preference.
std::optional<bool> darkFromPortalValue(const QVariant &value)
{
    // The value may arrive wrapped in one or more D-Bus variants; the loop peels them until the
    // plain number is left.
    QVariant inner = value;
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    // 1 gives true and 2 gives false; 0 or something that is no number gives nothing, so the
    // caller keeps what it has.
    if (!ok || scheme == 0)
        return std::nullopt;
    return scheme == 1;
}

} // namespace

SystemColorScheme::SystemColorScheme(QObject *parent) : QObject(parent)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // An unknown scheme is not Dark and so counts as light.
    const auto fromHints
        = [] { return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark; };
    m_dark = fromHints();
    QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
        [this, fromHints] { setDark(fromHints()); });
#else
    // The first guess, kept when the portal gives no preference: a window colour of #0a0a0a has
    // lightness 10 and counts as dark.
    m_dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage read = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, kSettingsInterface, u"Read"_s);
    read << u"org.freedesktop.appearance"_s << u"color-scheme"_s;
    // A desktop without a portal answers at once with an error; the palette then decides.
    const QDBusMessage reply = bus.call(read, QDBus::Block, 300);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        if (const auto dark = darkFromPortalValue(reply.arguments().first()))
            m_dark = *dark;
    }
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, u"SettingChanged"_s, this,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
#endif
}

void SystemColorScheme::onSettingChanged(
    const QString &group, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for every setting, so others are filtered out here.
    if (group != u"org.freedesktop.appearance" || key != u"color-scheme")
        return;
    if (const auto dark = darkFromPortalValue(value.variant()))
        setDark(*dark);
}

void SystemColorScheme::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit darkChanged(dark);
}

} // namespace Ostrakon::Gui
