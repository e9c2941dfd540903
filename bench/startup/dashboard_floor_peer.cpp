// orvane_dashboard_floor_peer --home HOME --size WIDTHxHEIGHT --families A,B
//     --icon-font FILE --logo FILE:SIZE --colours WINDOW,TEXT,MUTED,ACCENT
//     --text ROLE=PIXELS:WEIGHT:TEXT ... --icon ROLE=PIXELS:GLYPH ... [--grab FILE]
//
// The start-up benchmark's floor of the dashboard: what the platform must do
// to show a signed-in user's empty dashboard, with plain Qt widgets and
// nothing of the program's own. It links every shared library the program
// links (as orvane_platform_floor_peer does) and the same SQLite, and:
// - reads the user's session from HOME's data folder (auth_session.json) and
//   the user's document from the document store there (documents.sqlite,
//   opened as the program opens it), decoded as the store writes it;
// - reads the icon font's file on a thread of its own while the texts are
//   built, and draws every icon from one face of it at each size (as the
//   program does: the font database would set a face up for each size);
// - shows the dashboard's first frame as a Qt program would lay it out: the
//   top bar (the logo, the brand's two lines, a search field with its icon, a
//   button with an icon, a row of five icon buttons, the user's initials),
//   the heading and its subtitle, the card that creates a project (its icon
//   and label) in a scroll area, and the feedback button; each text in the
//   style given for its role (--text), each icon a glyph of the icon font at
//   its size (--icon; the roles: search, billing, rail (repeated), card).
// Its first frame is reported as the minimal peer reports its own
// (peer_frame.h). It is built a second time, as
// orvane_dashboard_program_floor_peer, linked with every object of the
// program as well, none of which it calls.

#include "peer_frame.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QGlyphRun>
#include <QFrame>
#include <QIcon>
#include <QHBoxLayout>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRawFont>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

using peer_frame::argumentAfter;
using peer_frame::Label;

namespace {

// ROLE=VALUE arguments after each `flag`, by role (a repeated role keeps each).
QMultiMap<QString, QString> rolesAfter(const QStringList& arguments, const char* flag)
{
    QMultiMap<QString, QString> values;
    for (qsizetype at = 0; at + 1 < arguments.size(); ++at)
        if (arguments.at(at) == QLatin1String(flag)) {
            const QString value = arguments.at(++at);
            values.insert(value.section(u'=', 0, 0), value.section(u'=', 1));
        }
    return values;
}

// The user's document as the store holds it, or an empty map.
QVariantMap readUserDocument(const QString& data)
{
    QFile session(data + QStringLiteral("/auth_session.json"));
    if (!session.open(QIODevice::ReadOnly))
        return {};
    const QString uid = QJsonDocument::fromJson(session.readAll()).object().value(QStringLiteral("uid")).toString();
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(data + QStringLiteral("/local_backend/documents.sqlite"));
    QVariantMap document;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray path = (QStringLiteral("Users/") + uid).toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT data FROM documents WHERE path = ?", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_bind_text(statement, 1, path.constData(), int(path.size()), SQLITE_STATIC) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW) {
            const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                                   sqlite3_column_bytes(statement, 0));
            QDataStream stream(bytes);
            stream.setVersion(QDataStream::Qt_6_4);
            stream >> document;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return document;
}

QString initialsOf(const QVariantMap& user)
{
    QString name = user.value(QStringLiteral("displayName")).toString();
    if (name.isEmpty())
        name = user.value(QStringLiteral("userProvider")).toMap().value(QStringLiteral("displayName")).toString();
    QString initials;
    for (const QString& word : name.split(u' ', Qt::SkipEmptyParts))
        if (initials.size() < 2)
            initials += word.front().toUpper();
    return initials.isEmpty() ? QStringLiteral("?") : initials;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString iconFont = argumentAfter(arguments, "--icon-font");
    QByteArray iconFontData;
    std::thread readingIconFont([&iconFontData, iconFont] {
        QFile file(iconFont);
        if (file.open(QIODevice::ReadOnly))
            iconFontData = file.readAll();
    });
    const QVariantMap user = readUserDocument(argumentAfter(arguments, "--home") + QStringLiteral("/data"));

    const QStringList families = argumentAfter(arguments, "--families").split(u',', Qt::SkipEmptyParts);
    const QStringList colours = argumentAfter(arguments, "--colours").split(u',');
    const QColor window(colours.value(0)), text(colours.value(1)), muted(colours.value(2)), accent(colours.value(3));
    const QMultiMap<QString, QString> texts = rolesAfter(arguments, "--text");
    const QMultiMap<QString, QString> icons = rolesAfter(arguments, "--icon");
    const auto styled = [&](QWidget* widget, const QString& role) {
        const QStringList parts = texts.value(role).split(u':');
        QFont font = widget->font();
        if (!families.isEmpty())
            font.setFamilies(families);
        font.setPixelSize(qMax(1, parts.value(0).toInt()));
        font.setWeight(QFont::Weight(qBound(1, parts.value(1).toInt(), 1000)));
        widget->setFont(font);
        return texts.value(role).section(u':', 2);
    };
    const auto label = [&](const QString& role, const QColor& colour, QWidget* parent) {
        auto* made = new QLabel(parent);
        made->setText(styled(made, role));
        QPalette palette = made->palette();
        palette.setColor(QPalette::WindowText, colour);
        made->setPalette(palette);
        return made;
    };
    auto* root = new QWidget;
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    root->setPalette(palette);
    root->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(28, 16, 28, 16);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(12);
    const QString logo = argumentAfter(arguments, "--logo");
    {
        const int size = qMax(1, logo.section(u':', -1).toInt());
        const qreal ratio = root->devicePixelRatioF();
        QImageReader reader(logo.section(u':', 0, -2));
        reader.setScaledSize(QSize(size, size) * ratio);
        QPixmap pixmap = QPixmap::fromImage(reader.read());
        pixmap.setDevicePixelRatio(ratio);
        auto* mark = new QLabel;
        mark->setPixmap(pixmap);
        bar->addWidget(mark);
    }
    auto* brand = new QVBoxLayout;
    brand->setSpacing(0);
    brand->addWidget(label(QStringLiteral("brand"), text, nullptr));
    brand->addWidget(label(QStringLiteral("accent"), muted, nullptr));
    bar->addLayout(brand);
    bar->addStretch(1);
    // The icons: glyphs of the icon font, drawn from one face at every size.
    readingIconFont.join();
    QRawFont iconFace;
    iconFace.loadFromData(iconFontData, 20, QFont::PreferNoHinting);
    const qreal ratio = root->devicePixelRatioF();
    const auto iconPixmap = [&](const QString& icon, const QColor& colour) {
        const int size = qMax(1, icon.section(u':', 0, 0).toInt());
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QRawFont font = iconFace;
        font.setPixelSize(size);
        const QList<quint32> glyphs = font.glyphIndexesForString(icon.section(u':', 1));
        if (!glyphs.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(font);
            run.setGlyphIndexes({glyphs.first()});
            run.setPositions({QPointF(0, 0)});
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(colour);
            painter.drawGlyphRun(QPointF(0, font.ascent()), run);
        }
        return pixmap;
    };
    const auto iconLabel = [&](const QString& icon, const QColor& colour, QWidget* parent) {
        auto* made = new QLabel(parent);
        made->setPixmap(iconPixmap(icon, colour));
        return made;
    };

    auto* search = new QLineEdit;
    search->setPlaceholderText(styled(search, QStringLiteral("search")));
    search->setFixedWidth(260);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(8, 0, 8, 0);
    searchRow->addWidget(iconLabel(icons.value(QStringLiteral("search")), muted, search));
    searchRow->addStretch(1);
    search->setTextMargins(28, 0, 0, 0);
    bar->addWidget(search);
    auto* billing = new QPushButton;
    billing->setText(styled(billing, QStringLiteral("billing")));
    billing->setIcon(QIcon(iconPixmap(icons.value(QStringLiteral("billing")), muted)));
    bar->addWidget(billing);
    auto* rail = new QFrame;
    rail->setFrameShape(QFrame::StyledPanel);
    auto* railRow = new QHBoxLayout(rail);
    railRow->setContentsMargins(4, 2, 4, 2);
    railRow->setSpacing(2);
    const QStringList railIcons = icons.values(QStringLiteral("rail"));
    for (auto it = railIcons.crbegin(); it != railIcons.crend(); ++it) { // values() lists the last inserted first
        auto* button = new QToolButton(rail);
        button->setAutoRaise(true);
        button->setIcon(QIcon(iconPixmap(*it, muted)));
        button->setIconSize(QSize(it->section(u':', 0, 0).toInt(), it->section(u':', 0, 0).toInt()));
        railRow->addWidget(button);
    }
    bar->addWidget(rail);
    auto* avatar = new Label;
    styled(avatar, QStringLiteral("avatar"));
    avatar->setText(initialsOf(user));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(32, 32);
    bar->addWidget(avatar);
    column->addLayout(bar);

    column->addWidget(label(QStringLiteral("heading"), text, nullptr));
    column->addWidget(label(QStringLiteral("subtitle"), muted, nullptr));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* grid = new QWidget;
    grid->setPalette(palette);
    auto* gridRow = new QHBoxLayout(grid);
    gridRow->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    card->setFixedSize(250, 304);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->addStretch(1);
    QLabel* plus = iconLabel(icons.value(QStringLiteral("card")), Qt::white, card);
    plus->setAlignment(Qt::AlignCenter);
    plus->setFixedSize(54, 54);
    plus->setAutoFillBackground(true);
    QPalette plusPalette = plus->palette();
    plusPalette.setColor(QPalette::Window, accent);
    plus->setPalette(plusPalette);
    cardColumn->addWidget(plus, 0, Qt::AlignHCenter);
    cardColumn->addWidget(label(QStringLiteral("card"), text, card), 0, Qt::AlignHCenter);
    cardColumn->addStretch(1);
    gridRow->addWidget(card, 0, Qt::AlignTop);
    gridRow->addStretch(1);
    scroll->setWidget(grid);
    column->addWidget(scroll, 1);
    auto* feedback = new QPushButton;
    feedback->setText(styled(feedback, QStringLiteral("feedback")));
    column->addWidget(feedback, 0, Qt::AlignRight);

    root->resize(peer_frame::windowSize(arguments));
    // The whole window is painted in one pass: the avatar's paint is its frame.
    avatar->painted = [&] {
        peer_frame::report(sinceMain);
        // --grab FILE: the window as drawn, to compare with the program's screen.
        if (const QString grab = argumentAfter(arguments, "--grab"); !grab.isEmpty())
            root->grab().save(grab);
        QCoreApplication::quit();
    };
    root->show();
    const int code = QApplication::exec();
    delete root;
    return code;
}
