/*
 * Draws icons by name from the Material Icons font, straight onto a painter or as a QIcon or
 * QLabel made from the same drawing. Two separate ways lead to the font: paint() uses raw fonts
 * made from the file's bytes, kept per thread, while family() and font() go through the font
 * database for text that contains glyph() characters. prepare() gets both going in the background;
 * without it the first use of either starts the work and waits for it. With no font file nothing
 * is drawn, and one warning is logged.
 */
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include "infra/app_lifecycle/after_first_screen.h"
#include "infra/theme_helper/font_database_workers.h"

#include <QFile>
#include <QFontDatabase>
#include <QFuture>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPromise>
#include <QRawFont>
#include <QStringList>
#include <QtMath>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <thread>

namespace MaterialIcons {

// The search runs once, at the first call, and its answer is kept, so a font installed later is
// not noticed while the program runs. The first path that exists wins; an empty string means there
// is no font, and the loaders below test for that.
const QString& fontFile()
{
    static const QString file = [] {
        const QStringList candidates = {
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
            QStringLiteral("/usr/local/share/fonts/MaterialIcons-Regular.ttf"),
        };
        for (const QString& path : candidates)
            if (QFile::exists(path))
                return path;
        return QString();
    }();
    return file;
}

namespace {

// Code points from the font's own name list (its scss variables file).
const QHash<QString, char32_t>& codepoints()
{
    // An icon name has to be listed here before it can be used: glyph() gives an empty string for
    // an unknown one, and its icon stays blank without a warning. Names that appear twice have the
    // same value both times, so it does not matter which entry is kept. The table is built at
    // first use and only read afterwards, so threads share it without a lock.
    static const QHash<QString, char32_t> table = {
        {QStringLiteral("account_balance_wallet"), 0xe850},
        {QStringLiteral("all_inclusive"), 0xeb3d},
        {QStringLiteral("bug_report"), 0xe868},
        {QStringLiteral("hub"), 0xe9f4},
        {QStringLiteral("tune"), 0xe429},
        {QStringLiteral("memory"), 0xe322},
        {QStringLiteral("menu_book"), 0xea19},
        {QStringLiteral("upload_file"), 0xe9fc},
        {QStringLiteral("account_circle"), 0xe853},
        {QStringLiteral("account_tree"), 0xe97a},
        {QStringLiteral("add"), 0xe145},
        {QStringLiteral("remove"), 0xe15b},
        {QStringLiteral("open_in_new"), 0xe89e},
        {QStringLiteral("add_card"), 0xeb86},
        {QStringLiteral("analytics"), 0xef3e},
        {QStringLiteral("auto_fix_high"), 0xe663},
        {QStringLiteral("add_photo_alternate"), 0xe43e},
        {QStringLiteral("android"), 0xe859},
        {QStringLiteral("architecture"), 0xea3b},
        {QStringLiteral("autorenew"), 0xe863},
        {QStringLiteral("bolt"), 0xea0b},
        {QStringLiteral("broken_image"), 0xe3ad},
        {QStringLiteral("business_center"), 0xeb3f},
        {QStringLiteral("calendar_month"), 0xebcc},
        {QStringLiteral("grid_view"), 0xe9b0},
        {QStringLiteral("image_not_supported"), 0xf116},
        {QStringLiteral("music_note"), 0xe405},
        {QStringLiteral("payments"), 0xef63},
        {QStringLiteral("shield"), 0xe9e0},
        {QStringLiteral("storefront"), 0xea12},
        {QStringLiteral("toll"), 0xe8e0},
        {QStringLiteral("visibility"), 0xe8f4},
        {QStringLiteral("visibility_off"), 0xe8f5},
        {QStringLiteral("call_split"), 0xe0b6},
        {QStringLiteral("play_arrow"), 0xe037},
        {QStringLiteral("stop"), 0xe047},
        {QStringLiteral("laptop_chromebook"), 0xe31f},
        {QStringLiteral("public"), 0xe80b},
        {QStringLiteral("explore"), 0xe87a},
        {QStringLiteral("laptop_mac"), 0xe320},
        {QStringLiteral("desktop_windows"), 0xe30c},
        {QStringLiteral("smartphone"), 0xe32c},
        {QStringLiteral("devices_other"), 0xe337},
        {QStringLiteral("devices"), 0xe1b1},
        {QStringLiteral("image"), 0xe3f4},
        {QStringLiteral("attach_file"), 0xe226},
        {QStringLiteral("sync_problem"), 0xe629},
        {QStringLiteral("system_update"), 0xe62a},
        {QStringLiteral("celebration"), 0xea65},
        {QStringLiteral("difference"), 0xeb7d},
        {QStringLiteral("schedule_send"), 0xea0a},
        {QStringLiteral("mail_outline"), 0xe0e1},
        {QStringLiteral("person_outline"), 0xe7ff},
        {QStringLiteral("person_off"), 0xe510},
        {QStringLiteral("privacy_tip"), 0xf0dc},
        {QStringLiteral("group"), 0xe7ef},
        {QStringLiteral("swap_horiz"), 0xe8d4},
        {QStringLiteral("send"), 0xe163},
        {QStringLiteral("palette"), 0xe40a},
        {QStringLiteral("view_quilt"), 0xe8f1},
        {QStringLiteral("keyboard"), 0xe312},
        {QStringLiteral("build"), 0xe869},
        {QStringLiteral("vpn_key"), 0xe0da},
        {QStringLiteral("minimize"), 0xe931},
        {QStringLiteral("crop_square"), 0xe3c6},
        {QStringLiteral("filter_none"), 0xe3e0},
        {QStringLiteral("chat_bubble_outline"), 0xe0cb},
        {QStringLiteral("check"), 0xe5ca},
        {QStringLiteral("check_circle"), 0xe86c},
        {QStringLiteral("check_circle_outline"), 0xe92d},
        {QStringLiteral("chevron_left"), 0xe5cb},
        {QStringLiteral("close"), 0xe5cd},
        {QStringLiteral("cloud"), 0xe2bd},
        {QStringLiteral("cloud_off"), 0xe2c1},
        {QStringLiteral("cloud_done"), 0xe2bf},
        {QStringLiteral("save"), 0xe161},
        {QStringLiteral("auto_awesome"), 0xe65f},
        {QStringLiteral("cloud_upload"), 0xe2c3},
        {QStringLiteral("code"), 0xe86f},
        {QStringLiteral("content_copy"), 0xe14d},
        {QStringLiteral("delete"), 0xe872},
        {QStringLiteral("delete_outline"), 0xe92e},
        {QStringLiteral("description"), 0xe873},
        {QStringLiteral("download"), 0xf090},
        {QStringLiteral("expand_less"), 0xe5ce},
        {QStringLiteral("expand_more"), 0xe5cf},
        {QStringLiteral("drive_folder_upload"), 0xe9a3},
        {QStringLiteral("edit"), 0xe3c9},
        {QStringLiteral("edit_note"), 0xe745},
        {QStringLiteral("error_outline"), 0xe001},
        {QStringLiteral("assessment"), 0xe85c},
        {QStringLiteral("fact_check"), 0xf0c5},
        {QStringLiteral("warning"), 0xe002},
        {QStringLiteral("checklist"), 0xe6b1},
        {QStringLiteral("check_box"), 0xe834},
        {QStringLiteral("check_box_outline_blank"), 0xe835},
        {QStringLiteral("radio_button_checked"), 0xe837},
        {QStringLiteral("radio_button_unchecked"), 0xe836},
        {QStringLiteral("call_split"), 0xe0b6},
        {QStringLiteral("history"), 0xe889},
        {QStringLiteral("merge_type"), 0xe252},
        {QStringLiteral("push_pin"), 0xf10d},
        {QStringLiteral("star"), 0xe838},
        {QStringLiteral("star_border"), 0xe83a},
        {QStringLiteral("undo"), 0xe166},
        {QStringLiteral("lightbulb_outline"), 0xe90f},
        {QStringLiteral("extension"), 0xe87b},
        {QStringLiteral("folder_open"), 0xe2c8},
        {QStringLiteral("health_and_safety"), 0xe1d5},
        {QStringLiteral("help_outline"), 0xe8fd},
        {QStringLiteral("highlight_off"), 0xe888},
        {QStringLiteral("info_outline"), 0xe88f},
        {QStringLiteral("inventory"), 0xe179},
        {QStringLiteral("inventory_2"), 0xe1a1},
        {QStringLiteral("keyboard_arrow_down"), 0xe313},
        {QStringLiteral("keyboard_arrow_up"), 0xe316},
        {QStringLiteral("language"), 0xe894},
        {QStringLiteral("layers"), 0xe53b},
        {QStringLiteral("local_fire_department"), 0xef55},
        {QStringLiteral("logout"), 0xe9ba},
        {QStringLiteral("manage_search"), 0xf02f},
        {QStringLiteral("more_horiz"), 0xe5d3},
        {QStringLiteral("note_add"), 0xe89c},
        {QStringLiteral("notifications_none"), 0xe7f5},
        {QStringLiteral("people_outline"), 0xe7fc},
        {QStringLiteral("phone_iphone"), 0xe325},
        {QStringLiteral("psychology"), 0xea4a},
        {QStringLiteral("refresh"), 0xe5d5},
        {QStringLiteral("rocket_launch"), 0xeb9b},
        {QStringLiteral("search"), 0xe8b6},
        {QStringLiteral("search_off"), 0xea76},
        {QStringLiteral("settings"), 0xe8b8},
        {QStringLiteral("settings_suggest"), 0xf05e},
        {QStringLiteral("shopping_cart"), 0xe8cc},
        {QStringLiteral("smart_toy"), 0xf06c},
        {QStringLiteral("speed"), 0xe9e4},
        {QStringLiteral("sports_esports"), 0xea28},
        {QStringLiteral("support_agent"), 0xf0e2},
        {QStringLiteral("unfold_less"), 0xe5d6},
        {QStringLiteral("unfold_more"), 0xe5d7},
        {QStringLiteral("sync"), 0xe627},
        {QStringLiteral("terminal"), 0xeb8e},
        {QStringLiteral("view_in_ar"), 0xe9fe},
        {QStringLiteral("warning_amber"), 0xf083},
        {QStringLiteral("web"), 0xe051},
        {QStringLiteral("arrow_upward"), 0xe5d8},
        {QStringLiteral("attach_file"), 0xe226},
        {QStringLiteral("chevron_right"), 0xe5cc},
        {QStringLiteral("drag_indicator"), 0xe945},
        {QStringLiteral("folder"), 0xe2c7},
        {QStringLiteral("folder_special"), 0xe617},
        {QStringLiteral("text_snippet"), 0xf1c6},
        {QStringLiteral("view_module"), 0xe8f0},
        {QStringLiteral("numbers"), 0xeac7},
        {QStringLiteral("notes"), 0xe26c},
        {QStringLiteral("wysiwyg"), 0xf1c3},
        {QStringLiteral("rounded_corner"), 0xe920},
        {QStringLiteral("color_lens"), 0xe3b7},
        {QStringLiteral("insert_drive_file"), 0xe24d},
        {QStringLiteral("file_present"), 0xea0e},
        {QStringLiteral("nat"), 0xef5c},
        {QStringLiteral("image"), 0xe3f4},
        {QStringLiteral("queue"), 0xe03c},
        {QStringLiteral("videocam"), 0xe04b},
        {QStringLiteral("thumb_down"), 0xe8db},
        {QStringLiteral("thumb_up"), 0xe8dc},
        {QStringLiteral("tab"), 0xe8d8},
        {QStringLiteral("alternate_email"), 0xe0e6},
        {QStringLiteral("folder_copy"), 0xebbd},
        {QStringLiteral("rule_folder"), 0xf1c9},
        {QStringLiteral("sell"), 0xf05b},
        // The staff screens.
        {QStringLiteral("badge"), 0xea67},
        {QStringLiteral("block"), 0xe14b},
        {QStringLiteral("domain"), 0xe7ee},
        {QStringLiteral("groups"), 0xf233},
        {QStringLiteral("hourglass_top"), 0xea5b},
        {QStringLiteral("key"), 0xe73c},
        {QStringLiteral("key_off"), 0xeb84},
        {QStringLiteral("lock_open"), 0xe898},
        {QStringLiteral("north_east"), 0xf1e1},
        {QStringLiteral("people"), 0xe7fb},
        {QStringLiteral("percent"), 0xeb58},
        {QStringLiteral("person_search"), 0xf106},
        {QStringLiteral("share"), 0xe80d},
        {QStringLiteral("supervisor_account"), 0xe8d3},
        {QStringLiteral("trending_down"), 0xe8e3},
        {QStringLiteral("trending_flat"), 0xe8e4},
        {QStringLiteral("trending_up"), 0xe8e5},
    };
    return table;
}

void warnMissing()
{
    // Both the family's loading thread and any thread that draws icons can get here, again and
    // again; the flag keeps it to one message per process.
    static std::once_flag once;
    std::call_once(once, [] {
        qWarning("MaterialIcons.family: the Material Icons font is not installed; icons are not drawn");
    });
}

QString loadFamily()
{
    if (!fontFile().isEmpty()) {
        // A file that cannot be loaded gives the id -1, for which the list of families is empty,
        // so a damaged file ends in the same warning and empty name as a missing one.
        const int id = QFontDatabase::addApplicationFont(fontFile());
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            return families.first();
    }
    warnMissing();
    return {};
}

// The font file's bytes, read once (empty when it is missing); prepare()
// reads them on its worker, so that no thread drawing icons waits for the
// disk.
QByteArray readFontData()
{
    QFile file(fontFile());
    return !fontFile().isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The reading prepare() began; none until then.
QFuture<QByteArray>& preparedData()
{
    // A default-made future is not valid, which is how callers tell that no reading was begun.
    // Nothing locks the future itself, so prepare() has to assign it before other threads start
    // drawing.
    static QFuture<QByteArray> data;
    return data;
}

const QByteArray& fontData()
{
    // The choice is made once, at the first call. If prepare() has begun the reading, this waits
    // for its result; otherwise the calling thread reads the file itself, and a later prepare() no
    // longer changes what is used. Threads that arrive meanwhile wait for the first one.
    static const QByteArray data = preparedData().isValid() ? preparedData().result() : readFontData();
    return data;
}

// The font at `pixelSize` for drawing glyphs, invalid when the file cannot be
// read. Each size of a font family set up through the font database is a font
// engine of its own, with its own look-up of the platform's rendering
// settings; here a thread loads the font once and every further size is a
// copy of that first font at another size, sharing its face and settings. A
// font engine belongs to the thread that made it, so each thread keeps its
// own; they are never destroyed, as the application's font set-up may be gone
// when a thread's own objects are.
QRawFont rawFont(int pixelSize)
{
    // `base` is the font as first loaded, `bySize` holds the copies already made, and `tried`
    // records that loading was attempted, whether or not it worked.
    struct Fonts {
        QRawFont base;
        QHash<int, QRawFont> bySize;
        bool tried = false;
    };
    thread_local Fonts* const fonts = new Fonts;
    if (const auto found = fonts->bySize.constFind(pixelSize); found != fonts->bySize.cend())
        return *found;
    if (!fonts->tried) {
        // Set before the attempt, so a file that fails to load is tried once per thread and not at
        // every icon drawn.
        fonts->tried = true;
        if (!fontData().isEmpty())
            fonts->base.loadFromData(fontData(), pixelSize, QFont::PreferNoHinting);
    }
    // A failure is not stored in `bySize`; later calls end here again, where the warning has no
    // further effect.
    if (!fonts->base.isValid()) {
        warnMissing();
        return {};
    }
    // Changing the copy leaves `base` at its own size. If a thread first asks for 18, `base` is
    // loaded at 18 and a copy is stored under 18; a request for 16 copies `base`, sets 16 and
    // stores that; the next request for 16 is answered from the hash.
    QRawFont sized = fonts->base;
    sized.setPixelSize(pixelSize);
    fonts->bySize.insert(pixelSize, sized);
    return sized;
}

// The font's one addition to the font database, on a thread of its own:
// begun after the first screen's frame (prepare()), or by the first family()
// before then. Never on the UI thread, whose cache of font engines an
// addition would empty; nor on the thread pool, whose queued task a wait on
// the UI thread would take over and run there.
QFuture<QString> familyLoad()
{
    // Everything about the single load lives in one static object. Its destructor must join,
    // because destroying a std::thread that is still joinable ends the program.
    struct Load {
        std::mutex mutex;
        QFuture<QString> result;
        std::thread thread;
        // Its work is over by then (the application waits for it before the
        // font database goes, FontDatabaseWorkers); only the thread ends here.
        ~Load()
        {
            if (thread.joinable())
                thread.join();
        }
    };
    static Load load;
    // Two first callers at the same moment must not start two loads. The lock covers only the
    // start; whoever needs the name waits on the returned future, outside the lock.
    const std::lock_guard<std::mutex> lock(load.mutex);
    if (!load.result.isValid()) {
        QPromise<QString> promise;
        load.result = promise.future();
        // Started before the future is passed on, so that those who track it or wait for it find a
        // running task.
        promise.start();
        // Registered before the thread exists, so FontDatabaseWorkers::waitForAll() cannot miss a
        // load that has just begun.
        FontDatabaseWorkers::track(QFuture<void>(load.result));
        // A promise can only be moved, so the thread's function takes it over, and it must be
        // mutable to add the result.
        load.thread = std::thread([promise = std::move(promise)]() mutable {
            // An empty name is added as a result too, so a wait in family() ends even when the
            // font is missing.
            promise.addResult(loadFamily());
            promise.finish();
        });
    }
    return load.result;
}

} // namespace

// Belongs at start-up, ahead of the first icon: if drawing comes first, fontData() has already
// read the file and the reading begun here goes unused. A second call does no further work, as the
// valid future stops another reading and familyLoad() returns the load it already has.
void prepare()
{
    // The first screens draw their icons from the file's bytes; no screen
    // before the first frame asks for the family.
    AfterFirstScreen::leave([] { (void)familyLoad(); });
    // The thread pool will do here, unlike for the family: this task only reads a file and never
    // touches the font database, so a waiting thread may take it over and run it.
    if (!preparedData().isValid())
        preparedData() = QtConcurrent::run(readFontData);
}

// The first call blocks until the load is over, and starts that load if nothing has yet; later
// calls return the stored name. It is empty when the font could not be loaded.
QString family()
{
    // The font database is thread-safe: a family added on a worker is there
    // for every thread.
    static const QString loaded = familyLoad().result();
    return loaded;
}

QFont font(double pixelSize)
{
    QFont result(family());
    // Rounded to whole pixels and at least 1, since a font rejects a pixel size of zero: 17.6
    // becomes 18 and 0.3 becomes 1.
    result.setPixelSize(qMax(1, qRound(pixelSize)));
    // Keeps Qt from taking a character this font lacks from some other font, where the same code
    // point may be an unrelated sign.
    result.setStyleStrategy(QFont::NoFontMerging);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

QString glyph(const QString& name)
{
    const char32_t codepoint = codepoints().value(name, 0);
    if (!codepoint)
        return {};
    // The result is one character from the private use area, U+E5CB for "chevron_left" for
    // example; it looks like an icon only when shown in font().
    return QString::fromUcs4(&codepoint, 1);
}

// Goes from name to character, from character to glyph index, and then draws that one glyph
// centred in `box`. An unknown name, a missing font or a glyph that cannot be found draws nothing.
// The box is used for its centre only: an icon larger than the box reaches over its edges, as
// nothing is clipped.
void paint(QPainter* painter, const QRectF& box, const QString& name, double size, const QColor& color)
{
    const QString text = glyph(name);
    if (text.isEmpty())
        return;
    // The font takes a whole pixel size while the centring below keeps the exact one: a size of
    // 17.5 draws an 18-px glyph about the same centre. Whole sizes also keep the number of fonts
    // stored per thread small.
    const QRawFont font = rawFont(qMax(1, qRound(size)));
    if (!font.isValid())
        return;
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    if (glyphs.isEmpty())
        return;
    // Falls back to an advance of 0 if the font reports none.
    const qreal advance = font.advancesForGlyphIndexes(glyphs).value(0).x();
    // Where a single line of the text, centred in the square, has its baseline.
    const QRectF square(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    // Glyphs are placed by their baseline, not their top, so the line of ascent plus descent is
    // centred first and the ascent added. For example, a 24-px square at 0,0 with an advance of
    // 24, an ascent of 26 and a descent of 2 gives x = 0 and y = (24 - 28) / 2 + 26 = 24.
    const QPointF baseline(square.x() + (square.width() - advance) / 2,
                           square.y() + (square.height() - (font.ascent() + font.descent())) / 2 + font.ascent());
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes({glyphs.first()});
    // Positions in a run are relative to the point given to drawGlyphRun(), so the only glyph sits
    // at the origin.
    run.setPositions({QPointF(0, 0)});
    // The caller's pen comes back afterwards, so painting an icon does not recolour what is drawn
    // next.
    painter->save();
    painter->setPen(color);
    painter->drawGlyphRun(baseline, run);
    painter->restore();
}

// An unknown name or a missing font gives a fully transparent picture of the asked size, not a
// null icon, so the icon still takes up its room.
QIcon icon(const QString& name, double size, const QColor& color)
{
    // Without an application object there is no screen to ask, and a ratio of 1 is used.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int side = qMax(1, qRound(size));
    // The pixmap is made in device pixels and drawn in logical ones: a side of 16 at a ratio of
    // 1.5 gives 24 by 24 pixels. The ratio has to be set before the painter opens, or the icon
    // would fill only the top left 16 by 16 of them.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(&painter, QRectF(0, 0, side, side), name, size, color);
    // The painter has to let go of the pixmap before the icon takes a copy of it.
    painter.end();
    return QIcon(pixmap);
}

QLabel* label(const QString& name, double size, const QColor& color, QWidget* parent)
{
    auto* shown = new QLabel(parent);
    // Rounded up, while icon() rounds to the nearest pixel. A size of 16.4 gives a 17-px label
    // around a 16-px picture, because QIcon does not enlarge a pixmap.
    const int side = qCeil(size);
    // The picture is drawn here once, in the given colour; another colour or size needs a new
    // pixmap.
    shown->setPixmap(icon(name, size, color).pixmap(side, side));
    shown->setFixedSize(side, side);
    return shown;
}

} // namespace MaterialIcons
