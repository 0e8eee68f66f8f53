#pragma once

#include "kit/Backdrop.h"
#include "kit/Layers.h"
#include "kit/Tr.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vellumo {

class OverlayBox;

// The one modal dialog frame every dialog of the program is built on: a dim
// backdrop over the whole window holding a box with a header (icon, title,
// close button), a body that scrolls when it outgrows the box, a row of
// buttons on the right and an optional footer under them. The box opens
// centred; while it is open its top edge stays where it opened (it grows
// and shrinks downward, up to the window's bottom margin, then its body
// scrolls), so that what the user is about to click does not move while
// they work. A dialog made of steps calls recentre() when it moves to
// another step: the box is placed for that step's size, centred, and keeps
// its new top edge from then on. Another window size centres it again too.
//
// How to build a dialog on it (a subclass per dialog):
//   - pass Options to the constructor: the name, the layer, the sizes, which
//     of Escape, Enter, the backdrop and a close button may act;
//   - setTitle(), setIcon(), then fill bodyLayout() with the dialog's
//     widgets and addButton() its buttons, left to right;
//   - override cancelRequested() and confirmRequested() to answer the keys,
//     the backdrop and the close button;
//   - the caller makes it with `new` and calls openOver(owner).
//
// It is an overlay of the window's OverlayHost: opening returns at once (no
// exec(), no nested loop) and the dialog answers through callbacks. While it
// is open, keys and focus stay inside it. The caller closes it with
// dismiss(), which is safe from inside one of its own callbacks.
//
// Keys: Escape and Enter never reach the page under the dialog. Escape calls
// cancelRequested() when `escapeCancels`; Enter calls confirmRequested() when
// `enterConfirms` (a widget of the body that takes Enter itself, such as a
// multi-line text, keeps it). A click on the backdrop outside the box calls
// cancelRequested() when `backdropCancels`.
//
// Busy: setBusy(true) disables every button of the frame (close button
// included), and makes Escape, Enter and the backdrop inert, until
// setBusy(false). The box carries the property busy=true meanwhile.
class ModalFrame : public Backdrop
{
    Q_OBJECT
public:
    struct Options
    {
        // Names the parts for styles and tests: the backdrop "<name>-overlay",
        // the box "<name>", the title "<name>-title", the icon "<name>-icon",
        // the close button "<name>-close".
        QString name;
        int layer = layers::Z_MODAL;
        // The box is this wide, or the window width less 32 px when smaller.
        int maxWidth = 480;
        // The box fits its content up to the smallest of these heights, and
        // the window height less 32 px; the body scrolls beyond. 0: no limit.
        int maxHeight = 0;
        double maxHeightRatio = 0;
        // The box always takes its largest height instead of fitting.
        bool fillHeight = false;
        bool escapeCancels = true;
        bool enterConfirms = false;
        bool backdropCancels = true;
        // A "✕" button at the end of the header, this its accessible label;
        // it calls cancelRequested().
        std::optional<Tr> closeButton;

        // The usual start; set the other fields on the result.
        static Options named(QString name, int layer = layers::Z_MODAL, int maxWidth = 480)
        {
            Options o;
            o.name = std::move(name);
            o.layer = layer;
            o.maxWidth = maxWidth;
            return o;
        }
    };

    enum class ButtonVariant { Ghost, Accent };

    explicit ModalFrame(Options options, QWidget* parent = nullptr);

    // Shows the dialog over `owner`'s window; it goes when `owner` goes.
    void openOver(QWidget* owner);
    // Hides the dialog now and deletes it once control is back in the loop.
    void dismiss();

    void setTitle(Tr title);
    // Shown before the title, hidden from assistive technology; empty hides it.
    void setIcon(const QString& icon);
    // Adds a button at the right end of the row (so left to right in the
    // order of the calls). No button is a default button: Enter goes to
    // confirmRequested() only.
    QPushButton* addButton(const char* objectName, Tr label, ButtonVariant variant, std::function<void()> onClick);
    // The widget focused when the dialog first shows; without one the dialog
    // itself takes the focus and no button is focused.
    void setInitialFocus(QWidget* widget);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QWidget* box() const;
    QWidget* body() const { return m_body; }
    QVBoxLayout* bodyLayout() const { return m_bodyLayout; }
    QVBoxLayout* footerLayout() const { return m_footerLayout; }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* closeButton() const { return m_close; }
    // The buttons of the row, left to right.
    QList<QPushButton*> buttons() const { return m_buttons; }

protected:
    // Escape, the backdrop and the close button, as the options allow; never
    // while busy.
    virtual void cancelRequested() {}
    // Enter, when the options allow it; never while busy.
    virtual void confirmRequested() {}
    // The box's size is computed again at the next layout pass (after the body
    // changed in a way its layout does not announce).
    void relayout();
    // The dialog moved to another step: the box is placed for the body as it
    // stands now, centred, and keeps that top edge while the step lasts.
    // Call it once the step's widgets are shown.
    void recentre();
    // The tallest the box may be now: the window less its margins, the
    // options' limits, and below the top edge it keeps while open.
    int maxBoxHeight() const;

    void backdropClicked() override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go round the dialog's own controls.
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeBox();

    Options m_options;
    OverlayBox* m_box = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_buttonBar = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QVBoxLayout* m_footerLayout = nullptr;
    QList<QPushButton*> m_buttons;
    QPointer<QWidget> m_initialFocus;
    bool m_busy = false;
    bool m_shownOnce = false;
    bool m_placing = false;
    // The box's top edge while it is open at this window size; -1 until it
    // is first placed shown.
    int m_top = -1;
};

} // namespace vellumo
