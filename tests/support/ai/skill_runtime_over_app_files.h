#pragma once
// A test's own skills runtime that reads the skill packs from the
// application's cloud file store client, as the program's does.

#include "controller/app_controllers/app_controllers.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "services/ai/context/orvane_skill_runtime.h"

#include <utility>

inline void readSkillsFromAppFiles(OrvaneSkillRuntime& skills)
{
    CRUDFirebaseStorage& files = appContainer().read(cloudFileStorage);
    skills.loader().setCloudFetch([&files](QString storagePath) { return files.downloadBytes(std::move(storagePath)); });
}
