#pragma once

// A temporary folder that every user folder (Documents, application data,
// Home, Desktop, Downloads, Pictures, Temp) is redirected into while the
// object lives. Restores the previous redirection on destruction.

#include "platform/PlatformPaths.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vellumo::test {

class ScratchRoot
{
public:
    ScratchRoot();
    ~ScratchRoot();
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

    QString path() const { return m_dir.path(); }
    // Creates the file (and its folders) with `content`.
    void writeFile(const QString& path, const QByteArray& content) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// A test fixture with its own scratch root.
class ScratchRootTest : public ::testing::Test
{
protected:
    ScratchRoot scratch;
};

} // namespace vellumo::test
