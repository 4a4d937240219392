// A private home for tests of the desktop integration: HOME points into a temporary folder, the XDG
// variables of the user's folders either unset (the defaults under HOME apply) or set to folders of
// their own. The system's folders are empty folders of the test's own: what the machine has installed,
// this program's own package among it, is never read, and the tests need nothing of it.
#pragma once

#include "support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace veltrim::test {

class PrivateHome {
public:
    explicit PrivateHome(bool setXdgVariables)
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        home = m_root.path() / "home";
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        const std::filesystem::path systemData = m_root.path() / "system data";
        const std::filesystem::path systemConfig = m_root.path() / "system config";
        std::filesystem::create_directories(systemData);
        std::filesystem::create_directories(systemConfig);
        ::setenv("XDG_DATA_DIRS", systemData.c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", systemConfig.c_str(), 1);
        if (setXdgVariables) {
            dataHome = (m_root.path() / "xdg data").string();
            configHome = (m_root.path() / "xdg config").string();
            ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
            ::unsetenv("XDG_CONFIG_HOME");
            dataHome = (home / ".local/share").string();
            configHome = (home / ".config").string();
        }
    }
    ~PrivateHome()
    {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    std::string root(const std::string& relative) const { return m_root / relative; }

    // Runs a desktop tool in this home; returns its exit code and fills `output` with what it printed,
    // in English whatever the user's language: the tests read it.
    int run(const QString& program, const QStringList& arguments, QString* output = nullptr) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.remove(QStringLiteral("LANGUAGE"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        process.waitForFinished(30000);
        if (output != nullptr) {
            *output = QString::fromUtf8(process.readAll());
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    std::filesystem::path home;
    std::string dataHome;
    std::string configHome;

private:
    TempDir m_root;
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

} // namespace veltrim::test
