#include "core/mcp/jsonschemavalidator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

using namespace Ostrakon::Core;

namespace {

// A copy of the official suite (MIT; see its LICENSE and SOURCE.txt).
const QString kSuite = QStringLiteral(OSTRAKON_FIXTURES_DIR "/../json-schema-test-suite");

std::optional<Json> readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    try {
        return Json::parse(text.constData(), text.constData() + text.size());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Remote references of the suite point at a local server; they are served from its files.
std::optional<Json> fetchRemote(const std::string &uri)
{
    const QString text = QString::fromStdString(uri);
    const QString prefix = QStringLiteral("http://localhost:1234/");
    if (!text.startsWith(prefix))
        return std::nullopt;
    return readJson(
        kSuite + QStringLiteral("/remotes/") + text.mid(prefix.size()).section(u'#', 0, 0));
}

struct Tally {
    int passed = 0;
    int total = 0;
    QStringList failures;
    double rate() const { return total ? 100.0 * passed / total : 0; }
};

// `assertFormats` false reads "format" as the annotation the drafts make it by default (the
// required cases expect that); the program itself checks formats, as the optional cases do.
Tally runFiles(const QStringList &files, bool assertFormats, bool draft7)
{
    Tally tally;
    for (const QString &path : files) {
        const std::optional<Json> groups = readJson(path);
        if (!groups)
            continue;
        for (const Json &group : *groups) {
            JsonSchemaValidator::Options options;
            options.fetcher = fetchRemote;
            options.assertFormats = assertFormats;
            options.draft7ByDefault = draft7;
            auto validator = JsonSchemaValidator::compile(group.at("schema"), options);
            for (const Json &test : group.at("tests")) {
                ++tally.total;
                const bool expected = test.at("valid").get<bool>();
                bool actual = false;
                if (validator) {
                    auto problems = (*validator)->validate(test.at("data"));
                    actual = problems && problems->isEmpty();
                    if (validator && problems && (actual == expected)) {
                        ++tally.passed;
                        continue;
                    }
                }
                tally.failures << QFileInfo(path).baseName() + QStringLiteral(": ")
                        + QString::fromStdString(group.at("description").get<std::string>())
                        + QStringLiteral(" / ")
                        + QString::fromStdString(test.at("description").get<std::string>());
            }
        }
    }
    return tally;
}

// The draft-07 files declare no "$schema": they are read as draft-07.
Tally runFiles(const QStringList &files, bool assertFormats = true)
{
    return runFiles(files, assertFormats, files.value(0).contains(QStringLiteral("/draft7/")));
}

QStringList jsonFiles(const QString &dir)
{
    QStringList files;
    for (const QFileInfo &info :
        QDir(dir).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        files << info.filePath();
    return files;
}

} // namespace

// The draft 2020-12 and draft-07 cases of the official JSON Schema test suite.
class TestJsonSchemaSuite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QDir(kSuite + QStringLiteral("/tests/draft7")).exists()); }

    void required2020Cases()
    {
        const Tally tally
            = runFiles(jsonFiles(kSuite + QStringLiteral("/tests/draft2020-12")), false);
        qInfo("draft 2020-12 required: %d of %d pass (%.1f %%)", tally.passed, tally.total,
            tally.rate());
        for (const QString &failure : tally.failures)
            qInfo("  failing: %s", qPrintable(failure));
        QVERIFY(tally.total > 1000);
        QVERIFY2(tally.rate() >= 99.0, qPrintable(QString::number(tally.rate())));
    }

    void format2020Cases()
    {
        const Tally tally
            = runFiles(jsonFiles(kSuite + QStringLiteral("/tests/draft2020-12/optional/format")));
        qInfo("draft 2020-12 optional/format: %d of %d pass (%.1f %%)", tally.passed, tally.total,
            tally.rate());
        for (const QString &failure : tally.failures)
            qInfo("  failing: %s", qPrintable(failure));
        // All but a variable-width lookbehind, which the system's PCRE2 (10.42) cannot compile.
        QVERIFY(tally.total > 100);
        QVERIFY2(tally.rate() >= 99.8, qPrintable(QString::number(tally.rate())));
    }

    void requiredCases()
    {
        const Tally tally = runFiles(jsonFiles(kSuite + QStringLiteral("/tests/draft7")), false);
        qInfo(
            "draft-07 required: %d of %d pass (%.1f %%)", tally.passed, tally.total, tally.rate());
        for (const QString &failure : tally.failures)
            qInfo("  failing: %s", qPrintable(failure));
        QVERIFY(tally.total > 400);
        QVERIFY2(tally.rate() >= 99.0, qPrintable(QString::number(tally.rate())));
    }

    void formatCases()
    {
        const Tally tally
            = runFiles(jsonFiles(kSuite + QStringLiteral("/tests/draft7/optional/format")));
        qInfo("draft-07 optional/format: %d of %d pass (%.1f %%)", tally.passed, tally.total,
            tally.rate());
        for (const QString &failure : tally.failures)
            qInfo("  failing: %s", qPrintable(failure));
        QVERIFY(tally.total > 100);
        QVERIFY2(tally.rate() >= 99.8, qPrintable(QString::number(tally.rate())));
    }

    // Big numbers, ECMA-262 regular expressions, whole numbers written as floats. (Content
    // encodings and media types are annotations here, not checked.)
    void otherOptionalCases()
    {
        QStringList files = jsonFiles(kSuite + QStringLiteral("/tests/draft7/optional"));
        files.removeIf(
            [](const QString &file) { return file.endsWith(QStringLiteral("/content.json")); });
        const Tally tally = runFiles(files);
        qInfo(
            "draft-07 optional: %d of %d pass (%.1f %%)", tally.passed, tally.total, tally.rate());
        for (const QString &failure : tally.failures)
            qInfo("  failing: %s", qPrintable(failure));
        // Failing still: a reference to a schema of a later draft.
        QVERIFY(tally.total > 10);
        QVERIFY2(tally.rate() >= 99.0, qPrintable(QString::number(tally.rate())));
    }
};

QTEST_GUILESS_MAIN(TestJsonSchemaSuite)
#include "tst_jsonschemasuite.moc"
