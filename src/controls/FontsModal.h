#pragma once

// The dialog in which the user manages the imported fonts: import a font
// file, add a Google Fonts family by its address or name, search the list,
// and delete fonts one at a time or several at once. The font library does
// the work; the dialog calls it and says how it went.
//
// Escape closes the bulk-delete confirmation when it is open, else leaves
// selection mode, else closes the dialog; the dim layer and the close
// button close it.

#include "kit/ModalFrame.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace vellumo {

class ConfirmModal;
class DialogService;
class FontFaceSet;
class FontLibrary;
class FontRow;
class MultiSelection;
class SelectionBar;

class FontsModal : public ModalFrame
{
    Q_OBJECT

public:
    // The file chooser's filter.
    static constexpr const char* ACCEPTED_EXTENSIONS = ".ttf,.otf,.woff,.woff2";

    FontsModal(FontLibrary& library, DialogService& dialogs, FontFaceSet& faces, std::function<void()> onClose,
        QWidget* parent = nullptr);

    // Opens the dialog over `owner`'s window. `onClose` runs when it closes.
    static FontsModal* open(QWidget* owner, FontLibrary& library, DialogService& dialogs, FontFaceSet& faces,
        std::function<void()> onClose = {});

    // The families listed now, in the library's order.
    QStringList listedFamilies() const;
    MultiSelection& selection() const { return *m_selection; }
    bool isAdding() const { return m_adding; }
    bool isBulkDeleting() const { return m_bulkDeleting; }
    // The message shown under the add section; empty when none.
    QString shownMessage() const;

    QPushButton* importButton() const { return m_import; }
    QLineEdit* googleField() const { return m_google; }
    QPushButton* googleButton() const { return m_googleAdd; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* selectButton() const { return m_select; }
    SelectionBar* selectionBar() const { return m_bar; }
    ConfirmModal* bulkConfirmation() const;
    FontRow* rowOf(const QString& family) const;

protected:
    // The close button and the dim layer.
    void cancelRequested() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close();
    void escape();
    void chooseFile();
    void importFile(const QString& path);
    void addGoogleFont();
    void deleteOne(const QString& family);
    void openBulkConfirmation();
    void closeBulkConfirmation();
    void runBulkDelete();
    struct BulkRun;
    void deleteNext(std::shared_ptr<BulkRun> run);
    void setMessage(std::optional<Tr> message);
    void scheduleRefresh();
    void refresh();
    void refreshSelection();
    void updateGoogleButton();

    FontLibrary& m_library;
    DialogService& m_dialogs;
    FontFaceSet& m_faces;
    std::function<void()> m_onClose;
    MultiSelection* m_selection = nullptr;

    QPushButton* m_import = nullptr;
    QLineEdit* m_google = nullptr;
    QPushButton* m_googleAdd = nullptr;
    QLabel* m_message = nullptr;
    std::optional<Tr> m_messageText;
    QLabel* m_empty = nullptr;
    QWidget* m_listSection = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_select = nullptr;
    SelectionBar* m_bar = nullptr;
    QLabel* m_noMatch = nullptr;
    QScrollArea* m_listArea = nullptr;
    QWidget* m_rows = nullptr;
    QHash<QString, FontRow*> m_rowByFamily;
    QPointer<ConfirmModal> m_confirm;

    bool m_adding = false;
    bool m_bulkDeleting = false;
    bool m_refreshScheduled = false;
    bool m_closed = false;
};

} // namespace vellumo
