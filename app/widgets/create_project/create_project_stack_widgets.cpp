/*
 * Draws the parts of the project wizard that deal with stacks and the project icon. The icon grid
 * builds one tile per project type, in a Flutter and a Web group, and turns a tap on a tile into a
 * call of onSelect with the type's id; it positions the tiles by hand, without a Qt layout. The
 * detail panel is assembled once from a single type by buildDetailBody(). The icon picker shows a
 * cropped preview of a chosen file and hands clicks to its owner's callbacks, while the progress
 * ring paints a fraction as an arc with a percentage. Tiles and detail body share the glyph,
 * colour and title helpers, so a stack looks the same in both.
 */
#include "widgets/create_project/create_project_stack_widgets.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ide/orvane_logo_placeholder.h"
#include "widgets/common/themed_label.h"

#include <QEnterEvent>
#include <QHash>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// fromRgba() keeps the alpha channel, which the QColor constructor taking a QRgb would drop; the
// translucent tints made with at() depend on it.
QColor qcolor(PaletteColor color)
{
    return QColor::fromRgba(color.argb());
}

// The stacks' icons drawn with the kit's icon font (the type table's own code
// points belong to a larger icon set the kit does not ship).
QString stackGlyph(const ProjectType& type)
{
    // Keyed by type id and built once, on first use. An id without an entry gets the "code" glyph,
    // so a new type still shows an icon before it is added here.
    static const QHash<QString, QString> names{{QStringLiteral("flutter_app"), QStringLiteral("phone_iphone")},
                                               {QStringLiteral("flutter_game"), QStringLiteral("sports_esports")},
                                               {QStringLiteral("web_basic"), QStringLiteral("web")},
                                               {QStringLiteral("web_premium"), QStringLiteral("language")},
                                               {QStringLiteral("web_scroll"), QStringLiteral("view_in_ar")}};
    return MaterialIcons::glyph(names.value(type.id, QStringLiteral("code")));
}

QFont iconFont(int pixelSize)
{
    QFont font(MaterialIcons::family());
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

// The prefix tells web stacks apart where no group heading is near: a web type labelled "Basic"
// becomes "Web · Basic", while a Flutter type keeps its bare label.
QString createProjectWizardTitle(const ProjectType& type)
{
    return type.isFlutter ? type.label : QStringLiteral("Web · ") + type.label;
}

// --- Tile ------------------------------------------------------------------------

CreateProjectStackOptionTile::CreateProjectStackOptionTile(const ProjectType& type, bool selected,
                                                           std::function<void()> onTap, int side, QWidget* parent)
    : QWidget(parent), m_type(type), m_selected(selected), m_onTap(std::move(onTap)), m_side(side)
{
    // Only a starting size: the grid sets a new fixed size whenever it lays the tiles out.
    setFixedSize(side, side);
    setToolTip(createProjectWizardTitle(type));
    setToolTipDuration(-1);
    setCursor(isAvailable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover, true);
}

void CreateProjectStackOptionTile::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // An unavailable tile never becomes hovered, so it keeps the plain panel fill under the
    // pointer. leaveEvent() needs no such test, since clearing the flag is harmless either way.
    if (isAvailable()) {
        m_hovered = true;
        update();
    }
}

void CreateProjectStackOptionTile::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void CreateProjectStackOptionTile::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Acts on release and only inside the tile, so a press can be taken back by dragging off
    // before letting go. The callback comes last and no member is used after it.
    if (isAvailable() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void CreateProjectStackOptionTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel border on pixel centres; on the widget's edge it would
    // be half cut off and blurred by the antialiasing.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor accent = qcolor(ThemeHelper::primary);
    QColor fill = qcolor(ThemeHelper::panel);
    // The mark wins over hover, so a selected tile does not change its fill when the pointer
    // crosses it.
    if (isMarked())
        fill = qcolor(ThemeHelper::primary.at(0.14));
    else if (m_hovered)
        fill = qcolor(ThemeHelper::hoverFill);
    painter.setPen(QPen(isMarked() ? accent : qcolor(ThemeHelper::outline), isMarked() ? 1.5 : 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 10, 10);
    QColor ink = isMarked() ? accent : qcolor(ThemeHelper::text);
    // The faded ink stays the painter's pen for both the glyph and the label, so the two dim
    // together. The badge sets its own colours and stays at full strength.
    if (!isAvailable())
        ink.setAlphaF(0.38);
    painter.setPen(ink);
    painter.setFont(iconFont(22));
    painter.drawText(QRectF(0, 6, width(), 26), Qt::AlignCenter, stackGlyph(m_type));
    QFont label = font();
    label.setPixelSize(10);
    label.setWeight(QFont::DemiBold);
    painter.setFont(label);
    // The label may wrap, so it is elided against two lines' worth of width: a 64-pixel tile
    // allows (64 - 6) * 2 = 116 pixels of text before the ellipsis.
    const QString text = QFontMetrics(label).elidedText(m_type.label, Qt::ElideRight, (width() - 6) * 2);
    painter.drawText(QRectF(3, 32, width() - 6, height() - 34), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     text);
    if (!isAvailable()) {
        // The "Soon" badge at the top-right corner.
        QFont badge = font();
        badge.setPixelSize(8);
        badge.setWeight(QFont::Bold);
        // On a 64-pixel tile the pill runs from x = 37 to 62, two pixels short of the right edge.
        // It is painted last so that it lies over the border and the glyph.
        const QRectF pill(width() - 27, 2, 25, 12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(qcolor(ThemeHelper::secondary));
        painter.drawRoundedRect(pill, 6, 6);
        painter.setPen(qcolor(ThemeHelper::black));
        painter.setFont(badge);
        painter.drawText(pill, Qt::AlignCenter, QStringLiteral("Soon"));
    }
}

// --- Catalogue ---------------------------------------------------------------------

int CreateProjectStackIconGrid::tileSide(int innerWidth)
{
    // Aims at three tiles across within fixed limits: a width of 180 gives (180 - 12) / 3 = 56,
    // while 240 gives 76, held to 64, and 150 gives 46, raised to 52. At the limits the number per
    // row is no longer bound to three.
    return std::clamp((innerWidth - 12) / 3, 52, 64);
}

CreateProjectStackIconGrid::CreateProjectStackIconGrid(QList<ProjectType> flutterTypes, QList<ProjectType> webTypes,
                                                       QString selectedTypeId,
                                                       std::function<void(const QString&)> onSelect, QWidget* parent)
    : QWidget(parent)
{
    // Captures by reference, which is fine because it runs only inside this constructor. The tile
    // callbacks outlive it, so they take their own copies of onSelect and the id.
    const auto addGroup = [&](const QString& title, const QList<ProjectType>& types) {
        Group group;
        group.title = themedLabel(title.toUpper(), {11, 700, ThemeHelper::textMuted}, this);
        for (const ProjectType& type : types) {
            const QString id = type.id;
            // onSelect must be callable: the tile's test for an empty callback sees the wrapping
            // lambda, which is never empty.
            group.tiles << new CreateProjectStackOptionTile(type, type.id == selectedTypeId,
                                                            [onSelect, id] { onSelect(id); }, 64, this);
        }
        m_groups << group;
    };
    addGroup(QStringLiteral("Flutter"), flutterTypes);
    addGroup(QStringLiteral("Web"), webTypes);
    // The height follows from the width and is set by layoutTiles(), so a parent layout should not
    // stretch the grid vertically.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QList<CreateProjectStackOptionTile*> CreateProjectStackIconGrid::tiles() const
{
    QList<CreateProjectStackOptionTile*> all;
    for (const Group& group : m_groups)
        all << group.tiles;
    return all;
}

// Repeats the arithmetic of layoutTiles() without moving anything. The two must change together,
// or the height reported to a parent differs from the one the tiles take up.
int CreateProjectStackIconGrid::heightForWidth(int width) const
{
    const int side = tileSide(width);
    // A row of n tiles has only n - 1 gaps, hence one gap is added to the width before dividing.
    // The minimum of one keeps a very narrow grid from dividing by zero below.
    const int perRow = std::max(1, (width + tileGap) / (side + tileGap));
    int height = 0;
    for (const Group& group : m_groups) {
        // Rounds up: five tiles at three per row give (5 + 2) / 3 = 2 rows. An empty group gives 0
        // rows, and the max() below then stops its gap count from going negative, leaving 18 + 12
        // = 30 pixels for the heading and the space after it.
        const int rows = (int(group.tiles.size()) + perRow - 1) / perRow;
        height += 18 + rows * side + std::max(0, rows - 1) * tileGap + 12;
    }
    return height;
}

void CreateProjectStackIconGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Setting the fixed height in here can trigger another resize. That settles at once, because
    // the computed height depends only on the width.
    layoutTiles();
}

void CreateProjectStackIconGrid::layoutTiles()
{
    const int side = tileSide(width());
    const int perRow = std::max(1, (width() + tileGap) / (side + tileGap));
    int y = 0;
    for (const Group& group : m_groups) {
        group.title->setGeometry(0, y, width(), 16);
        y += 18;
        for (int i = 0; i < group.tiles.size(); ++i) {
            CreateProjectStackOptionTile* tile = group.tiles[i];
            tile->setFixedSize(side, side);
            // With three per row, tile 4 lands in column 4 % 3 = 1 and row 4 / 3 = 1, counting
            // from zero.
            tile->move((i % perRow) * (side + tileGap), y + (i / perRow) * (side + tileGap));
        }
        const int rows = (int(group.tiles.size()) + perRow - 1) / perRow;
        y += rows * side + std::max(0, rows - 1) * tileGap + 12;
    }
    // y has ended below the last group, including its 12 pixels of trailing space, so it is the
    // full height of the content.
    setFixedHeight(y);
}

// --- Detail panel ------------------------------------------------------------------

namespace {

// Returns a widget without a parent; the caller has to hand it on to an owner. The header,
// divider, chips and locked line keep their places while the sections between them scroll.
QWidget* buildDetailBody(const ProjectType& type)
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const bool available = !type.isComingSoon;

    auto* heroRow = new QHBoxLayout();
    auto* hero = new QLabel(stackGlyph(type), body);
    hero->setObjectName(QStringLiteral("stackHeroIcon"));
    hero->setFont(iconFont(26));
    hero->setAlignment(Qt::AlignCenter);
    hero->setFixedSize(44, 44);
    // The HexArgb form carries the alpha into the style sheet; a plain name() would turn the 14%
    // tint into the solid primary colour.
    hero->setStyleSheet(QStringLiteral("background:%1; border-radius:10px; color:%2;")
                            .arg(qcolor(ThemeHelper::primary.at(0.14)).name(QColor::HexArgb),
                                 qcolor(available ? ThemeHelper::primary : ThemeHelper::textMuted).name(QColor::HexArgb)));
    heroRow->addWidget(hero);
    auto* titles = new QVBoxLayout();
    QLabel* title = themedLabel(createProjectWizardTitle(type),
                                {15, 700, available ? ThemeHelper::text : ThemeHelper::textMuted}, body);
    title->setObjectName(QStringLiteral("stackTitle"));
    QLabel* tagline = themedLabel(type.tagline, {12, 400, ThemeHelper::textSecondary}, body);
    tagline->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(tagline);
    heroRow->addLayout(titles, 1);
    column->addLayout(heroRow);

    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width, which the word-wrapped labels need in order to
    // break their lines; with the horizontal bar off, wider content could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hides the bar without stopping the scrolling: the mouse wheel still moves the sections.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sections = new QWidget();
    auto* sectionColumn = new QVBoxLayout(sections);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(10);
    for (const ProjectTypeDetailSection& section : type.detailSections) {
        auto* headingRow = new QHBoxLayout();
        headingRow->setSpacing(6);
        if (section.isHighlighted) {
            auto* info = new QLabel(MaterialIcons::glyph(QStringLiteral("info_outline")), sections);
            info->setFont(iconFont(15));
            info->setStyleSheet(QStringLiteral("color:%1;").arg(qcolor(ThemeHelper::secondary).name(QColor::HexArgb)));
            headingRow->addWidget(info);
        }
        headingRow->addWidget(themedLabel(section.title,
                                          {13, 700, section.isHighlighted ? ThemeHelper::secondary : ThemeHelper::text},
                                          sections));
        headingRow->addStretch(1);
        sectionColumn->addLayout(headingRow);
        // The text is optional, so its presence is tested before it is read. A section with
        // neither text nor bullets shows just its heading.
        if (section.text && !section.text->isEmpty()) {
            QLabel* text = themedLabel(*section.text, {12, 400, ThemeHelper::textSecondary}, sections);
            text->setWordWrap(true);
            sectionColumn->addWidget(text);
        }
        for (const QString& bullet : section.bullets) {
            QLabel* row = themedLabel(QStringLiteral("•  ") + bullet, {12, 400, ThemeHelper::textSecondary}, sections);
            row->setWordWrap(true);
            sectionColumn->addWidget(row);
        }
    }
    // Takes up the spare height, so that short content stays at the top instead of spreading out.
    sectionColumn->addStretch(1);
    for (QWidget* layer : {static_cast<QWidget*>(scroll), scroll->viewport(), sections})
        layer->setAutoFillBackground(false);
    scroll->setWidget(sections);
    column->addWidget(scroll, 1);

    auto* divider = new QWidget(body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(qcolor(ThemeHelper::outline).name(QColor::HexArgb)));
    column->addWidget(divider);

    // The chips wrap: one rich-text line breaks between chips, never inside one.
    QStringList chips;
    const auto chip = [&](const QString& icon, const QString& text, PaletteColor color) {
        // Rich text has no alpha: the tint is mixed over the panel colour here.
        const QColor base = qcolor(ThemeHelper::panel);
        const QColor ink = qcolor(color);
        const double a = 0.16;
        // Linear mix per channel: a base of 0.10 and an ink of 0.90 give 0.10 * 0.84 + 0.90 * 0.16
        // = 0.228, the colour a 16% layer of the ink would show over the panel.
        const QColor tint = QColor::fromRgbF(base.redF() * (1 - a) + ink.redF() * a,
                                             base.greenF() * (1 - a) + ink.greenF() * a,
                                             base.blueF() * (1 - a) + ink.blueF() * a);
        QString html = QStringLiteral("<span style=\"background-color:%1; color:%2;\">&nbsp;")
                           .arg(tint.name(), QColor(ink.red(), ink.green(), ink.blue()).name());
        if (!icon.isEmpty())
            html += QStringLiteral("<span style=\"font-family:'%1';\">%2</span>&nbsp;")
                        .arg(MaterialIcons::family(), MaterialIcons::glyph(icon));
        // Escaping has to come first: done after the replacement, it would turn the ampersand of
        // each "&nbsp;" into text and show the entity itself.
        html += QString(text).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")) +
                QStringLiteral("&nbsp;</span>");
        chips << html;
    };
    // One of the two Firebase chips is added in either case, so the line is never empty, even for
    // a type without platform tags.
    if (type.requiresFirebase)
        chip(QStringLiteral("local_fire_department"), QStringLiteral("Firebase required"), ThemeHelper::secondary);
    else
        chip(QStringLiteral("cloud_off"), QStringLiteral("No Firebase"), ThemeHelper::textMuted);
    for (const QString& tag : type.platformTags)
        chip(QString(), tag, ThemeHelper::textMuted);
    // The plain space used to join the chips is what gives the line its places to break, since the
    // spaces within a chip are non-breaking.
    auto* chipLine = new QLabel(chips.join(QStringLiteral(" ")), body);
    chipLine->setObjectName(QStringLiteral("stackChips"));
    chipLine->setTextFormat(Qt::RichText);
    chipLine->setWordWrap(true);
    QFont chipFont = chipLine->font();
    chipFont.setPixelSize(11);
    chipFont.setWeight(QFont::DemiBold);
    chipLine->setFont(chipFont);
    column->addWidget(chipLine);
    if (!available) {
        QLabel* locked = themedLabel(CreateProjectStackDetailPanel::lockedLine, {12, 600, ThemeHelper::secondary}, body);
        locked->setObjectName(QStringLiteral("lockedLine"));
        locked->setWordWrap(true);
        column->addWidget(locked);
    }
    return body;
}

} // namespace

// The body is built while the base constructor's arguments are evaluated, before this object
// exists, so its builder is a free function. Nothing of the type is kept here: a panel goes on
// showing the type it was created with.
CreateProjectStackDetailPanel::CreateProjectStackDetailPanel(const ProjectType& type, QWidget* parent)
    : CreateProjectWizardPanel(QStringLiteral("About this stack"), QStringLiteral("What you get with this experience"),
                               buildDetailBody(type), QMargins(16, 12, 16, 12), parent)
{
}

// --- Icon picker -------------------------------------------------------------------

std::optional<QImage> CreateProjectIconPicker::decodeIcon(const QString& path)
{
    QImageReader reader(path);
    // Asks for the size without decoding the pixels. A missing file, or a format that cannot
    // report its size, ends in nullopt here; a file that breaks off later fails in read() below.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // Scaled to cover the square, then cropped to it: never decoded at the
    // file's own size.
    const QSize cover = size.scaled(decodeSide, decodeSide, Qt::KeepAspectRatioByExpanding);
    reader.setScaledSize(cover);
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    // Cuts out the middle. A 1200 by 600 picture is scaled to twice the side by the side, so half
    // a side is cut off at the left and at the right, and nothing at the top or bottom.
    return image.copy((image.width() - decodeSide) / 2, (image.height() - decodeSide) / 2, decodeSide, decodeSide);
}

CreateProjectIconPicker::CreateProjectIconPicker(std::optional<QString> path, std::function<void()> onPick,
                                                 std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), m_path(std::move(path))
{
    // Decoded here, on the calling thread, and only when a path was given. The square then has
    // three forms: the picture, a placeholder for a path that could not be decoded, and an "add"
    // glyph when there is no path.
    if (m_path)
        m_image = decodeIcon(*m_path);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (m_path && !m_image) {
        m_square = new OrvaneLogoPlaceholder(squareSide, 14, OrvaneLogoPlaceholder::defaultAsset, this);
    } else {
        auto* square = new QLabel(this);
        square->setAlignment(Qt::AlignCenter);
        if (m_image) {
            QPixmap pixmap = QPixmap::fromImage(*m_image);
            // Marks the picture as double density: it takes up half its pixel size on the layout,
            // and stays sharp on a high-density screen.
            pixmap.setDevicePixelRatio(2.0);
            square->setPixmap(pixmap);
        } else {
            square->setText(MaterialIcons::glyph(QStringLiteral("add_photo_alternate")));
            square->setFont(iconFont(28));
        }
        square->setStyleSheet(QStringLiteral("background:%1; border-radius:14px; color:%2;")
                                  .arg(qcolor(ThemeHelper::panel).name(QColor::HexArgb),
                                       qcolor(ThemeHelper::textSecondary).name(QColor::HexArgb)));
        m_square = square;
    }
    m_square->setObjectName(QStringLiteral("iconSquare"));
    m_square->setFixedSize(squareSide, squareSide);
    m_square->setCursor(Qt::PointingHandCursor);
    m_square->setAttribute(Qt::WA_Hover, true);
    // The square may be a plain label without a click signal, so its mouse events are picked up in
    // eventFilter().
    m_square->installEventFilter(this);
    column->addWidget(m_square, 0, Qt::AlignHCenter);
    auto* pick = new QPushButton(buttonText(), this);
    pick->setObjectName(QStringLiteral("iconPickButton"));
    pick->setFlat(true);
    // Takes a copy of onPick, since the original is moved into m_pick at the end of the
    // constructor.
    connect(pick, &QPushButton::clicked, this, [onPick] {
        if (onPick)
            onPick();
    });
    column->addWidget(pick);
    if (showsRemove()) {
        auto* remove = new QPushButton(QStringLiteral("Remove"), this);
        remove->setObjectName(QStringLiteral("iconRemoveButton"));
        remove->setFlat(true);
        connect(remove, &QPushButton::clicked, this, [onRemove] {
            if (onRemove)
                onRemove();
        });
        column->addWidget(remove);
    }
    column->addStretch(1);
    // A click on the square picks too.
    m_pick = std::move(onPick);
}

// Goes by the path and not by the decoded image, so a file that could not be read still offers
// "Change".
QString CreateProjectIconPicker::buttonText() const
{
    return m_path ? QStringLiteral("Change") : QStringLiteral("Upload icon");
}

bool CreateProjectIconPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_square) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            m_hovered = event->type() == QEvent::Enter;
            m_square->setWindowOpacity(m_hovered ? 0.85 : 1.0);
        } else if (event->type() == QEvent::MouseButtonRelease && m_pick) {
            // The release is consumed once it has been turned into a pick. Without a callback, it
            // goes on to the base filter like the other events.
            m_pick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Progress ring -----------------------------------------------------------------

CreateProjectProgressRing::CreateProjectProgressRing(double value, int side, QWidget* parent)
    : QWidget(parent), m_value(value), m_side(side)
{
    setFixedSize(side, side);
}

// Keeps the value as given; the limits are applied when the ring is painted, to the arc and the
// label separately.
void CreateProjectProgressRing::setValue(double value)
{
    m_value = value;
    update();
}

QString CreateProjectProgressRing::percentLabel(double progress)
{
    // NaN is tested first because clamp() would let it through. It reads "0%", 1.7 reads "100%"
    // and 0.426 rounds to "43%".
    const double clamped = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    const long percent = std::clamp(std::lround(clamped * 100), 0L, 100L);
    return QString::number(percent) + QLatin1Char('%');
}

void CreateProjectProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A side of 160 gives a stroke of 10, while one of 48 would give 3 and is raised to 4. The pen
    // is centred on its path, so insetting by a whole stroke keeps the ring, round caps included,
    // inside the widget.
    const double stroke = std::max(4.0, m_side / 16.0);
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    painter.setPen(QPen(qcolor(ThemeHelper::outline), stroke));
    painter.drawEllipse(ring);
    const double value = std::clamp(m_value, 0.0, 1.0);
    QPen arc(qcolor(ThemeHelper::primary), stroke);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16
    // therefore starts at the top, and the negative span runs clockwise: 0.25 gives -1440, a
    // quarter turn.
    painter.drawArc(ring, 90 * 16, -int(value * 360 * 16));
    QFont font = this->font();
    // The text grows with the ring, 32 pixels at a side of 160, but never falls below 12.
    font.setPixelSize(std::max(12, m_side / 5));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(qcolor(ThemeHelper::text));
    painter.drawText(rect(), Qt::AlignCenter, percentLabel(m_value));
}
