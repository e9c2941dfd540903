#include "infra/logging/log_categories.h"

// QtWarningMsg: warnings and critical messages print, debug and info do not.
Q_LOGGING_CATEGORY(lcAccount, "orvane.account", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAi, "orvane.ai", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAgent, "orvane.ai.agent", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSkills, "orvane.ai.skills", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "orvane.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBilling, "orvane.billing", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEditor, "orvane.editor", QtWarningMsg)
Q_LOGGING_CATEGORY(lcProject, "orvane.project", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPreview, "orvane.preview", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRemote, "orvane.remote", QtWarningMsg)
