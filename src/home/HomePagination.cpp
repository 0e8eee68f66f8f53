/*
 * Draws the paging bar from the library model's current slice: a count of every filtered project,
 * then a previous chip, a window of page-number chips and a next chip, each asking the model for
 * its page.
 */
#include "home/HomePagination.h"

#include "kit/I18n.h"
#include "home/HomeLibraryModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vellumo {

HomePagination::HomePagination(HomeLibraryModel& library, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
{
    setObjectName(QStringLiteral("home-pagination"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("home-pagination-count"));
    row->addWidget(m_count);
    row->addStretch();
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(4);
    row->addLayout(m_buttons);
    // The count and the arrows compose texts of the language.
    I18n::bind(this, [this] { refresh(); });
}

void HomePagination::refresh()
{
    const PageSlice& slice = m_library.slice();
    setVisible(slice.pageCount > 1);
    m_count->setText(I18n::t(QStringLiteral("home.paginationCount"),
        {{QStringLiteral("count"), int(m_library.filtered().size())}}));
    // The chips are rebuilt on every call. Each one is hidden at once but deleted through
    // deleteLater, so a chip is not destroyed while its own click is still being handled.
    while (QLayoutItem* item = m_buttons->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // A single page needs no chips; the bar was already hidden above.
    if (slice.pageCount <= 1)
        return;
    const auto add = [this](const QString& text, int page, bool enabled, bool current, const char* name) {
        auto* b = new QPushButton(I18n::buttonText(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("variant", QStringLiteral("chip"));
        b->setCheckable(true);
        b->setChecked(current);
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, [this, page] { m_library.setPage(page); });
        m_buttons->addWidget(b);
    };
    // Previous targets the page minus one but is disabled on page 1, and next is disabled on the
    // last page, so neither asks for a page outside 1..pageCount.
    add(I18n::t(QStringLiteral("home.paginationPrev")), slice.page - 1, slice.page > 1, false, "home-page-prev");
    for (int n : pageNumbers(slice.page, slice.pageCount))
        add(QString::number(n), n, true, n == slice.page, "home-page-number");
    add(I18n::t(QStringLiteral("home.paginationNext")), slice.page + 1, slice.page < slice.pageCount, false,
        "home-page-next");
}

} // namespace vellumo

#include "moc_HomePagination.cpp"
