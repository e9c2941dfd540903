#pragma once
// The role of a user. Stand-in until the account issue lands: the values only,
// in their order; the stored texts and conversions come with the user document.

enum class UserRole { superAdmin, admin, accountant, dev, salesManager, sales, member };
