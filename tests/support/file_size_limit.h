#pragma once
// Makes the kernel refuse writes past a file size while it lives, as a full
// disk does (RLIMIT_FSIZE, with the SIGXFSZ it raises ignored). Process-wide:
// keep the scope around the one write under test.

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

class FileSizeLimitScope {
public:
    explicit FileSizeLimitScope(rlim_t bytes)
    {
        m_active = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        EXPECT_TRUE(m_active);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        if (m_active) {
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
    }
    ~FileSizeLimitScope()
    {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimitScope(const FileSizeLimitScope&) = delete;
    FileSizeLimitScope& operator=(const FileSizeLimitScope&) = delete;

private:
    struct rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};
