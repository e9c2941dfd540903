#pragma once
// A managed Android SDK for a test's lifetime, laid out where the program
// installs it (BundledAndroidSdkHelper::sdkRoot() below the test home): the
// files that make it count as installed, an emulator system image, and the
// fake emulator program of tests/fixtures/bin (see its modes there). A Java
// launcher that answers, an empty folder of virtual devices (ANDROID_AVD_HOME)
// and no other SDK (ANDROID_HOME and ANDROID_SDK_ROOT unset) go with it; all
// of it is put back when the object goes.

#include "services/runtime/bundled_android_sdk_helper.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>

class FakeAndroidSdk {
public:
    FakeAndroidSdk()
    {
        const QString root = BundledAndroidSdkHelper::sdkRoot();
        write(root + QStringLiteral("/cmdline-tools/latest/bin/sdkmanager"), "#!/bin/sh\nexit 1\n");
        write(root + QStringLiteral("/platform-tools/adb"), "#!/bin/sh\nexit 0\n");
        QDir().mkpath(root + QStringLiteral("/platforms/") + BundledAndroidSdkHelper::platform);
        write(root + QStringLiteral("/system-images/android-35/google_apis/x86_64/kernel-ranchu"), "");
        const QString emulator = root + QStringLiteral("/emulator/emulator");
        QDir().mkpath(QFileInfo(emulator).absolutePath());
        QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/emulator"), emulator);
        QFile::setPermissions(emulator, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        const QString java = m_dir.path() + QStringLiteral("/java");
        write(java, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(java, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        BundledAndroidSdkHelper::setJavaForTesting(java);
        QDir().mkpath(avdHome());
        setEnv("ANDROID_AVD_HOME", avdHome().toUtf8());
        setEnv("ANDROID_HOME", std::nullopt);
        setEnv("ANDROID_SDK_ROOT", std::nullopt);
    }
    ~FakeAndroidSdk()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
        BundledAndroidSdkHelper::setJavaForTesting(std::nullopt);
        QDir(BundledAndroidSdkHelper::sdkRoot()).removeRecursively();
    }
    FakeAndroidSdk(const FakeAndroidSdk&) = delete;
    FakeAndroidSdk& operator=(const FakeAndroidSdk&) = delete;

    QString root() const { return BundledAndroidSdkHelper::sdkRoot(); }
    QString avdHome() const { return m_dir.path() + QStringLiteral("/avd"); }
    // Sets (or, with none, unsets) a variable until the object goes; the fake
    // emulator reads FAKE_EMULATOR_MODE, FAKE_EMULATOR_LOG and
    // FAKE_EMULATOR_SECONDS.
    void setEnv(const char* name, const std::optional<QByteArray>& value)
    {
        const QByteArray key(name);
        bool saved = false;
        for (const auto& entry : m_saved)
            saved = saved || entry.first == key;
        if (!saved)
            m_saved.append({key, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

private:
    static void write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

    QTemporaryDir m_dir;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};
