/*
 * The engine is started inside the test program, mostly through its C interface, and checked for
 * what it sets up and in which order. The program supplies applicationMain itself, which records
 * the context in g_seen; since the engine calls it from the event loop, tests must process events
 * before they read the view or the channels. Later tests send calls, events and window messages
 * between plug-ins and application, and follow the first frame and the teardown.
 */
#include "engine/engine.h"
#include "engine/bundled_fonts.h"
#include "engine/navira_engine.h"
#include "foundation/platform/platform_error.h"
#include "foundation/platform/secure_storage.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// The application's entry point as this test program provides it: it remembers what the
// engine handed over.
struct SeenContext
{
    int calls = 0;
    QStringList arguments;
    QWidget *view = nullptr;
    navira::platform::PlatformChannels *channels = nullptr;
};
// Shared by the entry point and all tests, and reset in SetUp. The view and channels are only
// borrowed from the running engine, so they must not be used once its controller is destroyed.
SeenContext g_seen;

}  // namespace

// Only records what it was given and builds no screen, so tests that need widgets in the view add
// them on their own.
void navira::applicationMain(engine::ApplicationContext &context)
{
    ++g_seen.calls;
    g_seen.arguments = context.arguments;
    g_seen.view = context.view;
    g_seen.channels = &context.channels;
}

namespace navira::engine {
namespace {

using navira::testing::runToEnd;

// Lets unique_ptr end a controller through the C function that belongs to its create call;
// unique_ptr does not call it for null.
struct ControllerDeleter
{
    void operator()(NaviraViewController *controller) const
    {
        navira_view_controller_destroy(controller);
    }
};
using ControllerPtr = std::unique_ptr<NaviraViewController, ControllerDeleter>;

ControllerPtr createController()
{
    // The project stores only a pointer to this array, and the entry point runs after this
    // function has returned; static storage keeps the array alive. The second argument is not
    // ASCII, so the test also covers the text encoding.
    static const std::array<const char *, 2> kArguments{"a", "ب"};
    NaviraEngineProject project{};
    // The braces zero every field that is not set here, and the size tells the engine which layout
    // the caller was built with.
    project.struct_size = sizeof(project);
    project.entrypoint_argc = static_cast<int>(kArguments.size());
    project.entrypoint_argv = kArguments.data();
    return ControllerPtr(navira_view_controller_create(640, 480, &project));
}

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_seen = {};
        // Undo what an earlier engine in this process set, so each test sees its own.
        QLocale::setDefault(QLocale::c());
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
};

TEST_F(EngineTest, StartLoadsTheUiFontAndSetsRightToLeftPersian)
{
    const auto controller = createController();
    ASSERT_NE(navira_view_controller_get_engine(controller.get()), nullptr);

    // The family must be registered and also be what the default font resolves to: QFontInfo
    // reports the font really used, not the one asked for.
    EXPECT_TRUE(QFontDatabase::families().contains(QString::fromLatin1(kUiFontFamily)));
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QString::fromLatin1(kUiFontFamily));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(QLocale().language(), QLocale::Persian);
    EXPECT_EQ(QLocale().territory(), QLocale::Iran);

    // Every letter of the product names is in the font, so nothing falls back.
    const QFontMetrics metrics(QFont(QString::fromLatin1(kUiFontFamily)));
    for (const QChar letter : QStringLiteral("ناویرا دسکتاپ")) {
        EXPECT_TRUE(metrics.inFont(letter)) << static_cast<int>(letter.unicode());
    }
    EXPECT_TRUE(bundledFontLicenceText().contains(QLatin1String("SIL Open Font License")));

    // Qt's own texts (a text field's context menu, the file chooser) are Persian too.
    for (const auto &[context, source] :
         {std::pair{"QLineEdit", "&Copy"}, std::pair{"QFileDialog", "Open"}}) {
        // translate returns the source text when it finds no translation, so a difference shows
        // that one is installed.
        EXPECT_NE(QCoreApplication::translate(context, source), QString::fromLatin1(source))
            << context << " " << source;
    }
}

// What the desk's people meet of Qt itself after the engine started: a text field's context menu
// and the file chooser the documents open (a Qt dialog where the platform gives none of its
// own), in Persian and right to left.
TEST_F(EngineTest, QtsOwnMenusAndFileChooserReadPersianRightToLeft)
{
    const auto controller = createController();
    // The entry point runs in this turn of the loop; before it g_seen.view is still null.
    QCoreApplication::processEvents();
    ASSERT_NE(g_seen.view, nullptr);

    // The view is the parent, yet unique_ptr owns the field. Being declared after the controller,
    // the field is destroyed first and removes itself from the view, so it is not deleted twice;
    // the menu goes before the field for the same reason.
    const std::unique_ptr<QLineEdit> field(new QLineEdit(g_seen.view));
    field->setText(QStringLiteral("متن"));
    const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    QStringList entries;
    for (const QAction *action : menu->actions()) {
        // The entry's name, without the key that does it.
        if (!action->isSeparator())
            entries << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    for (const QString &expected : {QStringLiteral("&کپی"),
                                    QStringLiteral("&چسباندن"),
                                    QStringLiteral("ب&رش"),
                                    QStringLiteral("انتخاب همه")}) {
        EXPECT_TRUE(entries.contains(expected)) << entries.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(menu->layoutDirection(), Qt::RightToLeft);

    // The dialog is never shown; its labels and direction can be read without that.
    QFileDialog chooser(g_seen.view->window());
    chooser.setFileMode(QFileDialog::ExistingFile);
    EXPECT_EQ(chooser.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(chooser.labelText(QFileDialog::LookIn), QStringLiteral("جستجو در:"));
    EXPECT_EQ(chooser.labelText(QFileDialog::FileName), QStringLiteral("&نام پرونده:"));
    EXPECT_EQ(chooser.labelText(QFileDialog::Accept), QStringLiteral("&بازکردن"));
}

TEST_F(EngineTest, TheEntryPointRunsAtTheFirstTurnOfTheLoopWithTheArguments)
{
    const auto controller = createController();
    // Creating the controller must only schedule the entry point. The second processEvents below
    // shows that it does not run again in a later turn.
    EXPECT_EQ(g_seen.calls, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.arguments, (QStringList{"a", "ب"}));
    EXPECT_EQ(g_seen.view,
              navira_view_get_native_window(navira_view_controller_get_view(controller.get())));
    QCoreApplication::processEvents();
    EXPECT_EQ(g_seen.calls, 1);
}

// Every character in the string literals of the desk's text headers, escapes decoded; format
// marks (non-joiner, isolates) and spaces are drawn by no glyph and left out.
QSet<char32_t> textHeaderCharacters()
{
    QSet<char32_t> found;
    // A backslash is matched together with the character after it, so an escaped quote inside a
    // literal does not end the match.
    const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QDirIterator files(QStringLiteral(NAVIRA_SOURCE_ROOT "/src"),
                       {QStringLiteral("*_texts.h")},
                       QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = literal.globalMatch(text); match.hasNext();) {
            QString body = match.next().captured(1);
            static const QRegularExpression escape(QStringLiteral(R"(\\u([0-9A-Fa-f]{4}))"));
            // The iterator works on the text as it was when matching began, so body can change
            // meanwhile. replace changes all occurrences at once, and a later match of the same
            // escape finds nothing left to do.
            for (auto e = escape.globalMatch(body); e.hasNext();) {
                const auto m = e.next();
                body.replace(m.captured(0), QChar(m.captured(1).toUShort(nullptr, 16)));
            }
            // UCS-4 turns a surrogate pair into one character, so characters above U+FFFF are
            // looked up whole.
            for (const char32_t c : body.toUcs4()) {
                const QChar::Category category = QChar::category(c);
                if (c < 0x80 || category == QChar::Other_Format || QChar::isSpace(c))
                    continue;
                found.insert(c);
            }
        }
    }
    return found;
}

TEST_F(EngineTest, TheFontChainDrawsEveryCharacterTheTextsUse)
{
    loadBundledFonts();
    const QSet<char32_t> used = textHeaderCharacters();
    // Without these two checks a scan that found no files would leave the set empty and the loop
    // below would pass without testing anything.
    ASSERT_GT(used.size(), 40);
    ASSERT_TRUE(used.contains(0x060C));
    // The fonts are loaded straight from the resources, so support is asked of these two files
    // alone and no system font can fill a gap.
    std::vector<QRawFont> chain;
    for (const char *file :
         {":/navira/fonts/Vazirmatn-Regular.ttf", ":/navira/fonts/NaviraMarks.ttf"}) {
        QFile font(QString::fromLatin1(file));
        ASSERT_TRUE(font.open(QIODevice::ReadOnly)) << file;
        chain.emplace_back(font.readAll(), 13);
        ASSERT_TRUE(chain.back().isValid()) << file;
    }
    for (const char32_t c : used) {
        // One font of the chain is enough; the marks font supplies what the main font lacks.
        const bool drawn = std::any_of(chain.begin(), chain.end(), [c](const QRawFont &font) {
            return font.supportsCharacter(c);
        });
        EXPECT_TRUE(drawn) << "U+" << std::hex << unsigned(c);
    }

    // Laid out in the UI font, the separator comes from the marks font, as a real glyph.
    QFont ui;
    ui.setFamilies(uiFontFamilies());
    ui.setPixelSize(13);
    QTextLayout layout(QStringLiteral("همگام ⸱ ۱۴۰۴"), ui);
    // Glyph runs exist only after a line has been created between beginLayout and endLayout.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool marks = false;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        // Index 0 is the glyph a font draws for a missing character, so a run in the marks font
        // proves little until its indexes are checked. The flag makes sure that such a run was
        // found at all.
        if (run.rawFont().familyName() == QLatin1String(kMarksFontFamily)) {
            marks = true;
            for (const quint32 glyph : run.glyphIndexes())
                EXPECT_NE(glyph, 0u);
        }
    }
    EXPECT_TRUE(marks);
    // Asked for by the UI family alone, the separator still is no blank.
    EXPECT_TRUE(QFontMetrics(QFont(QString::fromLatin1(kUiFontFamily))).inFontUcs4(0x2E31));
}

TEST_F(EngineTest, AnUnknownEntryPointLeavesTheEngineInvalid)
{
    // The constructor does not throw for a name it cannot resolve: the engine reports itself
    // invalid, and turning the loop must not call the ordinary entry point instead.
    Engine engine(EngineProject{{}, QStringLiteral("noSuchEntry"), {}}, QSize(100, 100));
    EXPECT_FALSE(engine.isValid());
    QCoreApplication::processEvents();
    EXPECT_EQ(g_seen.calls, 0);
}

// Plug-in side of the round trip: answers over the C interface, at once or later.
struct CHandlerCase
{
    const char *name;
    // True delays the answer to a later turn of the event loop, after the handler has returned.
    bool later;
    const char *replyJson;  // null: answer with an error
    // When replyJson is null, this is the code the handler sends. With a reply it is the code the
    // caller should see because that reply cannot be read; null means the call succeeds.
    const char *errorCode;
};

void answerCall(NaviraMethodCallRef call, void *userData)
{
    const auto *testCase = static_cast<const CHandlerCase *>(userData);
    const Json arguments = Json::parse(navira_method_call_get_arguments(call));
    EXPECT_STREQ(navira_method_call_get_method(call), "read");
    EXPECT_EQ(arguments.at("key"), "k");
    // Captured by value, because a delayed answer runs when the parameters of this function are
    // gone.
    const auto answer = [call, testCase] {
        if (testCase->replyJson) {
            navira_method_call_reply(call, testCase->replyJson);
        } else {
            navira_method_call_reply_error(call, testCase->errorCode, "refused");
        }
    };
    if (testCase->later) {
        // Fires only once the event loop turns, so the call has to stay open past the end of the
        // handler.
        QTimer::singleShot(0, answer);
    } else {
        answer();
    }
}

TEST_F(EngineTest, AChannelCallCrossesTheCInterfaceBothWays)
{
    // Declared before the table, which keeps a pointer into its characters. The 100000 open
    // brackets must lead to an error reply and not exhaust the stack of a recursive parser.
    static const std::string kDeepReply(100000, '[');
    static const std::array<CHandlerCase, 6> kCases{{
        {"value at once", false, "\"v\"", nullptr},
        {"value later", true, "\"v\"", nullptr},
        {"error at once", false, nullptr, "storage_error"},
        {"error later", true, nullptr, "storage_error"},
        {"reply that is not JSON", false, "{oops", platform::kErrorInvalidReply},
        {"reply nested too deep", false, kDeepReply.c_str(), platform::kErrorInvalidReply},
    }};
    const auto controller = createController();
    NaviraEngineRef engine = navira_view_controller_get_engine(controller.get());
    QCoreApplication::processEvents();
    ASSERT_NE(g_seen.channels, nullptr);
    platform::SecureStorage storage(*g_seen.channels);
    NaviraPluginRegistrarRef registrar
        = navira_engine_get_plugin_registrar(engine, "secure_storage");
    // Asking again under the same name must give the same registrar and not a second one.
    EXPECT_EQ(registrar, navira_engine_get_plugin_registrar(engine, "secure_storage"));

    for (const CHandlerCase &testCase : kCases) {
        SCOPED_TRACE(testCase.name);
        // Each round replaces the handler of the round before. The cast is needed only because
        // user data is a plain void pointer; answerCall turns it back into const and just reads
        // it.
        navira_plugin_registrar_set_method_handler(
            registrar, "navira/secure_storage", &answerCall, const_cast<CHandlerCase *>(&testCase));
        const auto outcome = runToEnd(storage.read("k"));
        // A reply with an expected error code is a malformed one, so only a reply without a code
        // counts as success.
        if (testCase.replyJson && !testCase.errorCode) {
            ASSERT_TRUE(outcome.value);
            EXPECT_EQ(outcome.value->value(), "v");
        } else {
            ASSERT_TRUE(outcome.error<platform::PlatformError>());
            EXPECT_EQ(outcome.error<platform::PlatformError>()->code(), testCase.errorCode);
        }
    }

    // A null handler removes the last one, and a call on the channel then ends with the
    // unavailable error instead of waiting for an answer.
    navira_plugin_registrar_set_method_handler(
        registrar, "navira/secure_storage", nullptr, nullptr);
    EXPECT_EQ(runToEnd(storage.read("k")).error<platform::PlatformError>()->code(),
              platform::kErrorUnavailable);
}

TEST_F(EngineTest, PlugInEventsReachTheApplicationsListeners)
{
    const auto controller = createController();
    NaviraEngineRef engine = navira_view_controller_get_engine(controller.get());
    QCoreApplication::processEvents();
    std::vector<Json> heard;
    g_seen.channels->addEventListener("navira/connectivity",
                                      [&](const std::string &event, const Json &payload) {
                                          EXPECT_EQ(event, "changed");
                                          heard.push_back(payload);
                                      });
    NaviraPluginRegistrarRef registrar = navira_engine_get_plugin_registrar(engine, "connectivity");
    navira_plugin_registrar_send_event(registrar, "navira/connectivity", "changed", "[\"wifi\"]");
    // A payload that is not JSON is dropped before it reaches the listener, so heard keeps a
    // single entry, the one from the line above.
    navira_plugin_registrar_send_event(registrar, "navira/connectivity", "changed", "not json");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard.front(), Json::parse("[\"wifi\"]"));
}

// Counts every message it is offered but claims only close events. The result is written only when
// the message is claimed, as the caller uses it only then.
bool takeCloseEvents(void *message, intptr_t *result, void *userData)
{
    ++*static_cast<int *>(userData);
    if (static_cast<QEvent *>(message)->type() != QEvent::Close) {
        return false;
    }
    *result = 7;
    return true;
}

TEST_F(EngineTest, TopLevelMessagesGoToThePlugInDelegatesFirst)
{
    const auto controller = createController();
    NaviraEngineRef engine = navira_view_controller_get_engine(controller.get());
    NaviraPluginRegistrarRef registrar
        = navira_engine_get_plugin_registrar(engine, "window_manager");
    int seen = 0;
    const int id = navira_plugin_registrar_add_top_level_message_delegate(
        registrar, &takeCloseEvents, &seen);

    QCloseEvent close;
    QEvent show(QEvent::Show);
    intptr_t result = 0;
    EXPECT_TRUE(navira_view_controller_handle_top_level_message(controller.get(), &close, &result));
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(navira_view_controller_handle_top_level_message(controller.get(), &show, &result));

    navira_plugin_registrar_remove_top_level_message_delegate(registrar, id);
    EXPECT_FALSE(
        navira_view_controller_handle_top_level_message(controller.get(), &close, &result));
    // The close and the show event were both offered, although only the first was claimed; the
    // close sent after removal no longer adds to the count.
    EXPECT_EQ(seen, 2);
}

TEST_F(EngineTest, TheNextFrameOfAHiddenViewFollowsTheEntryPointOnce)
{
    auto controller = createController();
    NaviraEngineRef engine = navira_view_controller_get_engine(controller.get());
    struct Frames
    {
        int count = 0;
        // Starts at -1 so that a callback that never ran differs from one that ran before the
        // entry point, which would store 0.
        int entryCallsAtFirstFrame = -1;
    } frames;
    navira_engine_set_next_frame_callback(
        engine,
        [](void *userData) {
            auto *seenFrames = static_cast<Frames *>(userData);
            if (seenFrames->count++ == 0) {
                seenFrames->entryCallsAtFirstFrame = g_seen.calls;
            }
        },
        &frames);
    QCoreApplication::processEvents();
    // A second turn would show a callback that fires again; one registration is good for one
    // frame.
    QCoreApplication::processEvents();
    EXPECT_EQ(frames.count, 1);
    EXPECT_EQ(frames.entryCallsAtFirstFrame, 1);
}

// Counts the paints of the widget it watches.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // The base class returns false, so the event still goes on to the widget and is only
        // observed here.
        return QObject::eventFilter(watched, event);
    }
};

// The host shows the window while the application still builds its screen: nothing is painted
// until the application lets the frame go, then the screen is painted and the next-frame
// callback follows that paint (the screen covers the view, which is then not painted itself).
// Each row lets go its own way.
struct HeldFrameCase
{
    // Also the suffix of the generated test name, so it has to be made of letters and digits.
    const char *name;
    // How the application's hold ends: released, dropped (its owner goes), or never taken.
    enum class Ending { released, dropped, none } ending;
};

// Combines the reset in EngineTest::SetUp with a parameter, so each row starts from the same
// locale and direction.
class EngineHeldFrameTest : public EngineTest, public ::testing::WithParamInterface<HeldFrameCase>
{};

TEST_P(EngineHeldFrameTest, TheViewPaintsOnlyOnceTheApplicationLetsTheFrameGo)
{
    const HeldFrameCase &row = GetParam();
    // Kept on the heap so that the dropped row can destroy the hold while the engine still runs.
    // Hold and counter are declared before the engine, so both outlive it and the widget the
    // counter is watching.
    auto hold = std::make_unique<FirstFrameHold>();
    PaintCounter counter;
    Engine engine(EngineProject{}, QSize(200, 120), [&](ApplicationContext &context) {
        // Runs inside the first processEvents below, before the view is shown. In the row without
        // a hold, *hold stays default-constructed and holds nothing.
        if (row.ending != HeldFrameCase::Ending::none)
            *hold = FirstFrameHold(context.firstFrame);
        auto *screen = new QWidget;
        screen->setAutoFillBackground(true);
        screen->installEventFilter(&counter);
        auto *layout = new QVBoxLayout(context.view);
        // Without margins the screen covers the view completely, so its paints stand for those of
        // the whole window.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
    });
    QCoreApplication::processEvents();
    ASSERT_TRUE(engine.entryPointRan());
    EXPECT_EQ(engine.firstFrame()->isHeld(), row.ending != HeldFrameCase::Ending::none);

    int frames = 0;
    engine.view()->show();
    engine.setNextFrameCallback([&] { ++frames; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(engine.view()));
    QCoreApplication::processEvents();
    if (row.ending != HeldFrameCase::Ending::none) {
        // The window is already exposed and its events are processed, so a zero here comes from
        // the hold and not from a window that is still waiting to appear.
        EXPECT_EQ(counter.paints, 0);
        EXPECT_EQ(frames, 0);
        if (row.ending == HeldFrameCase::Ending::released)
            hold->release();
        else
            hold.reset();
        EXPECT_FALSE(engine.firstFrame()->isHeld());
    }

    // Waits for the loop to deliver the frame, since letting go only permits a paint. The number
    // of paints may be higher than one, because the platform can ask for more.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames == 1; }));
    EXPECT_GE(counter.paints, 1);
}

INSTANTIATE_TEST_SUITE_P(Endings,
                         EngineHeldFrameTest,
                         ::testing::Values(HeldFrameCase{"Released",
                                                         HeldFrameCase::Ending::released},
                                           HeldFrameCase{"Dropped", HeldFrameCase::Ending::dropped},
                                           HeldFrameCase{"NeverHeld", HeldFrameCase::Ending::none}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EngineTest, HoldsAreCountedAndOneThatOutlivesTheEngineChangesNothing)
{
    FirstFrameHold first;
    FirstFrameHold second;
    {
        Engine engine(EngineProject{}, QSize(100, 100), [&](ApplicationContext &context) {
            first = FirstFrameHold(context.firstFrame);
            second = FirstFrameHold(context.firstFrame);
        });
        QCoreApplication::processEvents();
        first.release();
        // Releasing the same hold twice must count once. If both calls counted, the two holds
        // would be used up and the view would paint although the second is still held.
        first.release();
        EXPECT_TRUE(engine.firstFrame()->isHeld());
        EXPECT_FALSE(engine.view()->updatesEnabled());
        // Moving hands the hold over without changing the count: the source reports that it holds
        // nothing, and the frame stays held.
        FirstFrameHold moved = std::move(second);
        EXPECT_FALSE(second.isHolding());
        EXPECT_TRUE(engine.firstFrame()->isHeld());
        // Moved back so that the hold leaves the block in a variable that lives longer than the
        // engine. The emptied one is destroyed at the end of the block without letting anything
        // go.
        second = std::move(moved);
    }
    // The engine and its view are gone; letting go now must not reach them.
    second.release();
    EXPECT_FALSE(second.isHolding());
}

TEST_F(EngineTest, ReleasingTheControllerReleasesThePlugInsBeforeTheView)
{
    auto controller = createController();
    NaviraEngineRef engine = navira_view_controller_get_engine(controller.get());
    struct Release
    {
        NaviraViewRef view;
        // Starts false, so the test also fails when the destruction handler is never called.
        bool viewAliveAtRelease = false;
    } release{navira_view_controller_get_view(controller.get())};
    navira_plugin_registrar_set_destruction_handler(
        navira_engine_get_plugin_registrar(engine, "screen_retriever"),
        [](void *userData) {
            auto *seenRelease = static_cast<Release *>(userData);
            seenRelease->viewAliveAtRelease
                = navira_view_get_native_window(seenRelease->view) != nullptr;
        },
        &release);
    // Destroying the controller runs the plug-in's handler, which still asks the view for its
    // native window; with the opposite order it would use a view that is already gone.
    controller.reset();
    EXPECT_TRUE(release.viewAliveAtRelease);
}

}  // namespace
}  // namespace navira::engine
