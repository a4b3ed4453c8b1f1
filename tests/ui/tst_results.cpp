/*
 * Checks how result content becomes widgets: text as Markdown or as JSON panels, pictures, sound,
 * links, embedded resources and whole tool results. Most tests build a view from literal JSON and
 * a shared render context, then examine the child widgets it made by type, object name or label
 * text. The theme behind that context is shared too, so a test that changes it has to set it back.
 * Long texts, playback and pictures fetched over HTTP finish later, and those tests wait in the
 * event loop.
 */
#include "docview/markdownviewer.h"
#include "platform/httpclient.h"
#include "tests/fixtureprocess.h"
#include "tests/testsupport.h"
#include "ui/results/audioblock.h"
#include "ui/results/contentblockview.h"
#include "ui/results/contentlist.h"
#include "ui/results/httpimagefetcher.h"
#include "ui/results/imageblock.h"
#include "ui/results/jsondetection.h"
#include "ui/results/jsonviewer.h"
#include "ui/results/resourcecontentsview.h"
#include "ui/results/savebutton.h"
#include "ui/results/toolresultsection.h"
#include "ui/theme/theme.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QDataStream>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QToolButton>
#include <QLabel>
#include <QtTest>

using namespace Ostrakon;
using namespace Ostrakon::Gui;
using Core::Json;

namespace {

// Collects the text of the labels at any depth below the widget. Empty labels are skipped, so a
// test can compare the whole list and thereby prove that nothing else is said.
QStringList labels(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// Gives one label per JSON panel, so the length of the list is also the number of panels. An empty
// list means that no panel was made.
QStringList panels(const QWidget *root)
{
    QStringList found;
    for (const JsonViewer *panel : root->findChildren<JsonViewer *>())
        found << panel->label();
    return found;
}

} // namespace

class TestResults : public QObject
{
    Q_OBJECT

    Theme m_theme {nullptr};
    // Points at m_theme and is declared after it: members are built in order of declaration and
    // destroyed in reverse, so the theme outlives the context. The two other parts stay empty.
    RenderContext m_context {&m_theme, {}, {}};

private slots:
    void init() { TestSupport::failOnWarnings(); }

    // Each row gives a text, whether it counts as JSON and the words expected before the JSON.
    // Where no JSON is found, the lead-in must be empty as well.
    void jsonDetection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("json");
        QTest::addColumn<QString>("leadIn");
        // Spaces around the value do not matter.
        QTest::newRow("an object") << " {\"a\": 1} " << true << "";
        QTest::newRow("an array") << "[1, 2]" << true << "";
        // The colon that joins the words to the JSON is not part of the lead-in.
        QTest::newRow("a lead-in and a colon")
            << "Here are the rows: [1, 2]" << true << "Here are the rows";
        // Once colons and spaces are taken off nothing is left, so the JSON counts as having no
        // lead-in.
        QTest::newRow("lead-in of colons and spaces only") << ":: {\"a\": 1}" << true << "";
        // The JSON has to run to the end of the text. Words after it make the whole text prose.
        QTest::newRow("JSON then a sentence") << "{\"a\": 1} and more" << false << "";
        // An opening bracket alone is not enough: what follows it must parse, and a link's text
        // does not.
        QTest::newRow("a Markdown link") << "[a link](https://example.com)" << false << "";
        QTest::newRow("plain text") << "just words" << false << "";
        QTest::newRow("a brace in prose") << "Use {curly} braces" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }
    void jsonDetection()
    {
        QFETCH(QString, text);
        QFETCH(bool, json);
        QFETCH(QString, leadIn);
        const JsonDetection found = JsonDetection::detect(text);
        QCOMPARE(found.value.has_value(), json);
        QCOMPARE(found.leadIn, leadIn);
    }

    void textItems()
    {
        ContentBlockView json(Json {{"type", "text"}, {"text", "{\"a\": [1]}"}}, m_context);
        QCOMPARE(panels(&json), QStringList {QStringLiteral("JSON Result")});
        QVERIFY(!json.findChild<Docview::MarkdownViewer *>()); // no Markdown beside it

        ContentBlockView lead(Json {{"type", "text"}, {"text", "Found 2 rows: [1, 2]"}}, m_context);
        // The list is compared whole: the lead-in is the only label, without its colon, and the
        // array appears in the panel alone.
        QCOMPARE(labels(&lead), QStringList {QStringLiteral("Found 2 rows")});
        QCOMPARE(panels(&lead), QStringList {QStringLiteral("JSON Result")});

        ContentBlockView prose(
            Json {{"type", "text"}, {"text", "{\"a\": 1} is the answer"}}, m_context);
        QVERIFY(panels(&prose).isEmpty());
        auto *document = prose.findChild<Docview::MarkdownViewer *>();
        QVERIFY(document);
        // The braces reach the document unchanged, so a text that is not taken for JSON loses
        // nothing.
        QCOMPARE(document->toPlainText(), QStringLiteral("{\"a\": 1} is the answer"));
    }

    // A long text is read off the main thread: a sentence says so, then the result shows.
    void longTextsAreReadAside()
    {
        // Grows a list of numbers until the text is at least 1000 characters past the length that
        // is still examined at once. The first number has no comma before it, so the text runs
        // "Rows: [0,1,2" and, once closed, is a lead-in followed by valid JSON.
        std::string rows = "Rows: [";
        for (int i = 0; rows.size() < size_t(ContentBlockView::kDetectInline) + 1000; ++i)
            rows += (i ? "," : "") + std::to_string(i);
        rows += "]";
        ContentBlockView view(Json {{"type", "text"}, {"text", rows}}, m_context);
        QVERIFY(view.findChild<QLabel *>(QStringLiteral("readingText")));
        // The spy may be attached after the view is built, because the result is delivered later,
        // while wait() runs the event loop.
        QSignalSpy ready(&view, &ContentBlockView::ready);
        QVERIFY(ready.wait(60000));
        // The sentence is removed and not just hidden, since findChild() would still find a hidden
        // label.
        QVERIFY(!view.findChild<QLabel *>(QStringLiteral("readingText")));
        QCOMPARE(panels(&view), QStringList {QStringLiteral("JSON Result")});
        QVERIFY(labels(&view).contains(QStringLiteral("Rows")));
    }

    void mediaItems()
    {
        // Encoded in memory, so the test needs no picture file and knows the exact size, 8 by 4.
        QImage square(8, 4, QImage::Format_RGB32);
        square.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        square.save(&buffer, "PNG");
        // No MIME type: read as PNG; scaled down to the width it has, never up.
        ContentBlockView image(
            Json {{"type", "image"}, {"data", png.toBase64().toStdString()}}, m_context);
        auto *picture = image.findChild<ImageBlock *>();
        QVERIFY(picture && picture->isValid());
        // The block adds 2 pixels to the picture in each direction. At width 1000 the picture
        // keeps its own height, 4 + 2 = 6. At width 6 there are 6 - 2 = 4 pixels for a picture 8
        // wide, so it is halved to a height of 2, and 2 + 2 = 4.
        QCOMPARE(picture->heightForWidth(1000), 4 + 2);
        QCOMPARE(picture->heightForWidth(4 + 2), 2 + 2);
        // Invalid base64 says so instead of showing nothing.
        ContentBlockView broken(Json {{"type", "image"}, {"data", "@@not base64@@"}}, m_context);
        // A block is made for bad data too, and it reports itself as not valid.
        QVERIFY(!broken.findChild<ImageBlock *>()->isValid());
    }

    // A real (tiny) WAV plays with the platform's plugins.
    void audioPlays()
    {
        // 4000 samples at 8000 a second last half a second, long enough to see playback move and
        // short enough for a test.
        const int rate = 8000, samples = 4000;
        QByteArray wav;
        QDataStream out(&wav, QIODevice::WriteOnly);
        // WAV numbers are little-endian, while QDataStream writes big-endian unless told
        // otherwise. The chunk names go through writeRawData(), which adds no length in front of
        // them.
        out.setByteOrder(QDataStream::LittleEndian);
        out.writeRawData("RIFF", 4);
        // The RIFF size counts what follows this field: 4 bytes for "WAVE", 8 + 16 for the format
        // chunk and 8 for the data header make 36, plus 4000 samples of 2 bytes, 8036 in all.
        out << quint32(36 + samples * 2);
        out.writeRawData("WAVEfmt ", 8);
        // The format chunk has 16 bytes: PCM, one channel, 8000 samples a second, 16000 bytes a
        // second, 2 bytes per sample frame and 16 bits per sample. These must agree with the
        // samples written below.
        out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2)
            << quint16(2) << quint16(16);
        out.writeRawData("data", 4);
        out << quint32(samples * 2);
        // Twenty samples up and twenty down make a square wave with a period of 40 samples, 8000 /
        // 40 = 200 Hz.
        for (int i = 0; i < samples; ++i)
            out << qint16((i % 40 < 20) ? 2000 : -2000);
        ContentBlockView audio(Json {{"type", "audio"}, {"mimeType", "audio/wav"},
                                   {"data", wav.toBase64().toStdString()}},
            m_context);
        auto *player = audio.findChild<AudioBlock *>();
        QVERIFY(player);
        // Attached before the button is pressed, so an error raised as soon as playback starts is
        // counted too.
        QSignalSpy errors(player->player(), &QMediaPlayer::errorOccurred);
        player->playButton()->click();
        // The clip is so short that it may have ended between two polls, so having reached the end
        // counts as having played.
        QTRY_VERIFY_WITH_TIMEOUT(player->player()->position() > 0
                || player->player()->mediaStatus() == QMediaPlayer::EndOfMedia,
            10000);
        QCOMPARE(errors.size(), 0);
    }

    void otherItems()
    {
        ContentBlockView link(
            Json {{"type", "resource_link"}, {"uri", "file:///a.txt"}, {"description", "A file"}},
            m_context);
        // Without a name the link shows its URI in that place.
        QCOMPARE(link.findChild<QLabel *>(QStringLiteral("linkName"))->text(),
            QStringLiteral("file:///a.txt"));
        QVERIFY(labels(&link).contains(QStringLiteral("A file")));

        // An unknown type is still shown, as a JSON panel labelled with the type, or with
        // "content" when the item has none.
        ContentBlockView foo(Json {{"type", "foo"}, {"x", 1}}, m_context);
        QCOMPARE(panels(&foo), QStringList {QStringLiteral("foo")});
        ContentBlockView untyped(Json {{"x", 1}}, m_context);
        QCOMPARE(panels(&untyped), QStringList {QStringLiteral("content")});

        // A resource item without its resource: one card, an empty header, the empty entry as JSON.
        ContentBlockView resource(Json {{"type", "resource"}}, m_context);
        QCOMPARE(resource.findChildren<QWidget *>(QStringLiteral("resourceCard")).size(), 1);
        QCOMPARE(panels(&resource), QStringList {QStringLiteral("resource")});
    }

    void resourceContents()
    {
        ResourceContentsView empty(Json::array(), m_context);
        QCOMPARE(labels(&empty), QStringList {QStringLiteral("Empty resource.")});
        // Three kinds of entry in one list: a text that happens to be JSON, an empty text and
        // binary data. Each gets a card of its own.
        ResourceContentsView entries(
            Json {{{"uri", "a://x"}, {"mimeType", "application/json"}, {"text", "{\"a\": 1}"}},
                {{"uri", "a://y"}, {"text", ""}}, {{"uri", "a://z"}, {"blob", "QUJDREVGR0hJSktM"}}},
            m_context);
        QCOMPARE(entries.findChildren<QWidget *>(QStringLiteral("resourceCard")).size(), 3);
        QVERIFY(panels(&entries).isEmpty()); // JSON text is a document here, never a panel
        QCOMPARE(entries.findChildren<Docview::MarkdownViewer *>().size(), 2); // the empty text too
        // The number counts the characters as they were sent, not the decoded bytes: 16 characters
        // of base64 without padding stand for 12 bytes.
        QVERIFY(labels(&entries).contains(QStringLiteral("Binary content (16 base64 chars)")));
        QVERIFY(labels(&entries).contains(QStringLiteral("application/json")));
    }

    // Binary content: pictures shown, everything saved as the decoded bytes, bad base64 said.
    void blobsAreShownAndSaved()
    {
        QImage dot(2, 2, QImage::Format_RGB32);
        dot.fill(Qt::green);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        dot.save(&buffer, "PNG");
        // A good and a bad entry share one view, so the test also shows that the bad one does not
        // spoil the other.
        ResourceContentsView view(Json {{{"uri", "file:///pics/dot.png"}, {"mimeType", "image/png"},
                                            {"blob", png.toBase64().toStdString()}},
                                      {{"uri", "x://bad"}, {"blob", "%%%"}}},
            m_context);
        QVERIFY(view.findChild<ImageBlock *>()->isValid());
        const auto saves = view.findChildren<SaveButton *>();
        QCOMPARE(saves.size(), 1); // none for the bad one
        // The last part of the URI serves as the file name. With no URI the name is put together
        // from the MIME type, so audio/wav gives audio.wav.
        QCOMPARE(SaveButton::suggestedName(
                     QStringLiteral("image/png"), QStringLiteral("file:///pics/dot.png")),
            QStringLiteral("dot.png"));
        QCOMPARE(
            SaveButton::suggestedName(QStringLiteral("audio/wav")), QStringLiteral("audio.wav"));
        QTemporaryDir dir;
        QString error;
        QVERIFY(saves.first()->saveTo(dir.filePath(QStringLiteral("dot.png")), &error));
        QFile saved(dir.filePath(QStringLiteral("dot.png")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Compared with the bytes that were encoded above, so saving the base64 text itself would
        // fail here.
        QCOMPARE(saved.readAll(), png);
        // Missing folders are not created. The save fails and the sentence in error tells the user
        // where it could not write.
        QVERIFY(
            !saves.first()->saveTo(dir.filePath(QStringLiteral("no/such/folder/x.png")), &error));
        QVERIFY(error.startsWith(QStringLiteral("The content could not be saved to ")));
        QVERIFY(labels(&view).contains(
            QStringLiteral("This content is not valid base64, so it cannot be shown or saved.")));
        // The count is still given for data that cannot be decoded, here the three characters of
        // "%%%".
        QVERIFY(labels(&view).contains(QStringLiteral("Binary content (3 base64 chars)")));
    }

    // Pictures of documents come through the HTTP client, whole, within the size bound.
    void picturesAreFetchedOverHttp()
    {
        FixtureProcess server(TestSupport::fixture(QStringLiteral("http-fixture.mjs")));
        QVERIFY(server.port() != 0);
        // Declared before the fetcher, which is given a pointer to it, so the client outlives its
        // user.
        Platform::HttpClient http(Platform::PermissionTables::standard());
        const auto fetcher = httpImageFetcher(&http);
        // Turns the callback into a plain return value by waiting for it. The optional tells an
        // answer of no bytes, which means no picture, from no answer yet.
        const auto fetch = [&](const QString &path) {
            std::optional<QByteArray> got;
            QObject context;
            fetcher(server.url(path), &context, [&](const QByteArray &bytes) { got = bytes; });
            // On a timeout the QTRY macro leaves with a bare return, which does not compile in a
            // lambda that returns a QByteArray. The inner lambda returns nothing and takes that
            // return.
            [&] { QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 20000); }();
            return got.value_or(QByteArray("never answered"));
        };
        QCOMPARE(fetch(QStringLiteral("/status?code=200&body=picture")), QByteArray("picture"));
        // The body sent along with an error status is not handed on as a picture.
        QCOMPARE(fetch(QStringLiteral("/status?code=404&body=missing")), QByteArray());
        QCOMPARE(fetch(QStringLiteral("/break")), QByteArray()); // cut off: no picture
        // One byte over the limit is the smallest size that must be refused.
        const QString tooLarge
            = QStringLiteral("/bytes?n=%1").arg(Docview::MarkdownViewer::kImageLimit + 1);
        QCOMPARE(fetch(tooLarge), QByteArray());
    }

    // Documents drawn before the theme changes take the new colours.
    void documentsFollowTheTheme()
    {
        // Both views are built in the light theme and the change comes afterwards, so the colour
        // found below can only come from restyling an existing document.
        m_theme.setPreference(Theme::Preference::Light);
        ContentBlockView text(Json {{"type", "text"}, {"text", "plain words"}}, m_context);
        ResourceContentsView resource(
            Json::array({Json {{"uri", "a://b"}, {"text", "resource words"}}}), m_context);
        m_theme.setPreference(Theme::Preference::Dark);
        const QColor ink = m_theme.documentStyle().foreground;
        for (QWidget *view : {static_cast<QWidget *>(&text), static_cast<QWidget *>(&resource)}) {
            auto *document = view->findChild<Docview::MarkdownViewer *>();
            QVERIFY(document);
            QTextCursor at(document->document());
            // charFormat() describes the character before the cursor, so the cursor steps over the
            // first letter to read the colour of the text itself.
            at.movePosition(QTextCursor::NextCharacter);
            QCOMPARE(at.charFormat().foreground().color(), ink);
        }
        // The theme belongs to the test object and is used by the other tests, so the preference
        // goes back to following the system.
        m_theme.setPreference(Theme::Preference::System);
    }

    void toolResults()
    {
        ToolResultSection failed(
            Json {{"content", Json::array({Json {{"type", "text"}, {"text", "boom"}}})},
                {"isError", true}, {"structuredContent", {{"a", 1}}}},
            m_context);
        QVERIFY(failed.findChild<QWidget *>(QStringLiteral("isErrorBadge")));
        QVERIFY(panels(&failed).isEmpty()); // no structuredContent for a failed call
        QCOMPARE(
            failed.findChild<Docview::MarkdownViewer *>()->toPlainText(), QStringLiteral("boom"));

        // A structuredContent that is present but null still gets its panel: the key being there
        // decides, not its value. Having no content does not make the call an error, so there is
        // no badge.
        ToolResultSection empty(
            Json {{"content", Json::array()}, {"structuredContent", nullptr}}, m_context);
        QVERIFY(!empty.findChild<QWidget *>(QStringLiteral("isErrorBadge")));
        QVERIFY(labels(&empty).contains(QStringLiteral("No content returned.")));
        QCOMPARE(panels(&empty), QStringList {QStringLiteral("structuredContent")});
        // This panel starts open, because the result has no other content to show.
        QVERIFY(empty.findChild<JsonViewer *>()->isExpanded());

        // A null value in place of the list is treated like an empty one and gives the same
        // sentence.
        ContentList none(Json(), m_context);
        QCOMPARE(labels(&none), QStringList {QStringLiteral("No content returned.")});
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here,
// after the class, for its slots to be found and linked.
QTEST_MAIN(TestResults)
#include "tst_results.moc"
