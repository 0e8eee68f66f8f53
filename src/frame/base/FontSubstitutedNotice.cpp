/*
 * Turns the hub's fontSubstituted signal into a toast, remembering each family already told in
 * m_seen so later substitutions of it stay silent.
 */
#include "frame/base/FontSubstitutedNotice.h"

#include "frame/base/NoticeSignals.h"
#include "frame/base/ToastSlot.h"

#include <QWidget>

namespace vellumo {

FontSubstitutedNotice::FontSubstitutedNotice(QWidget* page)
    : FontSubstitutedNotice(page, NoticeSignals::instance())
{
}

FontSubstitutedNotice::FontSubstitutedNotice(QWidget* page, NoticeSignals& source)
    : QObject(page)
    , m_toast(new ToastSlot(page, Tr("renderFonts.close")))
{
    connect(&source, &NoticeSignals::fontSubstituted, this, &FontSubstitutedNotice::onFontSubstituted);
}

void FontSubstitutedNotice::onFontSubstituted(const QString& family)
{
    // Families are compared as exact strings, so a change of case counts as another family.
    if (m_seen.contains(family))
        return;
    m_seen.insert(family);
    m_toast->show(Tr("renderFonts.substituted", {{QStringLiteral("family"), family}}));
}

} // namespace vellumo
