#pragma once
// The account button at the right end of the dashboard's top bar: a round
// avatar of the signed-in user (the photo file, else the photo address, else
// the initials) whose menu holds the profile, the legal pages, account
// deletion and sign-out. A choice is carried out only while the button is
// still shown; closing the menu does nothing.

#include "model/account/delete_account_project_cleanup.h"
#include "model/account/user_provider_model.h"
#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class LinkedFirebaseProjects;
class QMenu;
class QVariantAnimation;

// What the menu reaches: the signed-in user and the actions of its entries.
class ProfileMenuNeighbours {
public:
    virtual ~ProfileMenuNeighbours() = default;
    virtual std::optional<UserProvider> identity() = 0;
    virtual bool isSignedIn() = 0;
    virtual bool isGuest() = 0;
    virtual void editProfile(QObject* context) = 0;
    // Opens the address in the external browser when the system can.
    virtual void openUrl(const QUrl& url) = 0;
    // What the delete-account dialog lists and asks: the projects the account
    // deletion deletes, from the same query; none when they could not be read.
    virtual QCoro::Task<std::optional<QList<ProjectModel>>> projectsToDelete() = 0;
    virtual bool canChooseLocalProjectDelete() = 0;
    virtual std::shared_ptr<LinkedFirebaseProjects> firebaseLinks() = 0;
    virtual QCoro::Task<void> deleteAccount(QObject* context, QList<DeleteAccountProjectCleanup> cleanups) = 0;
    virtual QCoro::Task<void> logout() = 0;
};

class DashboardProfileMenuWidget : public QWidget {
    Q_OBJECT
public:
    enum class Action { editProfile, terms, privacy, deleteAccount, logout };
    enum class Picture { file, address, initials };
    struct Entry {
        Action action;
        QString label;
        QString icon;
        bool emphasised = false; // icon and label in the primary colour
    };
    static constexpr int avatarSize = 34;
    static inline const QString projectsNotReadText =
        QStringLiteral("Could not read your projects. Check your connection and try again.");
    static constexpr int entryHeight = 48;

    explicit DashboardProfileMenuWidget(std::shared_ptr<ProfileMenuNeighbours> neighbours, QWidget* parent = nullptr);
    ~DashboardProfileMenuWidget() override;

    // The header shows for a signed-in user or a guest with an identity.
    static bool showsHeader(bool signedIn, bool guest, bool hasIdentity);
    // The legal pages only when their address is set.
    static QList<Entry> entries(bool signedIn, bool guest);
    // "U" for no name or blanks, else the first letter, or the first letters
    // of the first and the last word, upper case.
    static QString initialsFromName(const std::optional<QString>& name);
    // The photo file when it is set and exists, else the address when set, else the initials.
    static Picture pictureFor(const std::optional<UserProvider>& identity, bool photoFileExists);
    static QString headerName(const std::optional<UserProvider>& identity);

    // Reads the identity again (the dashboard calls it when the user changes).
    void refresh();
    Picture picture() const { return m_picture; }
    QString initials() const { return m_initials; }
    bool isHovered() const { return m_hovered; }
    // The menu, not yet shown (deleted when closed).
    QMenu* buildMenu();
    // Carries out an entry, as the menu does.
    void carryOut(Action action);
    // What a legal entry says when there is no web site to open it on.
    static QString noWebSiteText(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<void> loadAddress(QUrl address);
    QCoro::Task<void> askAndDeleteAccount();
    void openLegalPage(const QString& address, const QString& title);
    void showMenu();
    void animateHover(bool hovered);

    std::shared_ptr<ProfileMenuNeighbours> m_neighbours;
    std::optional<UserProvider> m_identity;
    Picture m_picture = Picture::initials;
    QString m_initials;
    QImage m_image;
    QString m_loadedAddress;
    bool m_hovered = false;
    double m_hoverProgress = 0.0;
    QVariantAnimation* m_hoverAnimation = nullptr;
};
