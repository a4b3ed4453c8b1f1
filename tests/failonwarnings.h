#pragma once

// For suites that need nothing else of TestSupport (the document suites link no coroutines).

#include <QRegularExpression>
#include <QTest>

namespace TestSupport {

// Any warning fails the running test, except what the offscreen platform says it cannot do
// (raise a window, grab the keyboard): a warning from our code or from Qt is a fault.
inline void failOnWarnings()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support).*"),
        QRegularExpression::DotMatchesEverythingOption));
}

} // namespace TestSupport
