/*
 * Asks the desktop portal over D-Bus whether animations are switched off, and treats a failed read
 * as no.
 */
#include "reducedmotion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

bool prefersReducedMotion()
{
    // The static runs the query on the first call only, which may block for up to 300 ms.
    static const bool reduced = [] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        QDBusMessage read = QDBusMessage::createMethodCall(u"org.freedesktop.portal.Desktop"_s,
            u"/org/freedesktop/portal/desktop"_s, u"org.freedesktop.portal.Settings"_s, u"Read"_s);
        read << u"org.gnome.desktop.interface"_s << u"enable-animations"_s;
        // A desktop without a portal answers at once with an error.
        const QDBusMessage reply = bus.call(read, QDBus::Block, 300);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        QVariant value = reply.arguments().first();
        // The portal may nest the answer in several D-Bus variants, so all layers come off before
        // the type check.
        while (value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        // Only a real boolean false counts as a request for less motion.
        return value.typeId() == QMetaType::Bool && !value.toBool();
    }();
    return reduced;
}

} // namespace Ostrakon::Gui
