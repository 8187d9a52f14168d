/*
 * Checks the glyph catalogue as data: names and order, path syntax, bounds, rendered looks and
 * animation tracks. The tables below are the expected side, and each test walks the catalogue
 * against them or against fixed limits. A glyph consists of elements, which may name a track by
 * id, and tracks, which carry a pose to move to, a keyframed play, or both. Because the tables
 * overlap and totals are pinned, adding a glyph or changing how it moves means updating the name
 * list, the sets it belongs to and the counts together.
 */
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/nv_path.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <map>
#include <set>

namespace navira {
namespace {

// Order matters: entry i must match catalogue entry i. The list is alphabetical, with 108 names,
// and its length must also equal kNvGlyphCount.
const char *const kNames[]
    = {"add-time",    "alert",      "all-done",      "archive",      "arrived",     "arrow-down",
       "arrow-up",    "attach",     "bank",          "biometric",    "block",       "booked",
       "calendar",    "call",       "cancelled",     "card",         "cash",        "check",
       "checklist",   "circle",     "clinic",        "clinician",    "close",       "cloud",
       "copy",        "credential", "critical",      "dark",         "day",         "delete",
       "density",     "direction",  "done",          "down",         "earnings",    "edit",
       "external",    "family",     "file-text",     "filter-clear", "finance",     "folder",
       "folder-open", "front-desk", "globe",         "hide",         "history",     "home",
       "hospital",    "inbox",      "info",          "invoice",      "key",         "keyboard",
       "late",        "light",      "link",          "location",     "lock",        "logout",
       "mark",        "month",      "next",          "no-results",   "no-show",     "note",
       "offline",     "outbox",     "overview",      "patient-add",  "patients",    "pause",
       "pending",     "people",     "person-remove", "plus",         "preferences", "prev",
       "print",       "radio",      "redo",          "refresh",      "rejected",    "repeat",
       "reschedule",  "right",      "room",          "save",         "savings",     "search",
       "select",      "send-later", "settings",      "shuffle",      "sort",        "swap",
       "time",        "unarchive",  "undo",          "unpaid",       "up",          "upload",
       "video",       "view",       "waitlist",      "wallet",       "warning",     "week"};

// Glyphs with no tracks at all, state tracks included. They are not without animation data: each
// of them also appears in kDrawOn, since draw-on is marked on elements rather than tracks.
const std::set<QString> kStatic = {"all-done",
                                   "biometric",
                                   "block",
                                   "booked",
                                   "check",
                                   "checklist",
                                   "credential",
                                   "done",
                                   "file-text",
                                   "hide",
                                   "invoice",
                                   "offline"};
// Glyphs with at least one hover track that has a pose. A glyph in neither this set nor kStatic is
// expected to have a play instead.
const std::set<QString> kWithPose = {
    "add-time",    "archive",    "cancelled", "card",     "cash",        "close",        "copy",
    "dark",        "delete",     "density",   "down",     "external",    "filter-clear", "finance",
    "folder-open", "home",       "key",       "light",    "lock",        "logout",       "mark",
    "next",        "no-results", "no-show",   "overview", "patient-add", "pending",      "plus",
    "preferences", "prev",       "print",     "redo",     "refresh",     "rejected",     "room",
    "select",      "settings",   "undo",      "unpaid",   "up",          "waitlist"};
// The exceptions that have both kinds among their hover tracks. Each must also be in kWithPose.
const std::set<QString> kPoseAndPlay = {"dark", "no-show", "patient-add"};
// Number of elements per glyph that carry a draw index; a glyph not listed must have none. Three
// entries, note, arrived and week, have tracks as well.
const std::map<QString, int> kDrawOn = {{"note", 2},
                                        {"block", 1},
                                        {"booked", 1},
                                        {"done", 1},
                                        {"check", 1},
                                        {"file-text", 3},
                                        {"arrived", 1},
                                        {"biometric", 4},
                                        {"hide", 1},
                                        {"week", 1},
                                        {"credential", 1},
                                        {"all-done", 2},
                                        {"checklist", 2},
                                        {"invoice", 3},
                                        {"offline", 1}};

// Joins the paths into one key, with the fill flag after each, so the same outline filled and
// stroked counts as two drawings. Dashes and tracks are left out: glyphs differing in those alone
// would collide.
QString glyphText(const NvGlyph &g)
{
    QString all;
    for (const NvEl &e : g.elements)
        all += e.path + (e.fill ? QStringLiteral("#f|") : QStringLiteral("#s|"));
    return all;
}

TEST(NvGlyphsTest, CatalogueHasTheNamesInConstantOrder)
{
    const auto &all = nvGlyphCatalogue();
    // Both sizes are asserted before the loop, which indexes kNames by the catalogue's size and
    // would run past its end if the catalogue were longer.
    ASSERT_EQ(all.size(), std::size(kNames));
    ASSERT_EQ(int(all.size()), kNvGlyphCount);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].name, QString::fromLatin1(kNames[i]));
    EXPECT_EQ(nvGlyph(NvGlyphId::Close).name, QStringLiteral("close"));
    EXPECT_EQ(nvGlyph(NvGlyphId::Delete).name, QStringLiteral("delete"));
    EXPECT_EQ(nvGlyph(NvGlyphId::Week).name, QStringLiteral("week"));
    // Equal addresses show that the lookup returns the stored entry and not a copy, so references
    // to it can be kept, as the last test does.
    EXPECT_EQ(&nvGlyph(NvGlyphId::Mark), &nvGlyph(NvGlyphId::Mark));
}

TEST(NvGlyphsTest, EveryDrawingIsDistinctParsesAndStaysInTheBox)
{
    std::set<QString> texts;
    const QRectF box(0, 0, 24, 24);
    for (const NvGlyph &g : nvGlyphCatalogue()) {
        SCOPED_TRACE(g.name.toStdString());
        EXPECT_TRUE(texts.insert(glyphText(g)).second) << "same drawing as another glyph";
        ASSERT_GE(g.elements.size(), 1u);
        EXPECT_LE(g.elements.size(), 7u);
        for (const NvEl &e : g.elements) {
            // Declared outside the macro so that the parsed path is still there for the bounds
            // check. A path that does not parse is reported by an exception.
            QPainterPath path;
            ASSERT_NO_THROW(path = nvParsePath(e.path)) << e.path.toStdString();
            // Strokes reach 0.8 beyond the path.
            const double pad = e.fill ? 0 : 0.8;
            // A stroked path must therefore keep its own line within 0.8 to 23.2 on both axes,
            // while a filled one may use the full 0 to 24. Touching the edge is allowed.
            const QRectF r = path.boundingRect().adjusted(-pad, -pad, pad, pad);
            EXPECT_TRUE(box.contains(r)) << e.path.toStdString();
        }
    }
}

TEST(NvGlyphsTest, RenderedAt24PixelsEveryGlyphLooksDifferent)
{
    std::map<QByteArray, QString> seen;
    for (const NvGlyph &g : nvGlyphCatalogue()) {
        QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents. Without the fill, leftover memory would count as
        // ink and make equal glyphs compare as different.
        img.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&img);
            nvPaintGlyph(p, QRectF(0, 0, 24, 24), g, Qt::black);
        }
        // Counts pixels more than half opaque; 13 of the 576 are enough. This catches a glyph that
        // parses but paints next to nothing.
        int inked = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x)
                inked += qAlpha(img.pixel(x, y)) > 128;
        }
        EXPECT_GT(inked, 12) << g.name.toStdString();
        // Rows are 24 * 4 = 96 bytes with no padding, so the bytes hold pixels and nothing else.
        // The array copies them, as the image is gone after this round.
        const QByteArray bytes(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes());
        // When the key is taken, emplace leaves the map alone and returns the older entry, which
        // gives the message the name of the twin. Only an exact match counts: one differing pixel
        // is enough to pass.
        const auto [it, fresh] = seen.emplace(bytes, g.name);
        EXPECT_TRUE(fresh) << g.name.toStdString() << " looks like " << it->second.toStdString();
    }
}

TEST(NvGlyphsTest, TracksFollowTheKindsOfEachGlyph)
{
    int poseGlyphs = 0, playGlyphs = 0, filledGlyphs = 0;
    for (const NvGlyph &g : nvGlyphCatalogue()) {
        SCOPED_TRACE(g.name.toStdString());
        bool pose = false, play = false;
        std::set<QString> hoverIds;
        for (const NvTrack &t : g.tracks) {
            // The skew checks come before the hover filter, so they hold for state tracks too.
            if (t.pose) {
                EXPECT_EQ(t.pose->to.skewX, 0);
            }
            if (t.play && t.play->keys) {
                for (const auto &k : *t.play->keys) {
                    EXPECT_EQ(k.value.skewX, 0);
                }
            }
            // From here on only hover tracks count. The duration limits and the pose and play
            // flags therefore say nothing about tracks tied to a state, such as those of mark.
            if (!t.isHoverTrack())
                continue;
            hoverIds.insert(t.id);
            pose |= t.pose.has_value();
            play |= t.play.has_value();
            if (t.play) {
                EXPECT_FALSE(t.play->loop);
                EXPECT_GE(t.play->durationMs, 800);
                EXPECT_LE(t.play->durationMs, 1800);
                if (t.play->keys) {
                    // Key times are fractions of the duration, running from 0 to 1. The list must
                    // be non-empty before its ends are read.
                    ASSERT_FALSE(t.play->keys->empty());
                    EXPECT_EQ(t.play->keys->front().t, 0);
                    EXPECT_EQ(t.play->keys->back().t, 1);
                }
                if (t.play->opacity) {
                    EXPECT_EQ(t.play->opacity->front().t, 0);
                    EXPECT_EQ(t.play->opacity->back().t, 1);
                }
            }
            if (t.pose) {
                EXPECT_GE(t.pose->durationMs, 900);
                EXPECT_LE(t.pose->durationMs, 1800);
            }
        }
        // Every element's track exists, and every hover track moves some element.
        std::set<QString> used;
        int drawn = 0;
        bool filled = false;
        for (const NvEl &e : g.elements) {
            if (e.track) {
                used.insert(*e.track);
                // Searches all tracks of this glyph, not just the hover ones, because an element
                // may belong to a state track.
                EXPECT_TRUE(std::any_of(g.tracks.begin(), g.tracks.end(), [&](const NvTrack &t) {
                    return t.id == *e.track;
                }));
            }
            drawn += e.drawIndex.has_value();
            filled |= e.fill;
        }
        // The reverse check: a hover track that no element names would animate nothing.
        for (const QString &id : hoverIds) {
            EXPECT_TRUE(used.count(id)) << id.toStdString();
        }
        filledGlyphs += filled;

        EXPECT_EQ(g.tracks.empty(), kStatic.count(g.name) == 1);
        EXPECT_EQ(pose, kWithPose.count(g.name) == 1);
        // Play is expected for a moving glyph that has no pose or is one of the exceptions. So
        // time has play only, close has pose only, dark has both and check has neither.
        EXPECT_EQ(
            play,
            !kStatic.count(g.name) && (!kWithPose.count(g.name) || kPoseAndPlay.count(g.name)));
        const auto it = kDrawOn.find(g.name);
        EXPECT_EQ(drawn, it == kDrawOn.end() ? 0 : it->second);
        // The two sides are equal only if mark has states and every other glyph has none.
        EXPECT_EQ(g.states.empty(), g.name != QStringLiteral("mark"));
        poseGlyphs += pose;
        playGlyphs += play;
    }
    // These totals follow from the tables: of 108 names, 12 are static and 41 have a pose, leaving
    // 55 with play alone; the 3 that have both bring play to 58.
    EXPECT_EQ(poseGlyphs, 41);
    EXPECT_EQ(playGlyphs, 58);
    EXPECT_GE(filledGlyphs, 15);
}

TEST(NvGlyphsTest, TellingEntries)
{
    const NvGlyph &close = nvGlyph(NvGlyphId::Close);
    ASSERT_EQ(close.tracks.size(), 1u);
    EXPECT_EQ(close.tracks[0].id, QStringLiteral("x"));
    EXPECT_EQ(close.tracks[0].pose->to.rotate, 90);
    EXPECT_EQ(close.tracks[0].pose->durationMs, 1000);

    const NvGlyph &time = nvGlyph(NvGlyphId::Time);
    ASSERT_EQ(time.elements.size(), 2u);
    EXPECT_EQ(time.tracks[0].id, QStringLiteral("mn"));
    EXPECT_EQ(time.tracks[0].play->durationMs, 1800);
    EXPECT_EQ(time.tracks[0].play->keys->back().value.rotate, 360);

    const NvGlyph &pending = nvGlyph(NvGlyphId::Pending);
    ASSERT_TRUE(pending.elements[0].dash);
    EXPECT_EQ(*pending.elements[0].dash, (std::vector<double>{2.6, 2.4}));
    EXPECT_EQ(pending.tracks[0].pose->to.rotate, 60);
    EXPECT_EQ(pending.tracks[0].pose->durationMs, 1600);

    // Counted over the whole catalogue. As pending was just shown to have a dashed element, a
    // total of 1 means no other element is dashed.
    int dashed = 0;
    for (const NvGlyph &g : nvGlyphCatalogue()) {
        for (const NvEl &e : g.elements)
            dashed += e.dash.has_value();
    }
    EXPECT_EQ(dashed, 1);

    const NvGlyph &month = nvGlyph(NvGlyphId::Month);
    // Six tracks starting 80 ms apart, in track order, so the last begins 400 ms after the first.
    // Reordering the tracks breaks this even if the delays stay the same.
    std::vector<int> delays;
    for (const NvTrack &t : month.tracks)
        delays.push_back(t.play->delayMs);
    EXPECT_EQ(delays, (std::vector<int>{0, 80, 160, 240, 320, 400}));

    const NvGlyph &mark = nvGlyph(NvGlyphId::Mark);
    EXPECT_EQ(mark.elements.size(), 5u);
    EXPECT_TRUE(std::all_of(
        mark.elements.begin(), mark.elements.end(), [](const NvEl &e) { return e.fill; }));
    EXPECT_EQ(mark.states, (std::vector<QString>{"beat", "plume", "arrive"}));
    // Tracks with a state are only counted; those without one are the hover tracks. The three
    // share angle, pivot and duration, so that the parts turn together; a different value in one
    // would pull the mark apart.
    int stateTracks = 0, hover = 0;
    for (const NvTrack &t : mark.tracks) {
        if (t.state) {
            ++stateTracks;
        } else {
            ++hover;
            EXPECT_EQ(t.pose->to.rotate, -5);
            EXPECT_EQ(t.originX, 15.59);
            EXPECT_EQ(t.originY, 12.6);
            EXPECT_EQ(t.pose->durationMs, 900);
        }
    }
    EXPECT_EQ(hover, 3);
    EXPECT_EQ(stateTracks, 13);
}

}  // namespace
}  // namespace navira
