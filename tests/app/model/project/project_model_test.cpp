/*
 * Checks how a project is read from a loosely typed map, which roles and permissions follow from
 * it, and how the table of project types answers lookups. The model tests build their subject
 * through one helper that passes a fixed fallback time to fromMap, so the results don't depend on
 * the clock. Permission checks then take that model together with a user id and flags, and the
 * round trip sends it through toMap and back. The last test asks the type table directly and needs
 * no model.
 */
#include "model/project/project_model.h"
#include "model/project/project_type.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Serves as the fallback for absent timestamps. Being constant, it lets createdAt and updatedAt be
// compared exactly.
const QDateTime readTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

ProjectModel read(const QVariantMap& map)
{
    return ProjectModel::fromMap(map, readTime);
}

} // namespace

TEST(ProjectModelTest, MissingKeysTakeTheirDefaults)
{
    // A key that is present but holds an invalid QVariant has to act like a missing one, so the
    // path ends as an empty optional and not as an empty string.
    const ProjectModel model = read({{"uid", "p1"}, {"localDiskPath", QVariant()}});
    EXPECT_EQ(model.uid, "p1");
    EXPECT_EQ(model.name, "");
    EXPECT_EQ(model.typeId, "flutter_app");
    EXPECT_FALSE(model.localDiskPath.has_value());
    EXPECT_EQ(model.ownerUid, "");
    EXPECT_TRUE(model.memberRoles.isEmpty());
    EXPECT_EQ(model.createdAt, readTime);
    EXPECT_EQ(model.updatedAt, readTime);
    EXPECT_FALSE(model.isSkillChanged);
    EXPECT_EQ(model.supportTier, SupportTier::free);
    EXPECT_FALSE(model.deployReadyNotification);

    EXPECT_EQ(read({{"typeId", QVariant()}}).typeId, "flutter_app");
    EXPECT_EQ(read({{"typeId", ""}}).typeId, "flutter_app");
    // An unknown stack keeps its id; the table answers with the App record.
    const ProjectModel future = read({{"typeId", "rust_cli"}});
    EXPECT_EQ(future.typeId, "rust_cli");
    EXPECT_EQ(ProjectType::fromId(future.typeId).id, "flutter_app");
}

TEST(ProjectModelTest, StrictFlagsAndCaseInsensitiveSupportTier)
{
    // A flag counts only when a real bool is stored. QVariant::toBool would turn both "true" and 1
    // into true, so the reader can't simply convert.
    EXPECT_FALSE(read({{"isSkillChanged", "true"}}).isSkillChanged);
    EXPECT_TRUE(read({{"isSkillChanged", true}}).isSkillChanged);
    EXPECT_FALSE(read({{"deployReadyNotification", 1}}).deployReadyNotification);
    EXPECT_EQ(read({{"supportTier", "PreMium"}}).supportTier, SupportTier::premium);
    EXPECT_EQ(read({{"supportTier", "gold"}}).supportTier, SupportTier::free);
    // A number is not taken as an enum index; like the unknown name "gold" it falls back to free.
    EXPECT_EQ(read({{"supportTier", 2}}).supportTier, SupportTier::free);
}

TEST(ProjectModelTest, LegacyDocumentsDeriveTheirRoles)
{
    struct Row {
        const char* name;
        QVariantMap map;
        QString owner;
        QMap<QString, QString> roles;
    };
    // Without a stored owner the first of ["a", "b"] becomes owner and the other gets edit; with
    // ownerUid "b" the two swap. Stored roles are taken as they are, so in the last row "a" is the
    // owner uid and yet has the role view.
    const Row rows[] = {
        {"first member owns", {{"memberUids", QStringList{"a", "b"}}}, "a", {{"a", "owner"}, {"b", "edit"}}},
        {"stored owner", {{"memberUids", QStringList{"a", "b"}}, {"ownerUid", "b"}}, "b", {{"a", "edit"}, {"b", "owner"}}},
        {"no members", {}, "", {}},
        {"stored roles win", {{"memberUids", QStringList{"a"}}, {"memberRoles", QVariantMap{{"a", "view"}}}}, "a",
         {{"a", "view"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ProjectModel model = read(row.map);
        EXPECT_EQ(model.ownerUid, row.owner);
        EXPECT_EQ(model.memberRoles, row.roles);
    }
}

TEST(ProjectModelTest, RolesAndPermissions)
{
    const ProjectModel project = read({{"ownerUid", "a"},
                                       {"memberUids", QStringList{"a", "b", "c", "d", "e"}},
                                       {"memberRoles", QVariantMap{{"a", "boss"}, {"b", "edit"}, {"c", "view"}}}});
    // An unknown stored role is view, even for the owner uid.
    EXPECT_EQ(project.roleForMember("a"), ProjectRole::view);
    EXPECT_EQ(project.roleForMember("b"), ProjectRole::edit);
    EXPECT_EQ(project.roleForMember("c"), ProjectRole::view);
    EXPECT_EQ(project.roleForMember("d"), ProjectRole::edit); // listed, no role entry
    EXPECT_EQ(project.roleForMember("stranger"), ProjectRole::view);
    // Ownership follows the role, not ownerUid: "a" is the stored owner uid, but its role reads as
    // view.
    EXPECT_FALSE(project.isOwner("a"));

    // Membership decides here, not the role. Both "c" and "stranger" report view, but only "c" is
    // listed; either of the two flags lets the stranger in.
    EXPECT_TRUE(projectRoleCanOpenProjectEditor(false, "c", project));
    EXPECT_FALSE(projectRoleCanOpenProjectEditor(false, "stranger", project));
    EXPECT_FALSE(projectRoleCanOpenProjectEditor(false, "", project));
    EXPECT_TRUE(projectRoleCanOpenProjectEditor(true, "stranger", project));
    EXPECT_TRUE(projectRoleCanOpenProjectEditor(false, "stranger", project, true));

    EXPECT_FALSE(projectCanInitiateCloudSync(QString("c"), false, project));
    EXPECT_TRUE(projectCanInitiateCloudSync(QString("c"), true, project));
    EXPECT_TRUE(projectCanInitiateCloudSync(QString("b"), false, project));
    // The flag that lifts the view-only block for "c" doesn't replace a user id: a missing or
    // empty one is still refused.
    EXPECT_FALSE(projectCanInitiateCloudSync(std::nullopt, true, project));
    EXPECT_FALSE(projectCanInitiateCloudSync(QString(""), true, project));
    EXPECT_EQ(projectCloudSyncBlockedReason(std::nullopt, false, project), "Sign in to save");
    EXPECT_EQ(projectCloudSyncBlockedReason(QString("c"), false, project),
              "View-only members cannot save or restore versions");
    EXPECT_EQ(projectCloudSyncBlockedReason(QString("b"), false, project), "Cannot save or restore");
}

TEST(ProjectModelTest, FullDocumentRoundTrips)
{
    ProjectModel model = read({{"uid", "p1"}, {"name", "  My Shop "}, {"memberUids", QStringList{"a"}}});
    QVariantMap map = model.toMap();
    // An unset path is left out of the map, not written as null.
    EXPECT_FALSE(map.contains("localDiskPath"));
    EXPECT_EQ(map.value("nameSortKey"), "my shop");
    EXPECT_EQ(map.value("supportTier"), "free");
    EXPECT_EQ(map.value("memberRoles").toMap().value("a"), "owner");

    model = model.copyWith({.localDiskPath = QString("/x"), .name = QString("Shop")});
    map = model.toMap();
    EXPECT_EQ(map.value("localDiskPath"), "/x");
    // The fallback is now a day later, so a timestamp lost by toMap would come back different and
    // not match by accident.
    EXPECT_EQ(ProjectModel::fromMap(map, readTime.addDays(1)), model);
}

TEST(ProjectTypeTest, TableLookups)
{
    ASSERT_EQ(ProjectType::all().size(), 5);
    QStringList wizard;
    for (const ProjectType& type : ProjectType::wizardOrder())
        wizard << type.id;
    EXPECT_EQ(wizard, (QStringList{"flutter_app", "flutter_game", "web_basic", "web_premium", "web_scroll"}));
    EXPECT_FALSE(ProjectType::isWebTypeId(""));
    EXPECT_TRUE(ProjectType::isWebTypeId("web_scroll"));
    EXPECT_TRUE(ProjectType::fromId("web_scroll").isComingSoon);
    EXPECT_TRUE(ProjectType::fromId("web_premium").isCinematicWeb());
    EXPECT_FALSE(ProjectType::fromId("web_scroll").isCinematicWeb());
    EXPECT_EQ(ProjectType::cloudTemplateStoragePath(""), "flutter/app");
    // This type shares the cinematic template path although isCinematicWeb is false for it, so the
    // path can't be used to tell the two apart. An unknown id comes back unchanged, unlike in
    // fromId.
    EXPECT_EQ(ProjectType::cloudTemplateStoragePath("web_scroll"), "web/web_cinematic");
    EXPECT_EQ(ProjectType::cloudTemplateStoragePath("other"), "other");
}
