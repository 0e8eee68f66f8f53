/*
 * Registers font data with Qt's application font database under a lower-cased CSS family key, and
 * turns CSS family lists into the Qt family names to draw with. Loads are tracked per key by a
 * counter that callers raise and lower in pairs. When a family's counter reaches zero, its waiting
 * promises finish; when no load remains, the promises from ready() finish too. load() reads the
 * family list from a shorthand, waits for those families still loading, then reports how many
 * faces the list can use. The destructor unregisters every added font and finishes all outstanding
 * promises.
 */
#include "fonts/FontFaceSet.h"

#include "fonts/FontFamilyList.h"
#include "fonts/WindowsFaceTwins.h"
#include "core/Futures.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPointer>

namespace vellumo {

namespace {

// Trimming and lower-casing lets " Open Sans" and "open sans" share one entry in each hash.
QString keyOf(const QString& family)
{
    return family.trimmed().toLower();
}

void settle(const std::shared_ptr<QPromise<void>>& waiter)
{
    waiter->finish();
}

QString genericFace(const QString& generic)
{
    const QString g = generic.trimmed().toLower();
    // system-ui takes the system's general font. Every other name goes through a style hint, and
    // anything unrecognised, including sans-serif, falls back to the sans-serif hint.
    if (g == QLatin1String("system-ui"))
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font;
    if (g == QLatin1String("serif"))
        font.setStyleHint(QFont::Serif);
    else if (g == QLatin1String("monospace"))
        font.setStyleHint(QFont::Monospace);
    else if (g == QLatin1String("cursive"))
        font.setStyleHint(QFont::Cursive);
    else if (g == QLatin1String("fantasy"))
        font.setStyleHint(QFont::Fantasy);
    else
        font.setStyleHint(QFont::SansSerif);
    return font.defaultFamily();
}

} // namespace

FontFaceSet::FontFaceSet(QObject* parent)
    : QObject(parent)
{
}

FontFaceSet::~FontFaceSet()
{
    for (const Face& face : std::as_const(m_faces))
        for (const int id : face.fontIds)
            QFontDatabase::removeApplicationFont(id);
    // Finishing the waiters here completes their futures, so none is left running after the object
    // is gone.
    for (const auto& list : std::as_const(m_waiters))
        for (const Waiter& w : list)
            settle(w);
    for (const Waiter& w : std::as_const(m_readyWaiters))
        settle(w);
}

bool FontFaceSet::addFace(const QString& family, const QByteArray& data)
{
    const int id = QFontDatabase::addApplicationFontFromData(data);
    // A negative id means Qt could not read the data, and nothing is recorded.
    if (id < 0)
        return false;
    const QString name = family.trimmed();
    // Repeated calls for one key append ids, so a family can gather several files (say regular and
    // bold); the stored spelling is the latest one.
    Face& face = m_faces[keyOf(name)];
    face.family = name;
    face.fontIds.append(id);
    for (const QString& qtFamily : QFontDatabase::applicationFontFamilies(id)) {
        if (face.qtFamilies.contains(qtFamily, Qt::CaseInsensitive))
            continue;
        face.qtFamilies.append(qtFamily);
        // If the file names itself "Inner X" while added as "X", a substitution lets a QFont
        // asking for "X" reach it. A name that matches ignoring case needs none.
        if (qtFamily.compare(name, Qt::CaseInsensitive) != 0)
            QFont::insertSubstitution(name, qtFamily);
    }
    emit facesChanged();
    return true;
}

void FontFaceSet::removeFamily(const QString& family)
{
    const auto it = m_faces.find(keyOf(family));
    if (it == m_faces.end())
        return;
    for (const int id : std::as_const(it->fontIds))
        QFontDatabase::removeApplicationFont(id);
    QFont::removeSubstitutions(it->family);
    m_faces.erase(it);
    emit facesChanged();
}

bool FontFaceSet::hasAddedFamily(const QString& family) const
{
    return m_faces.contains(keyOf(family));
}

bool FontFaceSet::hasFamily(const QString& family) const
{
    return hasAddedFamily(family) || QFontDatabase::hasFamily(family.trimmed());
}

QStringList FontFaceSet::qtFamilies(const QString& fontFamily) const
{
    QStringList out;
    const auto add = [&out](const QString& name) {
        if (!name.isEmpty() && !out.contains(name, Qt::CaseInsensitive))
            out.append(name);
    };
    // Yields each listed family's Qt names in order, dropping duplicates case-insensitively. For
    // "'X', Arial, serif" with X added, that gives X's Qt names, then Arial (or the non-empty name
    // windowsFaceTwin gives when Arial is not installed), then the system's serif face.
    for (const QString& family : splitFontFamilyList(fontFamily)) {
        if (const auto it = m_faces.constFind(keyOf(family)); it != m_faces.cend()) {
            for (const QString& q : it->qtFamilies)
                add(q);
        } else if (isGenericFontFamily(family)) {
            add(genericFace(family));
        } else if (!QFontDatabase::hasFamily(family) && !windowsFaceTwin(family).isEmpty()) {
            add(windowsFaceTwin(family));
        } else {
            add(family);
        }
    }
    return out;
}

void FontFaceSet::beginLoading(const QString& family)
{
    // A count rather than a flag: two overlapping loads of one family need two endLoading calls
    // before the family counts as loaded.
    ++m_loading[keyOf(family)];
}

void FontFaceSet::endLoading(const QString& family)
{
    const QString key = keyOf(family);
    const auto it = m_loading.find(key);
    // An endLoading without a matching beginLoading is ignored.
    if (it == m_loading.end())
        return;
    if (--*it > 0)
        return;
    m_loading.erase(it);
    // take removes the list from the hash, so each promise is finished once.
    for (const Waiter& w : m_waiters.take(key))
        settle(w);
    if (m_loading.isEmpty())
        for (const Waiter& w : std::exchange(m_readyWaiters, {}))
            settle(w);
}

bool FontFaceSet::isLoading(const QString& family) const
{
    return m_loading.contains(keyOf(family));
}

QFuture<void> FontFaceSet::whenLoaded(const QString& family)
{
    if (!isLoading(family))
        return readyFuture();
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_waiters[keyOf(family)].append(waiter);
    return waiter->future();
}

int FontFaceSet::countFaces(const QString& fontFamily) const
{
    int count = 0;
    // Generic families count nothing; an added family counts its files, and an installed one
    // counts one. For "'X', Arial, serif" with two files under X and Arial installed, the result
    // is 3.
    for (const QString& family : splitFontFamilyList(fontFamily)) {
        if (isGenericFontFamily(family))
            continue;
        if (const auto it = m_faces.constFind(keyOf(family)); it != m_faces.cend())
            count += int(it->fontIds.size());
        else if (QFontDatabase::hasFamily(family))
            ++count;
    }
    return count;
}

QFuture<int> FontFaceSet::load(const QString& shorthand, const QString& /*text*/)
{
    // The faces Qt draws with cover what their files cover; every face is
    // whole, so the text chooses no subset.
    const QString fontFamily = fontFamilyOfShorthand(shorthand);
    // Only families loading right now are waited for; any other family is counted at once by what
    // is already present.
    QList<QString> pending;
    for (const QString& family : splitFontFamilyList(fontFamily))
        if (isLoading(family))
            pending.append(family);

    QPromise<int> promise;
    promise.start();
    QFuture<int> result = promise.future();
    if (pending.isEmpty()) {
        promise.addResult(countFaces(fontFamily));
        promise.finish();
        return result;
    }
    auto shared = std::make_shared<QPromise<int>>(std::move(promise));
    // One counter is shared by all pending waits. The callback that brings it to zero computes the
    // count, after every wait has ended.
    auto remaining = std::make_shared<int>(int(pending.size()));
    QPointer<FontFaceSet> self(this);
    for (const QString& family : pending) {
        // A family that failed to load counts as loaded: its faces are
        // simply not there.
        const auto loaded = [shared, remaining, self, fontFamily] {
            if (--*remaining > 0)
                return;
            // If the set was destroyed meanwhile, the QPointer is null and the result is 0.
            shared->addResult(self ? self->countFaces(fontFamily) : 0);
            shared->finish();
        };
        // The failure handler runs the same callback, so a failed wait also lowers the counter.
        whenSettled(whenLoaded(family), this, "chargement de police", loaded,
            [loaded](const std::exception_ptr&) { loaded(); });
    }
    return result;
}

QFuture<void> FontFaceSet::ready()
{
    // With nothing loading, the future is already finished. Otherwise it finishes when the last
    // pending endLoading empties m_loading.
    if (m_loading.isEmpty())
        return readyFuture();
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_readyWaiters.append(waiter);
    return waiter->future();
}

} // namespace vellumo

#include "moc_FontFaceSet.cpp"
