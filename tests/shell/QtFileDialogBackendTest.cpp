// Qt's file dialogs behind the dialog service: window-modal, never a nested
// event loop, and a dialog closed any way answers the service once.

#include "shell/QtFileDialogBackend.h"
#include "config/ConfigRecord.h"
#include "support/ScratchRoot.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

class QtFileDialogs : public ScratchRootTest
{
protected:
    std::shared_ptr<const CapabilitySet> set =
        std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    std::shared_ptr<FileAccessGrants> grants = std::make_shared<FileAccessGrants>();
    QTemporaryDir elsewhere;
};

QFileDialog* openFileDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

template <typename T>
bool waitFor(const QFuture<T>& future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 10000);
}

} // namespace

TEST_F(QtFileDialogs, DoNotBlockTheCallerAndAnswerTheDialogService)
{
    const QString file = elsewhere.path() + "/pick.vlmo";
    scratch.writeFile(file, "{}");
    DialogService real(set, grants, std::make_shared<QtFileDialogBackend>());

    OpenDialogOptions options;
    options.title = "Ouvrir";
    options.defaultPath = elsewhere.path();
    options.filters = {{"Vellumo", {"vlmo", "vlmdoc"}}};
    QFuture<QStringList> chosen = real.open(options);
    QFileDialog* dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(chosen.isFinished());
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Vellumo (*.vlmo *.vlmdoc)"});
    dialog->selectFile(file);
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(waitFor(chosen));
    EXPECT_EQ(chosen.result(), QStringList{file});
    EXPECT_TRUE(grants->allows(file));

    QFuture<QString> saved = real.save({});
    dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(waitFor(saved));
    EXPECT_TRUE(saved.result().isEmpty());

    // A dialog destroyed without an answer counts as cancelled.
    QFuture<QString> dropped = real.save({});
    dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    delete dialog;
    ASSERT_TRUE(waitFor(dropped));
    EXPECT_TRUE(dropped.result().isEmpty());
}
