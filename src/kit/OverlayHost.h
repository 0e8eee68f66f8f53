#pragma once

#include "kit/Layers.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace vellumo {

// Everything drawn over the page of a window (dialogs, toasts, bubbles) is an
// overlay of the window's one OverlayHost: a transparent child that covers
// the window and stacks its overlays by layer, then by opening order. Clicks
// outside every overlay pass through to the page; while a modal overlay is
// open, keys, shortcuts and focus stay inside the top one. There is no nested
// event loop: opening returns at once and the caller reacts to callbacks.
class OverlayHost : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        int layer = layers::Z_MODAL;
        // Blocks the page: takes the focus, keeps keys and shortcuts inside.
        bool modal = true;
        // Follows the window's size; otherwise the overlay places itself.
        bool fillWindow = true;
        // The widget the overlay belongs to: the overlay goes when it goes,
        // and presses inside the overlay count as inside it (ClickOutside).
        QWidget* owner = nullptr;
        // Takes the focus back when the overlay hides with the focus inside
        // it, as a combo box does once an entry is picked (the button that
        // opened a menu); hide the overlay before deleting it. Otherwise Qt
        // hands the focus to the next widget of the window's chain,
        // wherever that is.
        QWidget* focusReturn = nullptr;
    };

    // The host of `widget`'s window, made on first use.
    static OverlayHost* of(QWidget* widget);
    // The host of `widget`'s window if there is one.
    static OverlayHost* find(const QWidget* widget);

    ~OverlayHost() override;

    // Takes `overlay` (reparented to the host), shows it and stacks it.
    // Delete or hide the overlay to take it away.
    void open(QWidget* overlay, const Options& options);

    // The overlays, bottom to top.
    QList<QWidget*> overlays() const;
    // The layer of the overlay holding `widget`, or Z_PAGE.
    int layerOf(const QWidget* widget) const;
    // The topmost visible modal overlay.
    QWidget* topModal() const;
    // Stacks the overlays again and recomputes where clicks are caught.
    void refresh();

    // The widget an overlay was opened for.
    static QWidget* ownerOf(const QWidget* overlay);
    // Whether `widget` is `element` or inside it, following overlays back to
    // the widgets they were opened for.
    static bool isInside(const QWidget* widget, const QWidget* element);

signals:
    // An overlay was opened (and shown).
    void overlayOpened(QWidget* overlay);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit OverlayHost(QWidget* window);

    struct Entry
    {
        QPointer<QWidget> widget;
        Options options;
        quint64 order = 0;
        QPointer<QWidget> focusBefore;
        QPointer<QWidget> owner;
        QPointer<QWidget> focusReturn;
    };

    void forget(QObject* overlay);
    // Where the focus should go back to once the overlays above close: the
    // focus return of a menu holding `focus`, else `focus` itself.
    QWidget* focusHome(QWidget* focus) const;
    static void returnFocus(QWidget* to);
    void updateKeyGuard();
    void onFocusChanged(QWidget* old, QWidget* now);
    bool blocksEvent(QObject* receiver) const;
    const Entry* entryOf(const QWidget* widget) const;

    QList<Entry> m_entries; // sorted bottom to top
    quint64 m_nextOrder = 0;
    bool m_keyGuard = false;
    bool m_refreshing = false;
};

} // namespace vellumo
