#pragma once

#include "support/Translations.h"
#include "kit/I18n.h"
#include "support/ScratchRoot.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vellumo::test {

// A shown main window named "main" with a page (a button and a field) under
// its overlays, in French: the base of widget tests. A test folder using it
// links vellumo_kit (translations).
class WindowFixture : public ScratchRootTest
{
protected:
    void SetUp() override
    {
        test::translations().changeLanguage(QStringLiteral("fr"));
        window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("main"));
        page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        pageButton = new QPushButton(QStringLiteral("page"), page);
        pageField = new QLineEdit(page);
        layout->addWidget(pageButton);
        layout->addWidget(pageField);
        layout->addStretch(1);
        window->setCentralWidget(page);
        window->resize(900, 600);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        window.reset();
        test::translations().changeLanguage(QStringLiteral("fr"));
    }

    // The widget a click at `pos` (window coordinates) lands on.
    QWidget* hit(QPoint pos) const { return window->childAt(pos); }

    // A real click through the window, so that masks and stacking decide.
    void clickAt(QPoint pos) const
    {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, pos);
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    std::unique_ptr<QMainWindow> window;
    QWidget* page = nullptr;
    QPushButton* pageButton = nullptr;
    QLineEdit* pageField = nullptr;
};

} // namespace vellumo::test
