#pragma once
// The guidance panel of the composer's guidance pill: the built-in standards
// of the project type (on or off), the project's custom guidance with a
// switch and a remove button each, the upload zone (click or drop a markdown
// file or a folder), and what the next turn carries. Changes that can move the
// project away from the built-in architecture ask first. The panel keeps no
// state: it calls the actions its opener gives it and is built again when the
// assistant's skill settings change, though never while one of its dialogs or
// choosers is open. An action that follows a dialog or a chooser runs only
// while the panel is still shown.

#include "services/ai/context/ai_custom_skill_helper.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

struct AiSkillSettingsInputs {
    bool builtInOn = true;
    QList<AiCustomSkill> skills;
    QStringList enabledIds;
    std::optional<QString> projectTypeId;
    bool mayEdit = true;
};

// What the panel asks of the project's skills. Each does nothing by default;
// the choosers of the upload dialog are the native ones unless replaced.
class AiSkillSettingsActions {
public:
    virtual ~AiSkillSettingsActions() = default;
    virtual void setStandards(bool) {}
    virtual void setCustomSkill(const QString& /*folderName*/, bool /*enabled*/) {}
    virtual QCoro::Task<void> importSkill(QString sourcePath);
    virtual void removeSkill(const QString& /*folderName*/) {}
    virtual void close() {}
    virtual QCoro::Task<std::optional<QString>> pickFile();
    virtual QCoro::Task<std::optional<QString>> pickFolder();
};

class AiSkillUploadZone : public QWidget {
    Q_OBJECT
public:
    AiSkillUploadZone(bool hasSkills, std::function<void()> onPick, std::function<void(const QString&)> onDrop,
                      QWidget* parent = nullptr);
    // The first dropped folder or ".md" file (any case), none when none qualifies.
    static std::optional<QString> firstDroppable(const QList<QUrl>& urls);
    bool isDragging() const { return m_dragging; }
    QString lineText() const;
    void dropUrls(const QList<QUrl>& urls);
    void click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDragging(bool dragging);
    bool m_hasSkills;
    std::function<void()> m_onPick;
    std::function<void(const QString&)> m_onDrop;
    bool m_hovered = false;
    bool m_dragging = false;
    class QLabel* m_line = nullptr;
};

namespace AiSkillSettingsTexts {
inline const QString structureWarning = QStringLiteral(
    "Turning Orvane standards off, or adding structure guidance, can change your project's architecture away from "
    "the Orvane standard. If that happens, Orvane will not be able to support your project. Design guidance never "
    "changes Orvane folder structure.");
QString enabledSubtitle(const std::optional<QString>& projectTypeId);
} // namespace AiSkillSettingsTexts

// The structure warning: true only when the user pressed "I understand".
QCoro::Task<bool> showAiSkillStructureWarningDialog(QWidget* context, QString title);

class AiSkillSettingsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 320;

    AiSkillSettingsPanel(const AiSkillSettingsInputs& inputs, std::shared_ptr<AiSkillSettingsActions> actions,
                         QWidget* parent = nullptr);

    // The panel's flows (the switches, buttons and zone run these).
    QCoro::Task<void> setStandards(bool on);
    QCoro::Task<void> setCustomSkill(QString folderName, bool on);
    QCoro::Task<void> removeSkill(QString folderName);
    QCoro::Task<void> pickAndImportSkill();
    QCoro::Task<void> confirmAndImportSkill(QString path);

    QStringList texts() const;
    AiSkillUploadZone* uploadZone() const { return m_zone; }

    // One of the panel's dialogs or choosers is open. The panel's answer to
    // it needs the panel, so its opener builds it again only once askingEnded.
    bool isAsking() const { return m_asking > 0; }

Q_SIGNALS:
    void askingEnded();

private:
    class Asking;

    AiSkillSettingsInputs m_inputs;
    std::shared_ptr<AiSkillSettingsActions> m_actions;
    AiSkillUploadZone* m_zone = nullptr;
    int m_asking = 0;
};
