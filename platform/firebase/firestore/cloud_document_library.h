#pragma once
// The cloud document store lives in an on-demand library of its own,
// liborvane_cloud_documents.so (orvane/platform/on_demand_library.h), so that
// the gRPC stack it talks over loads with the first store made for a Firebase
// project and not at every start. The library's entry
// `orvane_cloud_document_store_factory` gives its factory;
// createCloudDocumentStore loads it and forwards to it.
//
// When the library cannot be loaded (missing, broken, without the entry), the
// store made instead fails every call with "unavailable" and a message that
// names the file, and the failure is logged once, as the store is made.

#include "firebase/firestore/cloud_document_store.h"

namespace orvane::platform::firebase {

using CloudDocumentStoreFactory = std::shared_ptr<DocumentStore>(CloudDocumentStoreConfig config);

inline constexpr const char* cloudDocumentLibraryName = "orvane_cloud_documents";
inline constexpr const char* cloudDocumentLibraryEntry = "orvane_cloud_document_store_factory";

// What createCloudDocumentStore does, with the store from `lib<libraryName>.so`.
std::shared_ptr<DocumentStore> createCloudDocumentStoreFrom(const char* libraryName,
                                                            CloudDocumentStoreConfig config);

} // namespace orvane::platform::firebase
