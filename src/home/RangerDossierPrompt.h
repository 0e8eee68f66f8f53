#pragma once

// "Ranger dans un dossier…": files one project in an existing folder or a
// new one. The existing folders are offered as choices; typing a name that
// an existing folder already answers to (whatever its case and accents)
// files there rather than beside it. Escape and the backdrop cancel.

#include "kit/ModalFrame.h"
#include "projects/ProjectEntry.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vellumo {

class RangerDossierPrompt : public ModalFrame
{
    Q_OBJECT

public:
    struct Props
    {
        // The whole library.
        std::vector<ProjectEntry> projets;
        std::optional<QString> dossierActuel;
        std::function<void(const QString& dossier)> onRanger;
        std::function<void()> onAnnuler;
    };

    explicit RangerDossierPrompt(Props props, QWidget* parent = nullptr);

    // The folder confirming would file into, if any.
    std::optional<QString> target() const;

    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    QList<QRadioButton*> choices() const { return m_choices; }

protected:
    void cancelRequested() override;
    void confirmRequested() override;

private:
    void refresh();

    Props m_props;
    std::optional<QString> m_chosen;
    QLineEdit* m_field = nullptr;
    QPushButton* m_confirm = nullptr;
    QButtonGroup* m_group = nullptr;
    QList<QRadioButton*> m_choices;
};

} // namespace vellumo
