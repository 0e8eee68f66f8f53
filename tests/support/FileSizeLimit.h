#pragma once

// A cap on the size of every file the test process writes, while the object
// lives: a write that would go past it stops part way, as on a disk that
// fills up, and fails with "File too large". Files already larger stay as
// they are. Linux only (RLIMIT_FSIZE); elsewhere `active()` is false.
// Header only.

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace vellumo::test {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
#ifdef Q_OS_LINUX
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return;
        // The system would end the process at the first write past the cap.
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = m_saved;
        limited.rlim_cur = rlim_t(bytes);
        m_active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
#else
        Q_UNUSED(bytes);
#endif
    }
    ~FileSizeLimit()
    {
#ifdef Q_OS_LINUX
        if (m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_handler);
#endif
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return m_active; }

private:
    bool m_active = false;
#ifdef Q_OS_LINUX
    struct rlimit m_saved {};
    void (*m_handler)(int) = SIG_DFL;
#endif
};

} // namespace vellumo::test
