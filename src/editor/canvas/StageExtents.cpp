/*
 * Caches, per element id, the measured paint reach, the opaque area and the extent at the last
 * scale, so that unchanged records are not measured again. It also keeps a record patched to a
 * live box for each element being dragged or resized, and one copy of an edited text with its
 * content emptied. keepOnly() drops entries for ids that have gone.
 */
#include "editor/canvas/StageExtents.h"

#include "render/PaintExtent.h"

#include <cmath>

namespace vellumo {

StageExtents::Extent& StageExtents::measured(const Element& record, const FontFamilyResolver& families)
{
    const std::string& id = record.id();
    auto it = m_extents.find(id);
    // Taken only when the record changed but its appearance did not.
    if (it != m_extents.end() && !it->second.record.identical(record) && it->second.record.sameAppearance(record)) {
        // Only moved (a drop, its undo): what it covers moves with it, and
        // nothing of the record is read again.
        Extent& e = it->second;
        const QPointF by(record.x() - e.record.x(), record.y() - e.record.y());
        // A non-finite shift falls through to a full measurement.
        if (std::isfinite(by.x()) && std::isfinite(by.y())) {
            if (e.reach)
                e.reach->translate(by);
            if (e.opaque)
                e.opaque->translate(by);
            e.extent.translate(by);
            e.record = record;
            return e;
        }
    }
    if (it == m_extents.end() || !it->second.record.identical(record)) {
        // A fresh entry starts at scale 0 with an empty extent; extentOf() computes the extent for
        // any other scale.
        Extent fresh{record, paintReach(record, families), stageOpaqueArea(record), 0, {}};
        it = m_extents.insert_or_assign(id, std::move(fresh)).first;
    }
    return it->second;
}

std::optional<QRectF> StageExtents::opaqueOf(const Element& record, const FontFamilyResolver& families)
{
    return measured(record, families).opaque;
}

QRectF StageExtents::extentOf(const Element& record, double scale, const FontFamilyResolver& families)
{
    Extent& e = measured(record, families);
    // The extent is rebuilt only on a change of scale; moves translate it in place instead.
    if (e.scale != scale) {
        e.scale = scale;
        e.extent = paintExtentFromReach(record, e.reach, scale);
    }
    return e.extent;
}

const Element& StageExtents::liveRecord(const Element& element, const LiveBox& box)
{
    const std::string id = element.id();
    const auto it = m_live.find(id);
    // The patched record is reused while box and rotation are unchanged. The returned reference
    // stays valid until this id's entry is replaced or erased.
    if (it != m_live.end() && it->second.box.box == box.box && it->second.box.rotation == box.rotation)
        return it->second.record;
    Patch patch;
    patch.set("x", box.box.x()).set("y", box.box.y()).set("width", box.box.width()).set("height", box.box.height());
    // Rotation is patched only when it differs, so an unrotated drag leaves the record's own
    // rotation.
    if (box.rotation != element.rotation())
        patch.set("rotation", box.rotation);
    LiveRecord live{box, element.with(patch)};
    return (m_live[id] = std::move(live)).record;
}

bool StageExtents::isLive(const Element& record) const
{
    const auto it = m_live.find(record.id());
    return it != m_live.end() && it->second.record.identical(record);
}

const Element& StageExtents::editedBox(const Element& text)
{
    // Only one edited text is kept; a different text replaces it.
    if (!m_editedBox || !m_editedBox->first.identical(text))
        m_editedBox.emplace(text, text.with(Patch().set("content", "")));
    return m_editedBox->second;
}

void StageExtents::keepOnly(const std::unordered_set<std::string>& ids)
{
    for (auto it = m_live.begin(); it != m_live.end();)
        it = ids.count(it->first) ? std::next(it) : m_live.erase(it);
    for (auto it = m_extents.begin(); it != m_extents.end();)
        it = ids.count(it->first) ? std::next(it) : m_extents.erase(it);
}

} // namespace vellumo
