#pragma once

// The keyboard shortcuts help: one section per group (file, edit,
// selection, mouse, crop) listing its entries in the registry's order, each
// with its key caps and description, and an information icon where the
// entry has more to say. Opened from the editor ("?") and the home screen;
// Escape, the close button or a click outside closes it.

#include "kit/ModalFrame.h"

#include <functional>

namespace vellumo {

class ShortcutsModal : public ModalFrame
{
    Q_OBJECT

public:
    static constexpr int MAX_WIDTH = 640;
    static constexpr double MAX_HEIGHT_RATIO = 0.85;

    struct Options
    {
        // "open" is listed only when projects can be imported.
        bool importExportEnabled = true;
        // Ctrl shown as "⌘".
        bool mac = isMac();
        // Called once the dialog is closed.
        std::function<void()> onClose;

        static bool isMac();
    };

    explicit ShortcutsModal(Options options, QWidget* parent = nullptr);

    // The section titles' keys, top to bottom, and the ids of the rows shown.
    QStringList groupKeys() const { return m_groupKeys; }
    QStringList rowIds() const { return m_rowIds; }

protected:
    void cancelRequested() override;

private:
    Options m_options;
    QStringList m_groupKeys;
    QStringList m_rowIds;
};

} // namespace vellumo
